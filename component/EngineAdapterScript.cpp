// The interpreter in the component: one bridge per engine, and what the host reaches
// through it (variables, timelines by target path, ExternalInterface both ways).
#include "component/EngineAdapter.h"

namespace component {

void TEngineAdapter::PlugScripts() {
  FScripts = std::make_unique<script::TMovieBridge>(*FEngine);
  FScripts->SetMovieUrl(FMovieUrl);
  FScripts->SetNetStreamSource(FStreams.get());
  FScripts->SetExternalCall([this](const std::string& request) {
    return FExternalCall ? FExternalCall(request) : std::string();
  });
}

void TEngineAdapter::SetMovieUrl(std::string url) {
  FMovieUrl = std::move(url);
  FScripts->SetMovieUrl(FMovieUrl);
}

void TEngineAdapter::SetExternalCallHandler(TExternalCall handler) { FExternalCall = std::move(handler); }

bool TEngineAdapter::SetVariable(const std::string& path, const std::string& value) {
  return FEngine->HasMovie() && FScripts->SetVariable(path, value);
}

std::optional<std::string> TEngineAdapter::GetVariable(const std::string& path) {
  std::string value;
  if (!FEngine->HasMovie() || !FScripts->GetVariable(path, value)) return std::nullopt;
  return value;
}

std::string TEngineAdapter::CallFunction(const std::string& requestXml) {
  if (!FEngine->HasMovie()) return "<undefined/>";
  return FScripts->Scripts().CallFunction(requestXml);
}

script::TMovieClipAdapter* TEngineAdapter::Target(const std::string& path) {
  return FEngine->HasMovie() ? FScripts->ResolveClip(path) : nullptr;
}

std::string TEngineAdapter::LabelOf(const movie::TTimelineInstance& timeline) {
  std::string best;
  int bestFrame = -1;
  for (const auto& [name, frame] : timeline.Timeline().labels)
    if (frame <= timeline.CurrentFrame() && frame > bestFrame) {
      best = name;
      bestFrame = frame;
    }
  return best;
}

}  // namespace component
