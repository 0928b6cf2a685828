// What every timeline instance of one player shares: the instance budget and registry,
// the plug-ins, and the queue of actions and clip events waiting to run. Queued items
// name their timeline by id, so an item whose clip left the stage is dropped.
#pragma once

#include "movie/DisplayList.h"
#include "movie/FontLibrary.h"
#include "movie/MovieScriptEngine.h"
#include "movie/MovieSoundSink.h"
#include "movie/MovieVideoSource.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace movie {

class TPlayContext {
 public:
  TPlayContext();
  ~TPlayContext();

  TInstanceBudget budget;
  IMovieScriptEngine* script = nullptr;
  IMovieSoundSink* sound = nullptr;
  IMovieVideoSource* video = nullptr;
  // A field bound to a variable was placed: its variable starts from it before scripts run.
  bool boundFieldPlaced = false;
  uint64_t tick = 0;  // counts engine frames; a clip born in this tick does not advance in it
  TFontLibrary fonts;  // faces for text fields
  // The player's warnings about a movie (a placement that failed), as the original's
  // log shows them among the trace lines; may be empty.
  std::function<void(const std::string&)> warn;
  std::shared_ptr<const TCharacter> emptySprite;  // the character of script-made empty clips

  uint32_t NewId() { return ++FLastId; }
  // The name the player gives an object the timeline places without one: instance1,
  // instance2... in creation order across the player, so scripts can reach it.
  std::string NewInstanceName() { return "instance" + std::to_string(++FLastInstanceName); }
  void Register(TTimelineInstance& t) { FInstances[t.Id()] = &t; }
  void Unregister(uint32_t id) { FInstances.erase(id); }
  TTimelineInstance* Find(uint32_t id) const;

  void QueueActions(TTimelineInstance& target, const TTagRef& code, TActionCause cause, uint16_t spriteId = 0);
  void QueueClipEvent(TTimelineInstance& clip, TClipEvent event, int key = 0);
  // Runs a button's condition action for the timeline holding the button.
  void QueueButtonAction(TTimelineInstance& parent, const TTagRef& code);
  // Runs the queue to its end, including what running it adds. Not re-entered: a call
  // made while the queue runs returns at once. Whatever waits runs in the original's
  // order of priority: init actions first, then initialize events, construct events,
  // enterFrame events, then everything else in the order it was queued.
  void RunQueue();
  // True once per sprite id: DoInitAction runs once per player.
  bool FirstInit(uint16_t spriteId) { return FInitDone.insert(spriteId).second; }

  // Clips removed while they have unload handlers stay, parked below the timeline's
  // depths, until the next tick begins; then they go for good.
  void ParkForUnload(TTimelineInstance& t) { FParked.push_back(t.Id()); }
  void FinishUnloads();

  // Clips off the stage wait here until the end of the tick.
  void Bury(std::unique_ptr<TTimelineInstance> t);
  void FreeBuried() { FBuried.clear(); }

 private:
  struct TItem {
    uint32_t instance;
    TTagRef code;
    TActionCause cause;
    uint16_t spriteId;
    TClipEvent event;
    int key;
  };
  void RunClipEvent(TTimelineInstance& clip, TClipEvent event, int key);
  void RunItem(const TItem& item);
  enum { kInitLevel, kInitializeLevel, kConstructLevel, kEnterFrameLevel, kNormalLevel, kLevels };

  uint32_t FLastId = 0;
  uint32_t FLastInstanceName = 0;
  std::unordered_map<uint32_t, TTimelineInstance*> FInstances;
  std::vector<TItem> FQueue[kLevels];
  bool FRunning = false;
  std::unordered_set<uint16_t> FInitDone;
  std::vector<std::unique_ptr<TTimelineInstance>> FBuried;
  std::vector<uint32_t> FParked;
};

}  // namespace movie
