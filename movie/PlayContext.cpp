#include "movie/PlayContext.h"

namespace movie {

TPlayContext::TPlayContext() {
  auto empty = std::make_shared<TSpriteCharacter>(0);
  empty->timeline.frames.resize(1);
  emptySprite = std::move(empty);
  for (auto& q : FQueue)
    q.reserve(64);
}

TPlayContext::~TPlayContext() = default;

TTimelineInstance* TPlayContext::Find(uint32_t id) const {
  auto it = FInstances.find(id);
  return it == FInstances.end() ? nullptr : it->second;
}

void TPlayContext::QueueActions(TTimelineInstance& target, const TTagRef& code, TActionCause cause,
                                uint16_t spriteId) {
  if (script)
    FQueue[cause == TActionCause::InitClip ? kInitLevel : kNormalLevel].push_back(
        {target.Id(), code, cause, spriteId, TClipEvent(0), 0});
}

void TPlayContext::QueueClipEvent(TTimelineInstance& clip, TClipEvent event, int key) {
  if (script)
    FQueue[event == kClipInitialize  ? kInitializeLevel
           : event == kClipConstruct ? kConstructLevel
           : event == kClipEnterFrame ? kEnterFrameLevel
                                      : kNormalLevel]
        .push_back({clip.Id(), {}, TActionCause::ClipEvent, 0, event, key});
}

void TPlayContext::QueueButtonAction(TTimelineInstance& parent, const TTagRef& code) {
  if (script)
    FQueue[kNormalLevel].push_back({parent.Id(), code, TActionCause::Button, 0, TClipEvent(0), 0});
}

void TPlayContext::RunClipEvent(TTimelineInstance& clip, TClipEvent event, int key) {
  if (TDisplayObject* o = clip.Object()) {
    for (size_t i = 0; i < o->clipActions.size(); ++i) {
      const TClipAction a = o->clipActions[i];  // a copy: the script may change the object
      if (!(a.events & event) || (event == kClipKeyPress && a.key != key))
        continue;
      const TTagRef code{0, a.offset, a.length};
      if (const uint8_t* bytes = clip.Movie().TagData(code))
        script->RunActions(clip, {bytes, a.length, clip.Movie().Version(), TActionCause::ClipEvent, 0});
      if (clip.Removed() || !(o = clip.Object()))
        break;
    }
  }
  if (!clip.Removed())
    script->ClipEvent(clip, event, key);
}

void TPlayContext::RunItem(const TItem& item) {
  TTimelineInstance* t = Find(item.instance);
  if (!t || t->Removed())
    return;
  if (item.event) {
    RunClipEvent(*t, item.event, item.key);
    return;
  }
  if (const uint8_t* bytes = t->Movie().TagData(item.code))
    script->RunActions(*t, {bytes, item.code.length, t->Movie().Version(), item.cause, item.spriteId});
}

void TPlayContext::RunQueue() {
  if (FRunning || !script)
    return;
  FRunning = true;
  // Indices, not iterators: running an item may queue more, at any level.
  size_t next[kLevels] = {};
  for (;;) {
    int level = 0;
    while (level < kLevels && next[level] >= FQueue[level].size())
      ++level;
    if (level == kLevels)
      break;
    const TItem item = FQueue[level][next[level]++];
    RunItem(item);
  }
  for (auto& q : FQueue)
    q.clear();
  FRunning = false;
}

void TPlayContext::FinishUnloads() {
  if (FParked.empty())
    return;
  const std::vector<uint32_t> parked = std::move(FParked);
  FParked.clear();
  for (uint32_t id : parked)
    if (TTimelineInstance* t = Find(id); t && !t->Removed() && t->Parent())
      t->Parent()->RemoveParked(*t);
}

void TPlayContext::Bury(std::unique_ptr<TTimelineInstance> t) {
  if (t)
    FBuried.push_back(std::move(t));
}

}  // namespace movie
