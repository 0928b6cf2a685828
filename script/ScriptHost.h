// The face the interpreter needs from the display side. The movie runtime implements
// IScriptClip for each movie clip (sprite instance or level root) and IScriptStage once
// per player, typically with small adapters over its display list and timeline. The
// interpreter never owns a clip: it holds the pointer only while the clip is on stage
// and forgets it when the runtime calls TScriptEngine::ClipRemoved.
//
// Text crosses this face as UTF-8. Frame numbers are 0-based here (the action codes'
// own numbers are converted by the interpreter).
#pragma once

#include "movie/MovieNetStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace script {

class IScriptText;
struct TScriptTextFormat;
struct TScriptTextExtent;

// Clip properties by their GetProperty/SetProperty index.
enum class TClipProp : int {
  X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height, Rotation,
  Target, FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect, SoundBufTime, Quality,
  XMouse, YMouse,
  Count
};
// _target, _name, _droptarget, _url and _quality are text; the others are numbers
// (_visible and _focusrect as 0 or 1, _currentframe and _totalframes 1-based as scripts
// see them). _highquality, _focusrect, _soundbuftime and _quality are player-wide: any
// clip answers the same.
bool IsTextProp(TClipProp p);

// A clip's colour transform: each channel (red, green, blue, alpha) becomes
// channel * FMul + FAdd, with FAdd in 0..255 units.
struct TClipColor {
  double FMul[4] = {1, 1, 1, 1};
  double FAdd[4] = {0, 0, 0, 0};
};

// A filter as a FILTER record of SWF 8 encodes it: the filter id and the bytes after it.
struct TClipFilter {
  uint8_t FType = 0;
  std::vector<uint8_t> FParams;
};

// Pixels a script draws into (BitmapData) that the runtime shows: premultiplied
// 0xAARRGGBB words, row by row. The generation changes whenever the pixels may have.
class IScriptBitmap {
public:
  virtual ~IScriptBitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual const uint32_t* Pixels() const = 0;
  virtual uint64_t Generation() const = 0;
};

// A rectangle in pixels, as getBounds reports it.
struct TClipRect {
  double FXMin = 0, FXMax = 0, FYMin = 0, FYMax = 0;
};

// A placed video (DefineVideoStream) as its Video object reaches it.
class IScriptVideo {
public:
  virtual ~IScriptVideo() = default;
  // attachVideo: the stream's pictures replace the video's own; null detaches.
  virtual void Attach(std::shared_ptr<movie::IMovieVideoFeed> feed) = 0;
  // The picture's size in pixels (the stream's once one is attached).
  virtual int VideoWidth() = 0;
  virtual int VideoHeight() = 0;
  virtual bool Smoothing() = 0;
  virtual void SetSmoothing(bool on) = 0;
  virtual int Deblocking() = 0;
  virtual void SetDeblocking(int mode) = 0;
  // Nothing shows until the next picture.
  virtual void Clear() = 0;
};

// One drawing API call (moveTo, lineTo, curveTo, beginFill, beginGradientFill, lineStyle,
// lineGradientStyle, endFill, clear). Points are pixels of the clip's own space; colours 0xRRGGBB with
// alpha 0..100 as scripts give them.
enum class TDrawOp { Clear, MoveTo, LineTo, CurveTo, BeginFill, BeginGradientFill, LineStyle, LineGradientStyle, EndFill };
struct TDrawGradient {
  bool radial = false;
  std::vector<uint32_t> colors;
  std::vector<double> alphas, ratios;  // ratios 0..255
  double matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty: the gradient square to pixels
  int spread = 0;         // pad, reflect, repeat
  bool linearRgb = false;
  double focalPoint = 0;
};
struct TDrawLine {
  bool none = true;  // lineStyle() without a thickness: no line
  double thickness = 0;
  uint32_t rgb = 0;
  double alpha = 100;
  bool pixelHinting = false;
  int scaling = 0;  // normal, horizontal, vertical, none
  int caps = 0;     // round, none, square
  int joints = 0;   // round, bevel, miter
  double miterLimit = 3;
};
struct TDrawCall {
  TDrawOp op = TDrawOp::Clear;
  double p[4] = {};  // MoveTo/LineTo: x, y; CurveTo: control x, y, anchor x, y
  uint32_t rgb = 0;  // BeginFill
  double alpha = 100;
  TDrawGradient gradient;
  TDrawLine line;
};

class IScriptClip {
public:
  virtual ~IScriptClip() = default;

