// Draws a display list into a framebuffer through the rasterizer: shapes, morphs,
// text and nested sprites with their matrices and colour transforms, clip layers as
// coverage masks over the depths they cover; scroll rectangles and opaque backgrounds.
// An object with a blend mode, filters or
// cacheAsBitmap is drawn into a transparent layer of its bounds first; filters run on
// that layer, which then meets the pixels below through its blend mode, colour
// transform and clip. Masks, layers and scratch buffers are pooled, so after the first
// frame drawing does not allocate unless the scene grows.
#pragma once

#include "movie/DisplayList.h"
#include "movie/Filters.h"
#include "movie/MovieVideoSource.h"
#include "movie/RasterVocabulary.h"

#include <deque>
#include <memory>
#include <vector>

namespace movie {

class TPlayContext;

// The object a script made o's mask and the timeline holding it; null when none is there.
TDisplayObject* ScriptMaskOf(const TPlayContext& instances, const TDisplayObject& o, TTimelineInstance*& holder);

class TMovieRenderer {
 public:
  TMovieRenderer() { FRaster.SetQuality(TQuality::High); }
  // Edge anti-aliasing and bitmap smoothing, as the player's quality setting says.
  void SetQuality(TQuality quality) { FRaster.SetQuality(quality); }
  TQuality Quality() const { return FRaster.Quality(); }
  // Where video objects get their pictures (null: they draw nothing), and the player's
  // frame count, against which a video counts the frames since it was placed.
  void SetVideo(IMovieVideoSource* source, uint64_t tick) {
    FVideo = source;
    FVideoTick = tick;
  }

  // Where masks set by script are looked up (null: such masks are not applied).
  void SetInstances(const TPlayContext* context) { FInstances = context; }

  // Clears the whole target to `background` (opaque) and draws the list.
  void Render(TFramebuffer& target, TDisplayList& list, const TMatrix& toPixels, TRGBA background);
  // Draws without clearing.
  void Draw(TFramebuffer& target, TDisplayList& list, const TMatrix& toPixels, const TColorTransform& cxform);

 private:
  void DrawList(TDisplayList& list, const TMatrix& m, const TColorTransform& cx, int nesting);
  void DrawObject(TDisplayObject& o, const TMatrix& m, const TColorTransform& cx, int nesting);
  void DrawContent(TDisplayObject& o, const TMatrix& m, const TColorTransform& cx, int nesting);
  void DrawLayered(TDisplayObject& o, const TMatrix& m, const TColorTransform& cx, int nesting, TBlendMode mode,
                   const std::vector<TBitmapFilter>& filters);
  void DrawGeometry(const TShapeGeometry& g, const TMatrix& m, const TColorTransform& cx);
  // Text fields (TextFieldRender.cpp): background, text clipped to the field, selection,
  // caret and border; as a clip layer, the glyphs.
  void DrawTextField(TTextField& field, const TMatrix& m, const TColorTransform& cx);
  void MaskTextField(TMask& mask, TTextField& field, const TMatrix& m);
  // Video objects (VideoRender.cpp): the source's picture as a bitmap fill of the
  // character's rectangle.
  void DrawVideo(const TDisplayObject& o, const TMatrix& m, const TColorTransform& cx);
  void MaskObject(TMask& mask, TDisplayObject& o, const TMatrix& m, int nesting);
  void MaskList(TMask& mask, TDisplayList& list, const TMatrix& m, int nesting);
  void MaskContent(TMask& mask, TDisplayObject& o, const TMatrix& m, int nesting);
  // The coverage of the object a script made o's mask, cut by the clip in force; null
  // when it has none (or it has gone).
  TMask* ScriptMask(const TDisplayObject& o, int nesting);
  TMask* AcquireMask();
  void ReleaseMask() { --FMasksInUse; }
  TFramebuffer* AcquireLayer(int width, int height);
  void ReleaseLayer() { --FLayersInUse; }

  TRasterizer FRaster;
  const TPlayContext* FInstances = nullptr;
  TMatrix FRootMatrix;  // the list given to Draw, to pixels
  TFramebuffer* FTarget = nullptr;
  float FStageScale = 1;  // pixels per twip of the root matrix
  const TMask* FClip = nullptr;  // the clip in force: every active clip layer combined
  struct TActiveClip {
    uint16_t until;          // the last depth the layer clips
    const TMask* previous;   // the clip in force before it
  };
  std::vector<TActiveClip> FClips;
  std::vector<std::unique_ptr<TMask>> FMasks;
  size_t FMasksInUse = 0;
  std::vector<std::unique_ptr<TFramebuffer>> FLayers;
  size_t FLayersInUse = 0;
  int FLayerDepth = 0;  // > 0 while drawing into an object's layer
  TPath FRect;          // scroll rectangles and backgrounds
  // Decoded filter lists, one per nesting level of filtered objects being drawn, and
  // the filters' buffers: kept between frames so that filters do not allocate.
  std::deque<std::vector<TBitmapFilter>> FFilterLists;  // grows without moving the lists in use
  size_t FFilterListsInUse = 0;
  raster::TFilterScratch FFilterScratch;
  IMovieVideoSource* FVideo = nullptr;
  uint64_t FVideoTick = 0;
};

// The pixel rectangle [x0, x1) x [y0, y1) an object's content can touch under `m`
// (filters not included); empty when it draws nothing.
struct TPixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
TPixelBox ContentBounds(TDisplayObject& o, const TMatrix& m, int nesting = 0);
// The object's bounds in its own space (twips), children included.
TRectTwips LocalBounds(TDisplayObject& o, int nesting = 0);
// mask = mask * outer, over the area both share.
void IntersectMask(TMask& mask, const TMask& outer);

// The SWF blend mode number (0 and 1 normal .. 14 hard light).
TBlendMode BlendModeFromSwf(uint8_t value);

// A morph's geometry at the object's ratio, built when the ratio changed.
const TShapeGeometry* MorphGeometry(TDisplayObject& o);

}  // namespace movie
