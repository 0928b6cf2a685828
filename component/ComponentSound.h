// A control's sound: the sound engine as the movie engine's sink, and the wave output
// that plays its mix. The device is opened when the movie has sound or a sound first
// starts, and stays open until the movie goes.
//
// Without a device (none there, or it refused) sounds are dropped rather than queued
// for a mixer that never runs: a stream then has no clock and the timer paces frames.
#pragma once

#include "component/WaveOutput.h"
#include "movie/MovieSoundSink.h"
#include "sound/MovieSoundAdapter.h"
#include "sound/SoundEngine.h"
#include "video/FlvNetStream.h"

#include <memory>

namespace component {

class TComponentSound final : public movie::IMovieSoundSink, public video::IStreamSoundOutput {
 public:
  TComponentSound();
  ~TComponentSound() override;
  TComponentSound(const TComponentSound&) = delete;
  TComponentSound& operator=(const TComponentSound&) = delete;

  // Opens the device once per movie (a refusal is not asked again); true when it plays.
  bool OpenDevice();
  // waveOutReset and waveOutClose; the output thread has ended when this returns.
  void CloseDevice();
  bool DeviceOpen() const { return FOutput && FOutput->Running(); }
  // Before the movie's engine goes: every voice, stream and definition (they point
  // into the movie's bytes) is dropped, and the next movie may try the device again.
  void Forget();

  // movie::IMovieSoundSink (UI thread)
  void StartSound(const movie::TTimelineInstance& owner, const movie::TSoundDefinition& sound,
                  const movie::TSoundInfo& info) override;
  void StopSound(uint16_t soundId) override;
  void StreamHead(const movie::TTimelineInstance& timeline, const uint8_t* head, size_t size) override;
  void StreamBlock(const movie::TTimelineInstance& timeline, int frame, const uint8_t* block, size_t size) override;
  void StreamStop(const movie::TTimelineInstance& timeline) override;
  // What the device has played of the stream: the mixer's clock less the frames still
  // queued in the ring.
  double StreamClockMs(const movie::TTimelineInstance& timeline) const override;
  void TimelineRemoved(const movie::TTimelineInstance& timeline) override;
  void StopAll() override;

  // video::IStreamSoundOutput: a video stream's sound opens the device too.
  sound::TSoundEngine* StreamSoundEngine() override { return OpenDevice() ? &FEngine : nullptr; }
  double StreamLatencyMs() const override;

 private:
  sound::TSoundEngine FEngine;
  sound::TMovieSoundAdapter FAdapter{FEngine};
  std::unique_ptr<TWaveOutput> FOutput;
  bool FRefused = false;
};

}  // namespace component