  virtual double GetNumber(TClipProp p) = 0;
  virtual void SetNumber(TClipProp p, double value) = 0;
  // transform.matrix as it stands: a, b, c, d, then tx, ty in pixels, skew included.
  // False where the clip keeps no matrix of its own (scripts then go by scale and rotation).
  virtual bool GetMatrix(double (&)[6]) { return false; }
  virtual bool SetMatrix(const double (&)[6]) { return false; }
  virtual std::string GetText(TClipProp p) = 0;
  virtual void SetText(TClipProp p, std::string_view value) = 0;

  // Display tree. Parent is null for the root of a level; Level is that level's number.
  virtual IScriptClip* Parent() = 0;
  virtual int Level() = 0;
  // The root of a movie loaded into a clip whose _lockroot is set: _root inside stops here.
  virtual bool LocksRoot() { return false; }
  virtual IScriptClip* Child(std::string_view instanceName, bool caseSensitive) = 0;
  virtual size_t ChildCount() = 0;
  // Named children, any order; shapes and static text among them answer this clip.
  virtual IScriptClip* ChildAt(size_t index) = 0;
  virtual std::string ChildName(size_t index) {
    IScriptClip* c = ChildAt(index);
    return c ? c->GetText(TClipProp::Name) : std::string();
  }

  // Timeline. A label that is not found leaves the playhead where it is.
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void GotoFrame(uint32_t frame, bool play) = 0;
  virtual bool GotoLabel(std::string_view label, bool play) = 0;
  virtual void NextFrame() = 0;
  virtual void PrevFrame() = 0;
  // The Call action: runs the actions of a frame given as a number (1-based text) or a
  // label, now, through TScriptEngine::RunActions.
  virtual void CallFrame(std::string_view frame) = 0;

  // duplicateMovieClip / removeMovieClip / createEmptyMovieClip / attachMovie; null
  // when the runtime refuses.
  virtual IScriptClip* Duplicate(std::string_view newName, int depth) = 0;
  virtual void Remove() = 0;
  virtual IScriptClip* CreateEmpty(std::string_view name, int depth) = 0;
  virtual IScriptClip* Attach(std::string_view linkageId, std::string_view name, int depth) = 0;
  virtual int Depth() = 0;
  virtual void SwapDepths(int depth) = 0;
  // Points in the stage's coordinates (pixels) or in this clip's own.
  virtual bool HitTestPoint(double x, double y, bool shapeOnly) = 0;
  virtual bool HitTestClip(IScriptClip& other) = 0;
  virtual void LocalToGlobal(double& x, double& y) = 0;
  virtual void GlobalToLocal(double& x, double& y) = 0;

  // The Color object's face. A runtime without colour transforms keeps the defaults:
  // colours stay as they are and changes are dropped.
  virtual TClipColor GetColor() { return {}; }
  virtual void SetColor(const TClipColor&) {}

  // Script depths: the highest one in use among the children plus one (never below 0),
  // and the child at a depth (this clip for a shape or static text there; null for none).
  virtual int NextHighestDepth() { return 0; }
  virtual IScriptClip* InstanceAtDepth(int) { return nullptr; }
  // The clip whose path this one's extends. A clip in a button names the button in its
  // path even where scripts see the button's timeline as its parent.
  virtual IScriptClip* PathParent() { return Parent(); }
  // A button addressed like a clip: scripts see it as an object, not a movieclip.
  virtual bool IsButton() { return false; }
  // The SWF version of the movie this clip came from.
  virtual int SwfVersion() { return -1; }
  // What the clip draws in the space of `target` (null: its own); false when nothing.
  virtual bool Bounds(IScriptClip*, TClipRect&) { return false; }
  // A Video object: scripts see it as an object with the Video class's methods.
  virtual IScriptVideo* Video() { return nullptr; }
  // The filters scripts set through `filters`, drawn as a placement's filter list.
  virtual void SetFilters(const std::vector<TClipFilter>&) {}
  // attachBitmap: the bitmap shown at a script depth of this clip, kept current.
  virtual void AttachBitmap(std::shared_ptr<const IScriptBitmap>, int /*depth*/, bool /*smoothing*/) {}
  // getBytesLoaded / getBytesTotal of the movie the clip came from; false: frames stand in.
  virtual bool ByteCounts(double&, double&) { return false; }
  // The drawing API; a runtime without one drops the calls.
  virtual void Draw(const TDrawCall&) {}
  // Display-object properties of SWF 8. The scroll rectangle is in pixels of the clip's
  // own space (null: none); the background colour is 0xRRGGBB (null: none).
  virtual bool ScrollRect(TClipRect&) { return false; }
  virtual void SetScrollRect(const TClipRect*) {}
  virtual bool CacheAsBitmap() { return false; }
  // The blend mode as the SWF numbers it (0 and 1 both mean normal).
  virtual int BlendMode() { return 0; }
  virtual void SetBlendMode(int) {}
  virtual void SetCacheAsBitmap(bool) {}
  virtual bool OpaqueBackground(uint32_t&) { return false; }
  virtual void SetOpaqueBackground(const uint32_t*) {}
  // setMask: `mask` (null: none) masks this clip and is no longer drawn itself.
  virtual void SetMask(IScriptClip*) {}
  // A text field addressed like a clip answers its text face here.
  virtual IScriptText* Text() { return nullptr; }
  // createTextField: a new empty field at a script depth, rectangle in pixels.
  virtual IScriptClip* CreateTextField(std::string_view, int, double, double, double, double) { return nullptr; }
  // The characters of the static text this clip shows, one entry per line, in depth
  // order (TextSnapshot).
  virtual std::vector<std::u16string> StaticTextLines() { return {}; }
};

