// The interpreter's face of one clip on the movie engine's stage: a sprite instance, the
// main timeline, or a button (which scripts address like a clip for its handlers and
// properties). An adapter names its object by ids and looks it up on every call, so one
// that outlives its object answers defaults and does nothing.
#pragma once

#include "movie/DisplayList.h"
#include "script/ScriptHost.h"
#include "script/ScriptText.h"

#include <cstdint>
#include <memory>
#include <string>

namespace movie {
class TMovieEngine;
}

namespace script {

class TMovieBridge;

class TMovieClipAdapter final : public IScriptClip {
 public:
  // A timeline instance (sprite or main timeline).
  TMovieClipAdapter(TMovieBridge& bridge, uint32_t instance);
  // A button at `depth` of the timeline `parent`; with `video`, a placed video whose
  // input (movie::TVideoInput) has the id `button`.
  TMovieClipAdapter(TMovieBridge& bridge, uint32_t parent, int32_t depth, uint32_t button, bool video = false);
  // A text field at `depth` of the timeline `parent`.
  struct TFieldTag {};
  TMovieClipAdapter(TMovieBridge& bridge, uint32_t parent, int32_t depth, uint32_t field, TFieldTag);
  ~TMovieClipAdapter() override;
  movie::TTextField* Field() const;  // null unless a text field that is still there
  // Whether the object is `t` or sits somewhere below it.
  bool Within(const movie::TTimelineInstance& t) const;

  movie::TTimelineInstance* Instance() const;  // null for a button or once gone
  // The object in its parent's list; null for the main timeline or once gone.
  movie::TDisplayObject* Object() const;
  bool Gone() const;
  // What it draws, in movie twips; false when nothing.
  bool MovieBounds(movie::TRectTwips& out) const;
  // What it draws in its parent's space (the main timeline's: the stage's).
  bool ParentBounds(movie::TRectTwips& out) const;
  // Its own space to movie twips.
  movie::TMatrix ToMovie() const;
  const movie::TMatrix& RootMatrix() const { return FRootProps.matrix; }

  double GetNumber(TClipProp p) override;
  void SetNumber(TClipProp p, double value) override;
  bool GetMatrix(double (&m)[6]) override;
  bool SetMatrix(const double (&m)[6]) override;
  std::string GetText(TClipProp p) override;
  void SetText(TClipProp p, std::string_view value) override;
  TClipColor GetColor() override;
  void SetColor(const TClipColor& c) override;

  IScriptClip* Parent() override;
  int Level() override;
  bool LocksRoot() override;
  IScriptClip* Child(std::string_view instanceName, bool caseSensitive) override;
  size_t ChildCount() override;
  IScriptClip* ChildAt(size_t index) override;
  std::string ChildName(size_t index) override;

  void Play() override;
  void Stop() override;
  void GotoFrame(uint32_t frame, bool play) override;
  bool GotoLabel(std::string_view label, bool play) override;
  void NextFrame() override;
  void PrevFrame() override;
  void CallFrame(std::string_view frame) override;

  IScriptClip* Duplicate(std::string_view newName, int depth) override;
  void Remove() override;
  IScriptClip* CreateEmpty(std::string_view name, int depth) override;
  IScriptClip* Attach(std::string_view linkageId, std::string_view name, int depth) override;
  int Depth() override;
  void SwapDepths(int depth) override;
  bool HitTestPoint(double x, double y, bool shapeOnly) override;
  bool HitTestClip(IScriptClip& other) override;
  void LocalToGlobal(double& x, double& y) override;
  void GlobalToLocal(double& x, double& y) override;
  int NextHighestDepth() override;
  IScriptClip* InstanceAtDepth(int depth) override;
  IScriptClip* PathParent() override;
  bool IsButton() override { return FButton != 0 && !FVideo; }
  int SwfVersion() override;
  bool Bounds(IScriptClip* target, TClipRect& out) override;
  IScriptVideo* Video() override { return FVideo.get(); }
  void SetFilters(const std::vector<TClipFilter>& filters) override;
  void AttachBitmap(std::shared_ptr<const IScriptBitmap> bitmap, int depth, bool smoothing) override;
  bool ByteCounts(double& loaded, double& total) override;
  void Draw(const TDrawCall& call) override;
  bool ScrollRect(TClipRect& out) override;
  void SetScrollRect(const TClipRect* r) override;
  bool CacheAsBitmap() override;
  int BlendMode() override;
  void SetBlendMode(int mode) override;
  void SetCacheAsBitmap(bool on) override;
  bool OpaqueBackground(uint32_t& rgb) override;
  void SetOpaqueBackground(const uint32_t* rgb) override;
  void SetMask(IScriptClip* mask) override;
  IScriptText* Text() override { return FTextFace.get(); }
  std::vector<std::u16string> StaticTextLines() override;
  IScriptClip* CreateTextField(std::string_view name, int depth, double x, double y, double w, double h) override;

 private:
  movie::TTimelineInstance* Holder() const;
  // Whether `o` is the button or video this adapter names.
  bool Names(const movie::TDisplayObject& o) const;
  IScriptClip* DuplicateField(std::string_view newName, int depth);
  // The bounds of everything on this timeline's list, through `m`.
  bool ListBounds(const movie::TMatrix& m, movie::TRectTwips& out) const;
  // The object whose properties scripts read and write: the main timeline keeps its own.
  movie::TDisplayObject* Props();  // the timeline whose list holds the object
  IScriptClip* AdapterOf(movie::TTimelineInstance& holder, movie::TDisplayObject& o);
  // What a child's name reaches from scripts: its clip or button, this clip for objects
  // that are none of their own, null for what scripts cannot name.
  IScriptClip* Reach(movie::TTimelineInstance& holder, movie::TDisplayObject& o);
  // The index-th child Reach answers, by depth.
  movie::TDisplayObject* NamedChild(size_t index, IScriptClip*& reached);
  // The objects under this one (a button's are its current state's) and the timeline
  // their clips belong to.
  movie::TDisplayList* Children(movie::TTimelineInstance*& holder);
  // Scale and rotation as scripts last set them, while the matrix stays as it was left:
  // reading back gives the number written, not its float round trip.
  struct TShape {
    double xscale = 100, yscale = 100, rotation = 0;
  };
  TShape Decompose(const movie::TMatrix& m);
  void Remember(const movie::TMatrix& m, const TShape& s);

  TMovieBridge& FBridge;
  uint32_t FInstance = 0;
  uint32_t FParent = 0;  // buttons
  int32_t FDepth = 0;
  uint32_t FButton = 0;
  uint32_t FField = 0;  // text fields
  std::string FName;    // the name last read, for a path asked while the object leaves
  std::unique_ptr<IScriptText> FTextFace;
  bool FHaveShape = false;
  movie::TMatrix FShapeMatrix;
  TShape FShape;
  // The main timeline's transform, visibility and name: no list holds it. Scripts see
  // them (and points convert through them); the stage draws the timeline untransformed.
  movie::TDisplayObject FRootProps;
  std::unique_ptr<IScriptVideo> FVideo;  // VideoAdapter.cpp
};

// The Video object's face of a placed video (VideoAdapter.cpp).
std::unique_ptr<IScriptVideo> MakeVideoFace(TMovieClipAdapter& clip);

}  // namespace script
