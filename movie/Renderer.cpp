#include "movie/Renderer.h"

#include "movie/MorphShape.h"
#include "movie/PlayContext.h"
#include "movie/Shape.h"
#include "movie/Text.h"
#include "movie/Video.h"

#include <algorithm>
#include <cmath>

namespace movie {

const TShapeGeometry* MorphGeometry(TDisplayObject& o) {
  if (o.morphRatio != o.ratio || !o.morphGeometry) {
    auto morph = std::static_pointer_cast<const TMorphShapeCharacter>(o.character);
    o.morphGeometry = std::make_shared<TShapeGeometry>(morph->Build(o.ratio));
    o.morphRatio = o.ratio;
  }
  return o.morphGeometry.get();
}

void TMovieRenderer::Render(TFramebuffer& target, TDisplayList& list, const TMatrix& toPixels, TRGBA background) {
  background.a = 255;
  target.Clear(background);
  Draw(target, list, toPixels, {});
}

void TMovieRenderer::Draw(TFramebuffer& target, TDisplayList& list, const TMatrix& toPixels,
                          const TColorTransform& cxform) {
  FTarget = &target;
  FRootMatrix = toPixels;
  FStageScale = std::sqrt(std::fabs(toPixels.Determinant()));
  if (!std::isfinite(FStageScale))
    FStageScale = 0;
  FClip = nullptr;
  FClips.clear();
  FMasksInUse = 0;
  FLayersInUse = 0;
  FLayerDepth = 0;
  FFilterListsInUse = 0;
  DrawList(list, toPixels, cxform, 0);
  FRaster.SetClip(nullptr);
  FTarget = nullptr;
}

TMask* TMovieRenderer::AcquireMask() {
  if (FMasksInUse == FMasks.size())
    FMasks.push_back(std::make_unique<TMask>());
  TMask* mask = FMasks[FMasksInUse++].get();
  if (mask->Width() != FTarget->Width() || mask->Height() != FTarget->Height())
    mask->Resize(FTarget->Width(), FTarget->Height());
  else
    mask->Clear(0);
  return mask;
}

void TMovieRenderer::DrawList(TDisplayList& list, const TMatrix& m, const TColorTransform& cx, int nesting) {
  // This list's clip layers sit on top of the shared stack from `base` on; the stack
  // is a member so that frames after the first do not allocate for it.
  const size_t base = FClips.size();
  const TMask* entryClip = FClip;
  auto popClip = [&] {
    FClip = FClips.back().previous;
    FClips.pop_back();
    ReleaseMask();
  };
  for (auto& [depth, o] : list) {
    while (FClips.size() > base && depth > FClips.back().until)
      popClip();
    if (o.clipDepth > 0) {
      TMask* mask = AcquireMask();
      MaskObject(*mask, o, m, nesting);
      if (FClip)
        IntersectMask(*mask, *FClip);
      FClips.push_back({o.clipDepth, FClip});
      FClip = mask;
      continue;
    }
    if (!o.visible || o.isMask)
      continue;
    DrawObject(o, m, cx, nesting);
  }
  while (FClips.size() > base)
    popClip();
  FClip = entryClip;
}

void TMovieRenderer::DrawGeometry(const TShapeGeometry& g, const TMatrix& m, const TColorTransform& cx) {
  FRaster.SetClip(FClip);
  for (const TShapeLayer& layer : g.layers) {
    for (const TFillPath& f : layer.fills)
      FRaster.FillPath(*FTarget, f.path, m, g.rule, f.paint, cx);
    for (const TStrokePath& s : layer.strokes) {
      if (s.style.stroke.scaling == TStrokeScaling::None) {
        // Strokes that do not scale with their object still follow the stage's zoom.
        TStrokeStyle stroke = s.style.stroke;
        stroke.unscaledFactor = FStageScale;
        FRaster.StrokePath(*FTarget, s.path, m, stroke, s.style.paint, cx);
      } else {
        FRaster.StrokePath(*FTarget, s.path, m, s.style.stroke, s.style.paint, cx);
      }
    }
  }
}

TBlendMode BlendModeFromSwf(uint8_t value) {
  return value <= 1 || value > 14 ? TBlendMode::Normal : static_cast<TBlendMode>(value - 1);
}

namespace {

void Include(TPixelBox& box, const TPixelBox& other) {
  if (other.Empty())
    return;
  if (box.Empty()) {
    box = other;
    return;
  }
  box = {std::min(box.x0, other.x0), std::min(box.y0, other.y0), std::max(box.x1, other.x1),
         std::max(box.y1, other.y1)};
}

// A twips rectangle under a matrix, rounded out, with a pixel to spare for hairlines
// and anti-aliasing that reach past the recorded bounds.
TPixelBox BoxOf(const TRectTwips& r, const TMatrix& m) {
  if (r.Empty())
    return {};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (TPointF p : {TPointF{float(r.xmin), float(r.ymin)}, TPointF{float(r.xmax), float(r.ymin)},
                    TPointF{float(r.xmin), float(r.ymax)}, TPointF{float(r.xmax), float(r.ymax)}}) {
    const TPointF q = m.Apply(p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
    return {};
  auto clampInt = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
  return {clampInt(std::floor(x0)) - 2, clampInt(std::floor(y0)) - 2, clampInt(std::ceil(x1)) + 2,
          clampInt(std::ceil(y1)) + 2};
}

TPixelBox ListBounds(TDisplayList& list, const TMatrix& m, int nesting) {
  TPixelBox box;
  for (auto& [depth, o] : list)
    if (o.visible || o.clipDepth > 0)
      Include(box, ContentBounds(o, m * o.matrix, nesting + 1));
  return box;
}

}  // namespace

TRectTwips LocalBounds(TDisplayObject& o, int nesting) {
  if (nesting >= TInstanceBudget::kMaxNesting)
    return {};
  auto merge = [](TRectTwips& a, const TRectTwips& b) {
    if (b.Empty())
      return;
    if (a.Empty()) {
      a = b;
      return;
    }
    a = {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
  };
  auto listBounds = [&](TDisplayList& list) {
    TRectTwips box;
    for (auto& [depth, child] : list) {
      const TRectTwips r = LocalBounds(child, nesting + 1);
      if (r.Empty())
        continue;
      // The child's corners in this object's space.
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (TPointF p : {TPointF{float(r.xmin), float(r.ymin)}, TPointF{float(r.xmax), float(r.ymin)},
                        TPointF{float(r.xmin), float(r.ymax)}, TPointF{float(r.xmax), float(r.ymax)}}) {
        const TPointF q = child.matrix.Apply(p);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
      }
      auto twips = [](float v) { return static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)); };
      merge(box, {twips(std::floor(x0)), twips(std::ceil(x1)), twips(std::floor(y0)), twips(std::ceil(y1))});
    }
    return box;
  };
  switch (o.character->Kind()) {
    case TCharacterKind::Shape:
      return static_cast<const TShapeCharacter&>(*o.character).bounds;
    case TCharacterKind::MorphShape: {
      const auto& morph = static_cast<const TMorphShapeCharacter&>(*o.character);
      TRectTwips r = morph.startBounds;
      merge(r, morph.endBounds);
      return r;
    }
    case TCharacterKind::Text:
      return static_cast<const TTextCharacter&>(*o.character).bounds;
    case TCharacterKind::Sprite:
      return o.sprite ? listBounds(o.sprite->DisplayList()) : TRectTwips{};
    case TCharacterKind::Button:
      return o.button ? listBounds(o.button->list) : TRectTwips{};
    case TCharacterKind::Video:
      return static_cast<const TVideoCharacter&>(*o.character).Bounds();
    case TCharacterKind::EditText:
      return o.text ? o.text->Bounds() : TRectTwips{};
    default:
      return {};
  }
}

TPixelBox ContentBounds(TDisplayObject& o, const TMatrix& m, int nesting) {
  if (nesting >= TInstanceBudget::kMaxNesting)
    return {};
  switch (o.character->Kind()) {
    case TCharacterKind::Shape:
      return BoxOf(static_cast<const TShapeCharacter&>(*o.character).bounds, m);
    case TCharacterKind::MorphShape: {
      const auto& morph = static_cast<const TMorphShapeCharacter&>(*o.character);
      TPixelBox box = BoxOf(morph.startBounds, m);
      Include(box, BoxOf(morph.endBounds, m));
      return box;
    }
    case TCharacterKind::Text: {
      const auto& text = static_cast<const TTextCharacter&>(*o.character);
      TPixelBox box = BoxOf(text.bounds, m);
      Include(box, BoxOf(text.bounds, m * text.matrix));
      return box;
    }
    case TCharacterKind::Sprite:
      return o.sprite ? ListBounds(o.sprite->DisplayList(), m, nesting) : TPixelBox{};
    case TCharacterKind::Button:
      return o.button ? ListBounds(o.button->list, m, nesting) : TPixelBox{};
    case TCharacterKind::Video:
      return BoxOf(static_cast<const TVideoCharacter&>(*o.character).Bounds(), m);
    case TCharacterKind::EditText:
      return o.text ? BoxOf(o.text->Bounds(), m) : TPixelBox{};
    default:
      return {};
  }
}

// Nested clips: only what every one covers shows.
void IntersectMask(TMask& mask, const TMask& outer) {
  const int w = std::min(mask.Width(), outer.Width()), h = std::min(mask.Height(), outer.Height());
  for (int y = 0; y < h; ++y) {
    uint8_t* row = mask.Row(y);
    const uint8_t* o = outer.Row(y);
    for (int x = 0; x < w; ++x)
      row[x] = static_cast<uint8_t>((row[x] * o[x] + 127) / 255);
  }
}

// Moves m so that the corner of o's bounds, with m applied, sits on the nearest whole
// pixel (halves go right and down).
static void SnapCacheCorner(TDisplayObject& o, TMatrix& m, int nesting) {
  const TRectTwips r = LocalBounds(o, nesting);
  if (r.Empty())
    return;
  float x0 = INFINITY, y0 = INFINITY;
  for (TPointF p : {TPointF{float(r.xmin), float(r.ymin)}, TPointF{float(r.xmax), float(r.ymin)},
                    TPointF{float(r.xmin), float(r.ymax)}, TPointF{float(r.xmax), float(r.ymax)}}) {
    const TPointF q = m.Apply(p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
  }
  if (!std::isfinite(x0) || !std::isfinite(y0))
    return;
  m.tx += std::floor(x0 + 0.5f) - x0;
  m.ty += std::floor(y0 + 0.5f) - y0;
}

// Players run a chain of filters one picture into the next, and every blurring filter
// after the first lands its picture one row higher than the picture it was given.
static int ChainRise(const std::vector<TBitmapFilter>& filters) {
  int rise = 0;
  for (size_t i = 1; i < filters.size(); ++i)
    if (filters[i].kind != TBitmapFilter::TKind::Convolution && filters[i].kind != TBitmapFilter::TKind::ColorMatrix)
      ++rise;
  return rise;
}

TFramebuffer* TMovieRenderer::AcquireLayer(int width, int height) {
  if (FLayersInUse == FLayers.size())
    FLayers.push_back(std::make_unique<TFramebuffer>());
  TFramebuffer* layer = FLayers[FLayersInUse++].get();
  layer->Resize(width, height);  // transparent; keeps its storage when it shrinks
  return layer;
}

void TMovieRenderer::DrawObject(TDisplayObject& o, const TMatrix& parent, const TColorTransform& parentCx,
                                int nesting) {
  TMatrix m = parent * o.matrix;
  const TColorTransform cx = parentCx * o.cxform;
  const TBlendMode mode = BlendModeFromSwf(o.blendMode);
  // Alpha and erase act on the layer they are drawn into; without one they show nothing.
  if ((mode == TBlendMode::Alpha || mode == TBlendMode::Erase) && FLayerDepth == 0)
    return;
  if (o.hasScrollRect && o.scrollRect.Empty())
    return;
  static const std::vector<TBitmapFilter> kNoFilters;
  const std::vector<TBitmapFilter>* decoded = &kNoFilters;
  if (!o.filters.empty()) {
    if (FFilterListsInUse == FFilterLists.size())
      FFilterLists.emplace_back();
    std::vector<TBitmapFilter>& list = FFilterLists[FFilterListsInUse++];
    // Entries are decoded in place, so their storage is reused from frame to frame.
    size_t n = 0;
    for (const TFilter& record : o.filters) {
      if (n == list.size())
        list.emplace_back();
      if (DecodeFilter(record, FStageScale * 20, list[n]))
        ++n;
    }
    list.resize(n);
    decoded = &list;
  }
  const std::vector<TBitmapFilter>& filters = *decoded;
  const bool layered = mode != TBlendMode::Normal || o.cacheAsBitmap || !filters.empty();
  // At low quality a bitmap-cached object is drawn as players draw it there. A cache of
  // its own starts at the top-left corner of its content's bounds, which lands on the
  // nearest whole pixel, so its content keeps its place against the cache's pixel
  // centres whatever sub-pixel offset the object has. A filtered object's origin lands
  // on the centre of the pixel it falls in instead.
  if (Quality() == TQuality::Low) {
    if (!filters.empty())
      m.tx = std::floor(m.tx) + 0.5f, m.ty = std::floor(m.ty) + 0.5f;
    else if (o.cacheAsBitmap)
      SnapCacheCorner(o, m, nesting);
  }
  // A scroll rectangle clips to its size at the object's origin, and the content moves
  // so that the rectangle's corner shows there.
  const TMask* outerClip = FClip;
  TMask* scriptMask = ScriptMask(o, nesting);
  if (scriptMask)
    FClip = scriptMask;
  TMask* scrollClip = nullptr;
  if (o.hasScrollRect) {
    const TRectTwips& r = o.scrollRect;
    scrollClip = AcquireMask();
    FRect.Clear();
    FRect.MoveTo(0, 0);
    FRect.LineTo(float(r.Width()), 0);
    FRect.LineTo(float(r.Width()), float(r.Height()));
    FRect.LineTo(0, float(r.Height()));
    FRect.Close();
    FRaster.FillMask(*scrollClip, FRect, m, TFillRule::NonZero);
    if (FClip)
      IntersectMask(*scrollClip, *FClip);
    FClip = scrollClip;
    m = m * TMatrix::Translate(float(-r.xmin), float(-r.ymin));
  }
  if (layered)
    DrawLayered(o, m, cx, nesting, mode, filters);
  else
    DrawContent(o, m, cx, nesting);
  if (scrollClip)
    ReleaseMask();
  if (scriptMask)
    ReleaseMask();
  FClip = outerClip;
  if (decoded != &kNoFilters)
    --FFilterListsInUse;
}

void TMovieRenderer::DrawLayered(TDisplayObject& o, const TMatrix& m, const TColorTransform& cx, int nesting,
                                 TBlendMode mode, const std::vector<TBitmapFilter>& allFilters) {
  const TPixelBox content = ContentBounds(o, m, nesting);
  if (content.Empty())
    return;
  TPixelBox box = content;
  const std::vector<TBitmapFilter>* filters = &allFilters;
  // Each filter may reach past what it is given; content just off the target can still
  // shade pixels on it, so the target is widened by the same margins before the cut.
  raster::TFilterMargins reach;
  for (const TBitmapFilter& f : *filters) {
    const raster::TFilterMargins g = raster::FilterMargins(f);
    reach.left += g.left, reach.top += g.top, reach.right += g.right, reach.bottom += g.bottom;
  }
  constexpr int kMaxReach = 2048;
  reach = {std::min(reach.left, kMaxReach), std::min(reach.top, kMaxReach), std::min(reach.right, kMaxReach),
           std::min(reach.bottom, kMaxReach)};
  const int rise = ChainRise(*filters);
  box = {std::max(box.x0 - reach.left, -reach.right), std::max(box.y0 - reach.top, -reach.bottom),
         std::min(box.x1 + reach.right, FTarget->Width() + reach.left),
         std::min(box.y1 + reach.bottom, FTarget->Height() + reach.top + rise)};
  // As players do, filters whose picture would be too large are not applied.
  constexpr int64_t kMaxFilterSide = 8191, kMaxFilterPixels = 16777215;
  const int64_t w = int64_t(box.x1) - box.x0, h = int64_t(box.y1) - box.y0;
  static const std::vector<TBitmapFilter> kNone;
  if (!filters->empty() && (w > kMaxFilterSide || h > kMaxFilterSide || w * h > kMaxFilterPixels)) {
    filters = &kNone;
    box = {std::max(content.x0, 0), std::max(content.y0, 0), std::min(content.x1, FTarget->Width()),
           std::min(content.y1, FTarget->Height())};
  }
  if (box.Empty())
    return;
  TFramebuffer* layer = AcquireLayer(box.x1 - box.x0, box.y1 - box.y0);
  TFramebuffer* target = FTarget;
  const TMask* clip = FClip;
  FTarget = layer;
  FClip = nullptr;
  // Masks set by script inside the layer are placed in its pixels too.
  const TMatrix root = FRootMatrix;
  FRootMatrix = TMatrix::Translate(float(-box.x0), float(-box.y0)) * FRootMatrix;
  ++FLayerDepth;
  // The colour transform applies to the finished layer, so overlaps inside it do not
  // show through when it is made translucent.
  DrawContent(o, TMatrix::Translate(float(-box.x0), float(-box.y0)) * m, {}, nesting);
  --FLayerDepth;
  FRootMatrix = root;
  FTarget = target;
  FClip = clip;
  for (const TBitmapFilter& f : *filters)
    raster::ApplyFilter(*layer, f, FFilterScratch);
  raster::CompositeLayer(*FTarget, box.x0, box.y0 - (filters->empty() ? 0 : rise), *layer, mode, cx, FClip);
  ReleaseLayer();
}

void TMovieRenderer::DrawContent(TDisplayObject& o, const TMatrix& m, const TColorTransform& cx, int nesting) {
  if (o.hasBackground) {
    // An opaque background fills the object's bounds below its content.
    const TRectTwips r = LocalBounds(o);
    if (!r.Empty()) {
      FRect.Clear();
      FRect.MoveTo(float(r.xmin), float(r.ymin));
      FRect.LineTo(float(r.xmax), float(r.ymin));
      FRect.LineTo(float(r.xmax), float(r.ymax));
      FRect.LineTo(float(r.xmin), float(r.ymax));
      FRect.Close();
      TPaint paint;
      paint.color = o.background;
      paint.color.a = 255;
      FRaster.SetClip(FClip);
      FRaster.FillPath(*FTarget, FRect, m, TFillRule::NonZero, paint, cx);
    }
  }
  switch (o.character->Kind()) {
    case TCharacterKind::Shape:
      DrawGeometry(static_cast<const TShapeCharacter&>(*o.character).geometry, m, cx);
      break;
    case TCharacterKind::MorphShape:
      DrawGeometry(*MorphGeometry(o), m, cx);
      break;
    case TCharacterKind::Text: {
      const auto& text = static_cast<const TTextCharacter&>(*o.character);
      const TMatrix tm = m * text.matrix;
      FRaster.SetClip(FClip);
      TPaint paint;
      for (const TGlyphRun& run : text.runs) {
        if (!run.font)
          continue;
        paint.color = run.color;
        for (const TGlyphRun::TGlyph& g : run.glyphs)
          if (g.index < run.font->glyphs.size() && !run.font->glyphs[g.index].Empty())
            FRaster.FillGlyph(*FTarget, run.font->glyphs[g.index], tm * TTextCharacter::GlyphMatrix(run, g),
                             TFillRule::EvenOdd, paint, cx);
      }
      break;
    }
    case TCharacterKind::EditText:
      if (o.text)
        DrawTextField(*o.text, m, cx);
      break;
    case TCharacterKind::Sprite:
      if (o.sprite && nesting + 1 < TInstanceBudget::kMaxNesting)
        DrawList(o.sprite->DisplayList(), m, cx, nesting + 1);
      break;
    case TCharacterKind::Button:
      if (o.button && nesting + 1 < TInstanceBudget::kMaxNesting)
        DrawList(o.button->list, m, cx, nesting + 1);
      break;
    case TCharacterKind::Video:
      DrawVideo(o, m, cx);
      break;
    case TCharacterKind::Bitmap:
    case TCharacterKind::Font:
    case TCharacterKind::Sound:
      break;
  }
}

void TMovieRenderer::MaskList(TMask& mask, TDisplayList& list, const TMatrix& m, int nesting) {
  for (auto& [depth, o] : list)
    if (o.clipDepth == 0)
      MaskObject(mask, o, m, nesting);
}

TDisplayObject* ScriptMaskOf(const TPlayContext& instances, const TDisplayObject& o, TTimelineInstance*& holder) {
  holder = nullptr;
  TDisplayObject* masker = nullptr;
  if (o.maskClip) {
    TTimelineInstance* clip = instances.Find(o.maskClip);
    masker = clip && !clip->Removed() ? clip->Object() : nullptr;
    holder = masker ? clip->Parent() : nullptr;
  } else if (o.maskHolder && (holder = instances.Find(o.maskHolder)) && !holder->Removed()) {
    auto it = holder->DisplayList().find(o.maskDepth);
    masker = it != holder->DisplayList().end() ? &it->second : nullptr;
  }
  return masker && masker != &o && holder ? masker : nullptr;
}

TMask* TMovieRenderer::ScriptMask(const TDisplayObject& o, int nesting) {
  if (!FInstances || (o.maskClip == 0 && o.maskHolder == 0))
    return nullptr;
  TTimelineInstance* holder = nullptr;
  TDisplayObject* masker = ScriptMaskOf(*FInstances, o, holder);
  if (!masker)
    return nullptr;
  // The mask stands where it is on the stage, whatever the masked object's place.
  TMatrix m;
  for (TTimelineInstance* t = holder; t; t = t->Parent()) {
    const TDisplayObject* up = t->Object();
    if (!up)
      break;
    m = up->matrix * m;
  }
  TMask* mask = AcquireMask();
  MaskObject(*mask, *masker, FRootMatrix * m, nesting);
  if (FClip)
    IntersectMask(*mask, *FClip);
  return mask;
}

void TMovieRenderer::MaskObject(TMask& mask, TDisplayObject& o, const TMatrix& parent, int nesting) {
  // A scroll rectangle moves a mask's content but does not cut it: players draw the
  // mask's shapes whole.
  TMatrix m = parent * o.matrix;
  if (o.hasScrollRect)
    m = m * TMatrix::Translate(float(-o.scrollRect.xmin), float(-o.scrollRect.ymin));
  MaskContent(mask, o, m, nesting);
}

void TMovieRenderer::MaskContent(TMask& mask, TDisplayObject& o, const TMatrix& m, int nesting) {
  auto addGeometry = [&](const TShapeGeometry& g) {
    for (const TShapeLayer& layer : g.layers)
      for (const TFillPath& f : layer.fills)
        FRaster.FillMask(mask, f.path, m, g.rule);
  };
  switch (o.character->Kind()) {
    case TCharacterKind::Shape:
      addGeometry(static_cast<const TShapeCharacter&>(*o.character).geometry);
      break;
    case TCharacterKind::MorphShape:
      addGeometry(*MorphGeometry(o));
      break;
    case TCharacterKind::Text: {
      const auto& text = static_cast<const TTextCharacter&>(*o.character);
      for (const TGlyphRun& run : text.runs)
        if (run.font)
          for (const TGlyphRun::TGlyph& g : run.glyphs)
            if (g.index < run.font->glyphs.size())
              FRaster.FillGlyphMask(mask, run.font->glyphs[g.index], m * text.matrix * TTextCharacter::GlyphMatrix(run, g),
                               TFillRule::EvenOdd);
      break;
    }
    case TCharacterKind::EditText:
      if (o.text)
        MaskTextField(mask, *o.text, m);
      break;
    case TCharacterKind::Sprite:
      if (o.sprite && nesting + 1 < TInstanceBudget::kMaxNesting)
        MaskList(mask, o.sprite->DisplayList(), m, nesting + 1);
      break;
    case TCharacterKind::Button:
      if (o.button && nesting + 1 < TInstanceBudget::kMaxNesting)
        MaskList(mask, o.button->list, m, nesting + 1);
      break;
    default:
      break;
  }
}

}  // namespace movie