// LoadData: an XML or LoadVars object's load/sendAndLoad. target is then the request's
// number; the host answers later with TScriptEngine::DataLoaded (text or failure).
enum class TUrlKind { Browser, LoadMovie, LoadVariables, LoadData };
enum class TUrlMethod { None, Get, Post };

class IScriptStage {
public:
  virtual ~IScriptStage() = default;

  virtual IScriptClip* Level(int number) = 0;  // null when the level is empty

  // trace() output, one call per line; Diagnostic reports a script the interpreter ended
  // (runaway, recursion, uncaught exception) or an action it could not use.
  virtual void Trace(std::string_view line) = 0;
  virtual void Diagnostic(std::string_view text) = 0;

  // getURL with an "FSCommand:" prefix arrives here without the prefix, as does
  // fscommand(); the host decides what, if anything, to do.
  virtual void FSCommand(std::string_view command, std::string_view args) = 0;
  // Every other getURL, loadMovie and loadVariables request: handed over, never acted on
  // by the interpreter. target is a window name, "_levelN" or a clip's target path.
  virtual void GetURL(std::string_view url, std::string_view target, TUrlKind kind, TUrlMethod method) = 0;
  // A movie for a level or clip (MovieClipLoader.loadClip; an empty url unloads). The
  // answer numbers the load for TScriptEngine::LoadEvent; 0 when the runtime does not
  // load it itself and the request went to the host instead.
  virtual uint32_t LoadMovie(std::string_view url, std::string_view target) {
    GetURL(url, target, TUrlKind::LoadMovie, TUrlMethod::None);
    return 0;
  }

  virtual double TimeMs() = 0;  // milliseconds since the movie started (getTimer)

  virtual void ToggleQuality() = 0;
  virtual void StopSounds() = 0;
  // Dragging; rect is left, top, right, bottom in the parent's coordinates, or null.
  virtual void StartDrag(IScriptClip& clip, bool lockCenter, const double* rect) = 0;
  virtual void StopDrag() = 0;

  // Input state for Key and Mouse.
  virtual bool IsKeyDown(int keyCode) = 0;
  virtual int LastKeyCode() = 0;
  virtual int LastKeyAscii() = 0;
  virtual void ShowMouse(bool visible) = 0;
  virtual double StageWidth() = 0;
  virtual double StageHeight() = 0;

  // ExternalInterface toward the container: a FlashCall request in the XML encoding,
  // answered with the return value's XML ("" when nothing came back).
  virtual bool ExternalAvailable() = 0;
  virtual std::string CallExternal(std::string_view requestXml) = 0;

  // NetStream: a stream the host plays from a URL; null when the host plays none.
  virtual std::shared_ptr<movie::IMovieNetStream> NewNetStream() { return nullptr; }
  // BitmapData.loadBitmap: the pixels of the library bitmap exported under `linkage`,
  // premultiplied 0xAARRGGBB words row by row; false when there is none.
  virtual bool LibraryBitmap(std::string_view /*linkage*/, int& /*width*/, int& /*height*/,
                             std::vector<uint32_t>& /*pixels*/) {
    return false;
  }
  // Keyboard focus among text fields (Selection); null for none.
  virtual IScriptClip* Focus() { return nullptr; }
  virtual void SetFocus(IScriptClip*) {}
  // TextFormat.getTextExtent: text laid out in a format, wrapped at `wrapWidth` pixels
  // when it is above 0; false when the host has no fonts.
  virtual bool MeasureText(const TScriptTextFormat&, std::string_view, double, TScriptTextExtent&) { return false; }
};

}  // namespace script
