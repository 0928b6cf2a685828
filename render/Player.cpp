#include "render/Player.h"

namespace render {

TMoviePlayer::TMoviePlayer(std::shared_ptr<const TMovieDefinition> movie) : FMovie(std::move(movie)) {
  FRoot = std::make_unique<TTimelineInstance>(*FMovie, FMovie->Timeline(), FBudget);
  FStage.SetMovieRect(FMovie->FrameRect());
}

TMoviePlayer::~TMoviePlayer() = default;

bool TMoviePlayer::GotoLabel(const std::string& label) {
  const auto& labels = FMovie->Timeline().labels;
  auto it = labels.find(label);
  if (it == labels.end())
    return false;
  GotoFrame(it->second);
  return true;
}

void TMoviePlayer::Render(TFramebuffer& target) {
  FStage.SetViewport(target.Width(), target.Height());
  FRenderer.Render(target, FRoot->DisplayList(), FStage.MovieToViewport(), FMovie->Background());
}

}  // namespace render
