// The Video object's face of a placed video: what attachVideo, clear, width, height,
// smoothing and deblocking reach. The settings live in the display object's video
// input, which the renderer reads.
#include "movie/MovieNetStream.h"
#include "movie/Video.h"
#include "script/MovieClipAdapter.h"

#include <algorithm>

namespace script {

namespace {

class TVideoFace final : public IScriptVideo {
 public:
  explicit TVideoFace(TMovieClipAdapter& clip) : FClip(clip) {}

  void Attach(std::shared_ptr<movie::IMovieVideoFeed> feed) override {
    if (movie::TVideoInput* in = Input()) {
      in->feed = std::move(feed);
      in->cleared = false;
    }
  }

  int VideoWidth() override { return Size(true); }
  int VideoHeight() override { return Size(false); }

  bool Smoothing() override {
    const movie::TVideoInput* in = Input();
    const movie::TVideoCharacter* v = Character();
    if (in && in->hasSmoothing)
      return in->smoothing;
    return v && v->info.smoothing;
  }
  void SetSmoothing(bool on) override {
    if (movie::TVideoInput* in = Input()) {
      in->hasSmoothing = true;
      in->smoothing = on;
    }
  }

  int Deblocking() override {
    const movie::TVideoInput* in = Input();
    if (in && in->deblocking >= 0)
      return in->deblocking;
    const movie::TVideoCharacter* v = Character();
    return v ? v->info.deblocking : 0;
  }
  void SetDeblocking(int mode) override {
    if (movie::TVideoInput* in = Input())
      in->deblocking = std::clamp(mode, 0, 7);
  }

  void Clear() override {
    if (movie::TVideoInput* in = Input()) {
      in->cleared = true;
      in->clearedAt = in->feed ? in->feed->PictureSerial() : 0;
    }
  }

 private:
  movie::TVideoInput* Input() {
    movie::TDisplayObject* o = FClip.Object();
    return o ? o->videoInput.get() : nullptr;
  }
  const movie::TVideoCharacter* Character() {
    movie::TDisplayObject* o = FClip.Object();
    if (!o || !o->character || o->character->Kind() != movie::TCharacterKind::Video)
      return nullptr;
    return static_cast<const movie::TVideoCharacter*>(o->character.get());
  }
  // An attached stream answers its picture's size (0 before the first picture); the
  // movie's own video its declared size.
  int Size(bool width) {
    movie::TVideoInput* in = Input();
    if (in && in->feed) {
      const movie::TBitmap* p = in->feed->Picture();
      return p ? (width ? p->Width() : p->Height()) : 0;
    }
    const movie::TVideoCharacter* v = Character();
    return v ? (width ? v->info.width : v->info.height) : 0;
  }

  TMovieClipAdapter& FClip;
};

}  // namespace

std::unique_ptr<IScriptVideo> MakeVideoFace(TMovieClipAdapter& clip) { return std::make_unique<TVideoFace>(clip); }

}  // namespace script
