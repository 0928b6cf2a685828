// Arbitrary bytes as a movie: load, then play and draw a few frames at a small size,
// jumping forward and back so the rebuild path runs too.
#include "fuzz/render/FuzzTargets.h"
#include "render/ImageDecoder.h"
#include "render/MovieDefinition.h"
#include "render/Player.h"

#include <vector>

int FuzzRenderMovie(const uint8_t* data, size_t size) {
  std::shared_ptr<const render::TMovieDefinition> movie;
  auto decoder = render::CreateImageDecoder();
  try {
    movie = render::TMovieDefinition::Load(std::vector<uint8_t>(data, data + size), decoder.get());
  } catch (const render::EMovieError&) {
    return 0;
  }
  render::TMoviePlayer player(movie);
  render::TFramebuffer fb(48, 32);
  player.Render(fb);
  player.Advance();
  player.Render(fb);
  player.GotoFrame(player.TotalFrames() - 1);
  player.Stage().SetScaleMode(render::TScaleMode::NoBorder);
  player.Render(fb);
  player.GotoFrame(0);
  player.Advance();
  player.Render(fb);
  return 0;
}

#ifndef KAVRIN_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzRenderMovie(data, size); }
#endif
