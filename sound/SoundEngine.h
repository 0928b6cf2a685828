// The sound engine the movie runtime talks to: it owns the sound definitions by id,
// the event-sound voices, one stream sound per timeline, and the mixer that an audio
// output pulls.
//
// Threading: every call takes the engine's lock (a recursive mutex), so the runtime
// thread may define, start and feed sounds while an output thread calls Mix. A caller
// that wants several calls to act as one (a frame's sound tags) holds Lock() around
// them. Mix holds the lock for one buffer, so keep output buffers small (~10-50 ms).
// Diagnostic lines are sent with the lock held: the callback must not call back in.
//
// Timelines are opaque handles the runtime chooses (the main timeline and each sprite
// instance has its own stream); event sounds carry the handle of the timeline that
// started them, which is also the key of a script Sound object's transform.
#pragma once

#include "sound/EventSound.h"
#include "sound/Mixer.h"
#include "sound/SoundTags.h"
#include "sound/StreamSound.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class tSWFStream;

namespace sound {

using TTimelineHandle = uintptr_t;

class TSoundEngine {
 public:
  explicit TSoundEngine(TDiagnosticFn diag = {});
  ~TSoundEngine();
  TSoundEngine(const TSoundEngine&) = delete;
  TSoundEngine& operator=(const TSoundEngine&) = delete;

  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(FMutex); }

  // Definitions. A later definition of an id replaces the earlier one; voices already
  // playing keep the old one.
  bool DefineSound(const TDefineSound& tag);
  bool DefineSoundTag(tSWFStream& body);
  bool HasSound(uint16_t id) const;
  // The export name StartSound2 names a sound by.
  void SetSoundClass(const std::string& name, uint16_t id);
  void Clear();  // every definition, voice and stream

  // Event sounds. Answers the voice, or 0 when nothing started (SyncStop, a playing
  // SyncNoMultiple sound, an unknown id, a sound that is silence).
  TVoiceId StartSound(uint16_t id, const TSoundInfo& info, TTimelineHandle owner = 0);
  TVoiceId StartSoundTag(tSWFStream& body, TTimelineHandle owner = 0);
  TVoiceId StartSound2Tag(tSWFStream& body, TTimelineHandle owner = 0);
  void StopSound(uint16_t id);  // every instance
  void StopVoice(TVoiceId voice);
  void StopOwner(TTimelineHandle owner);  // event sounds and the stream of a timeline
  void StopAll();
  bool IsPlaying(uint16_t id) const;
  size_t VoiceCount() const;

  // The script's Sound object: a timeline's transform applies to its voices now and
  // to those it starts later. The global volume scales everything (percent).
  void SetTransform(TTimelineHandle owner, const TSoundTransform& t);
  TSoundTransform Transform(TTimelineHandle owner) const;
  void SetGlobalVolume(int percent);
  int GlobalVolume() const;

  // Stream sound. The head sets the timeline's stream format; each frame's block is
  // passed with the frame number (0-based) as the timeline reaches it; the first block
  // after the head or a stop starts the sound. Pause/Resume follow the timeline's
  // stop() and play(); StopStream on a jump, so the next block starts afresh.
  bool StreamHead(TTimelineHandle tl, const TStreamHead& head);
  bool StreamHeadTag(TTimelineHandle tl, tSWFStream& body);
  bool StreamBlock(TTimelineHandle tl, int frame, const uint8_t* data, size_t size);
  bool StreamBlockTag(TTimelineHandle tl, int frame, tSWFStream& body);
  void PauseStream(TTimelineHandle tl);
  void ResumeStream(TTimelineHandle tl);
  void StopStream(TTimelineHandle tl);
  void RemoveTimeline(TTimelineHandle tl);  // forgets its head too
  bool StreamPlaying(TTimelineHandle tl) const;

  // The stream clock: 44.1 kHz samples of stream time since it (re)started, paused
  // time left out; while blocks come late it runs on and their late part is dropped.
  // Stream sound paces the frames: at each timer tick the runtime goes to
  // PacedFrame(current, StreamFrame(tl)) (StreamSound.h), skipping frames to catch up
  // with the sound and holding while it is ahead; a starved stream never holds it.
  uint64_t StreamClock(TTimelineHandle tl) const;
  // The frame the stream is at after `samples44` samples since its (re)start (from the
  // clock above, or from elapsed wall time x 44.1 kHz); -1 without a stream.
  int StreamFrameAt(TTimelineHandle tl, uint64_t samples44) const;
  int StreamFrame(TTimelineHandle tl) const { return StreamFrameAt(tl, StreamClock(tl)); }

  // Fills `frames` interleaved stereo 16-bit frames at 44.1 kHz.
  void Mix(int16_t* out, size_t frames);

  // Voices fed from outside the movie's tags (a video stream's sound,
  // SoundEngineVoices.cpp): the mixer owns the source; what it has played, in 44.1 kHz
  // frames, is that sound's clock. StopVoice ends one; StopAll and Clear end them too.
  TVoiceId AddVoice(std::unique_ptr<IVoiceSource> source);
  bool HasVoice(TVoiceId voice) const;
  void SetVoicePaused(TVoiceId voice, bool paused);
  uint64_t VoicePlayed(TVoiceId voice) const;

 private:
  struct TStream {
    std::unique_ptr<TStreamSound> sound;
    TVoiceId voice = 0;
    bool paused = false;
  };
  TStream* FindStream(TTimelineHandle tl);
  const TStream* FindStream(TTimelineHandle tl) const;
  void StopStreamVoice(TStream& s);

  mutable std::recursive_mutex FMutex;
  TDiagnosticFn FDiag;
  TMixer FMixer;
  std::map<uint16_t, std::shared_ptr<const TSoundDefinition>> FSounds;
  std::map<std::string, uint16_t> FClasses;
  std::map<TTimelineHandle, TSoundTransform> FTransforms;
  std::map<TTimelineHandle, TStream> FStreams;
};

}  // namespace sound
