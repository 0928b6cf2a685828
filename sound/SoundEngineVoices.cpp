// Voices that no SWF tag started: a video stream feeds one from its own sound.
#include "sound/SoundEngine.h"

namespace sound {

TVoiceId TSoundEngine::AddVoice(std::unique_ptr<IVoiceSource> source) {
  std::lock_guard g(FMutex);
  return FMixer.Add(std::move(source), TVoiceSettings{});
}

bool TSoundEngine::HasVoice(TVoiceId voice) const {
  std::lock_guard g(FMutex);
  return voice != 0 && FMixer.Has(voice);
}

void TSoundEngine::SetVoicePaused(TVoiceId voice, bool paused) {
  std::lock_guard g(FMutex);
  FMixer.SetPaused(voice, paused);
}

uint64_t TSoundEngine::VoicePlayed(TVoiceId voice) const {
  std::lock_guard g(FMutex);
  return FMixer.Played(voice);
}

}  // namespace sound
