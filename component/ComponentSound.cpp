#include "component/ComponentSound.h"

namespace component {

TComponentSound::TComponentSound() = default;

// The output thread mixes from the engine: it ends first.
TComponentSound::~TComponentSound() { CloseDevice(); }

bool TComponentSound::OpenDevice() {
  if (DeviceOpen()) return true;
  if (FRefused) return false;
  FOutput = std::make_unique<TWaveOutput>([this](int16_t* samples, size_t frames) { FEngine.Mix(samples, frames); });
  if (FOutput->Start() != MMSYSERR_NOERROR) {
    FOutput.reset();
    FRefused = true;
    return false;
  }
  return true;
}

void TComponentSound::CloseDevice() { FOutput.reset(); }

void TComponentSound::Forget() {
  FEngine.Clear();
  FRefused = false;
}

void TComponentSound::StartSound(const movie::TTimelineInstance& owner, const movie::TSoundDefinition& sound,
                                 const movie::TSoundInfo& info) {
  // A SyncStop start only stops, and needs no device.
  if (info.stop || OpenDevice()) FAdapter.StartSound(owner, sound, info);
}

void TComponentSound::StopSound(uint16_t soundId) { FAdapter.StopSound(soundId); }

void TComponentSound::StreamHead(const movie::TTimelineInstance& timeline, const uint8_t* head, size_t size) {
  // The head is kept even without a device: it costs nothing and a later block needs it.
  OpenDevice();
  FAdapter.StreamHead(timeline, head, size);
}

void TComponentSound::StreamBlock(const movie::TTimelineInstance& timeline, int frame, const uint8_t* block,
                                  size_t size) {
  if (DeviceOpen()) FAdapter.StreamBlock(timeline, frame, block, size);
}

void TComponentSound::StreamStop(const movie::TTimelineInstance& timeline) { FAdapter.StreamStop(timeline); }

double TComponentSound::StreamClockMs(const movie::TTimelineInstance& timeline) const {
  const double mixed = FAdapter.StreamClockMs(timeline);
  if (mixed < 0 || !FOutput) return mixed;
  const double queued = double(FOutput->PendingFrames()) * 1000.0 / TWaveOutput::kRate;
  return mixed > queued ? mixed - queued : 0.0;
}

double TComponentSound::StreamLatencyMs() const {
  return FOutput ? double(FOutput->PendingFrames()) * 1000.0 / TWaveOutput::kRate : 0.0;
}

void TComponentSound::TimelineRemoved(const movie::TTimelineInstance& timeline) { FAdapter.TimelineRemoved(timeline); }
void TComponentSound::StopAll() { FAdapter.StopAll(); }

}  // namespace component
