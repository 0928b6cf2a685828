#include "script/MovieClipAdapter.h"

#include "movie/Drawing.h"
#include "movie/HitTest.h"
#include "movie/Styles.h"
#include "movie/MovieEngine.h"
#include "movie/MovieNetStream.h"
#include "movie/Renderer.h"
#include "movie/Text.h"
#include "script/MovieBridge.h"
#include "script/TextFieldFace.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace script {

using movie::kDynamicDepthBase;
using movie::TDisplayObject;
using movie::TMatrix;
using movie::TRectTwips;
using movie::TTimelineInstance;

namespace {

constexpr double kTwips = 20;
constexpr double kDegrees = 180 / std::numbers::pi;
// Script depths reach from -16384 (the timeline's lowest) to 2130690044; the player refuses
// anything deeper.
constexpr int kMaxScriptDepth = 2130690044;

bool ValidDepth(int depth) { return depth >= -kDynamicDepthBase && depth <= kMaxScriptDepth; }

bool SameMatrix(const TMatrix& x, const TMatrix& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d;
}

// Rotation in degrees as scripts see it: -180 <= r <= 180.
double NormalizeDegrees(double r) {
  r = std::fmod(r, 360);
  if (r > 180)
    r -= 360;
  else if (r < -180)
    r += 360;
  return r;
}

// The button whose current state shows the clip; null for a clip on a timeline's list.
TDisplayObject* ButtonHolding(const TTimelineInstance& t) {
  TTimelineInstance* parent = t.Parent();
  if (!parent)
    return nullptr;
  auto it = parent->DisplayList().find(t.Depth());
  if (it != parent->DisplayList().end() && it->second.sprite.get() == &t)
    return nullptr;
  for (auto& [d, o] : parent->DisplayList())
    if (o.button)
      for (auto& [bd, bo] : o.button->list)
        if (bo.sprite.get() == &t)
          return &o;
  return nullptr;
}

}  // namespace

TMovieClipAdapter::TMovieClipAdapter(TMovieBridge& bridge, uint32_t instance)
    : FBridge(bridge), FInstance(instance) {}

TMovieClipAdapter::TMovieClipAdapter(TMovieBridge& bridge, uint32_t parent, int32_t depth, uint32_t button, bool video)
    : FBridge(bridge), FParent(parent), FDepth(depth), FButton(button) {
  if (video)
    FVideo = MakeVideoFace(*this);
}

TMovieClipAdapter::~TMovieClipAdapter() = default;

bool TMovieClipAdapter::Names(const TDisplayObject& o) const {
  if (FVideo)
    return o.videoInput && o.videoInput->id == FButton;
  return o.button && o.button->id == FButton;
}

TMovieClipAdapter::TMovieClipAdapter(TMovieBridge& bridge, uint32_t parent, int32_t depth, uint32_t field, TFieldTag)
    : FBridge(bridge), FParent(parent), FDepth(depth), FField(field),
      FTextFace(MakeTextFieldFace([this] { return Field(); }, [this] { return Holder(); }, bridge)) {}

movie::TTextField* TMovieClipAdapter::Field() const {
  TDisplayObject* o = FField ? Object() : nullptr;
  return o ? o->text.get() : nullptr;
}

bool TMovieClipAdapter::Within(const TTimelineInstance& t) const {
  for (const TTimelineInstance* i = FButton || FField ? Holder() : Instance(); i; i = i->Parent())
    if (i == &t)
      return true;
  return false;
}

TTimelineInstance* TMovieClipAdapter::Instance() const {
  if (FButton || FField)
    return nullptr;
  TTimelineInstance* t = FBridge.Engine().Context().Find(FInstance);
  return t && !t->Removed() ? t : nullptr;
}

TTimelineInstance* TMovieClipAdapter::Holder() const {
  if (FButton || FField) {
    TTimelineInstance* t = FBridge.Engine().Context().Find(FParent);
    return t && !t->Removed() ? t : nullptr;
  }
  TTimelineInstance* t = Instance();
  return t ? t->Parent() : nullptr;
}

TDisplayObject* TMovieClipAdapter::Object() const {
  if (FField) {
    TTimelineInstance* holder = Holder();
    if (!holder)
      return nullptr;
    auto it = holder->DisplayList().find(FDepth);
    if (it != holder->DisplayList().end() && it->second.text && it->second.text->id == FField)
      return &it->second;
    for (auto& [d, o] : holder->DisplayList())
      if (o.text && o.text->id == FField)
        return &o;
    return nullptr;
  }
  if (!FButton) {
    TTimelineInstance* t = Instance();
    return t ? t->Object() : nullptr;
  }
  TTimelineInstance* holder = Holder();
  if (!holder)
    return nullptr;
  auto it = holder->DisplayList().find(FDepth);
  if (it != holder->DisplayList().end() && Names(it->second))
    return &it->second;
  // Swapped to another depth: look for it by id.
  for (auto& [d, o] : holder->DisplayList())
    if (Names(o))
      return &o;
  return nullptr;
}

TDisplayObject* TMovieClipAdapter::Props() {
  if (TDisplayObject* o = Object())
    return o;
  TTimelineInstance* t = Instance();
  return t && !t->Parent() ? &FRootProps : nullptr;
}

bool TMovieClipAdapter::Gone() const { return FButton || FField ? !Object() : !Instance(); }

TMatrix TMovieClipAdapter::ToMovie() const {
  TMatrix m;
  if (FButton || FField) {
    if (TDisplayObject* o = Object())
      m = o->matrix;
  }
  TTimelineInstance* t = FButton || FField ? Holder() : Instance();
  for (; t && t->Parent(); t = t->Parent()) {
    if (TDisplayObject* o = t->Object())
      m = o->matrix * m;
    if (TDisplayObject* button = ButtonHolding(*t))
      m = button->matrix * m;
  }
  if (t)
    m = FBridge.ClipFor(*t).RootMatrix() * m;
  return m;
}

bool TMovieClipAdapter::MovieBounds(TRectTwips& out) const {
  if (TDisplayObject* o = Object()) {
    TMatrix inv;
    // The parent's space: this clip's own space undone by its matrix.
    if (!o->matrix.Invert(&inv))
      return false;
    return movie::ObjectBounds(*o, ToMovie() * inv, out);
  }
  return ListBounds(ToMovie(), out);
}

bool TMovieClipAdapter::ParentBounds(TRectTwips& out) const {
  if (TDisplayObject* o = Object())
    return movie::ObjectBounds(*o, TMatrix{}, out);
  return ListBounds(FRootProps.matrix, out);
}

bool TMovieClipAdapter::ListBounds(const TMatrix& m, TRectTwips& out) const {
  TTimelineInstance* t = Instance();
  if (!t)
    return false;
  bool have = false;
  for (auto& [d, child] : t->DisplayList()) {
    TRectTwips r;
    if (!movie::ObjectBounds(child, m, r))
      continue;
    if (!have) {
      out = r;
      have = true;
    } else {
      out.xmin = std::min(out.xmin, r.xmin), out.xmax = std::max(out.xmax, r.xmax);
      out.ymin = std::min(out.ymin, r.ymin), out.ymax = std::max(out.ymax, r.ymax);
    }
  }
  return have;
}

TMovieClipAdapter::TShape TMovieClipAdapter::Decompose(const TMatrix& m) {
  if (FHaveShape && SameMatrix(m, FShapeMatrix))
    return FShape;
  TShape s;
  s.xscale = std::hypot(double(m.a), double(m.b)) * 100;
  s.yscale = std::hypot(double(m.c), double(m.d)) * 100;
  s.rotation = std::atan2(double(m.b), double(m.a)) * kDegrees;
  return s;
}

void TMovieClipAdapter::Remember(const TMatrix& m, const TShape& s) {
  FHaveShape = true;
  FShapeMatrix = m;
  FShape = s;
}

double TMovieClipAdapter::GetNumber(TClipProp p) {
  TTimelineInstance* t = Instance();
  TDisplayObject* o = Props();
  movie::TMovieEngine& engine = FBridge.Engine();
  switch (p) {
    case TClipProp::X:
      if (movie::TTextField* field = Field())
        return (double(o->matrix.tx) + field->AutoSizeShift()) / kTwips;
      return o ? double(o->matrix.tx) / kTwips : 0;
    case TClipProp::Y:
      return o ? double(o->matrix.ty) / kTwips : 0;
    case TClipProp::XScale:
      return o ? Decompose(o->matrix).xscale : 100;
    case TClipProp::YScale:
      return o ? Decompose(o->matrix).yscale : 100;
    case TClipProp::Rotation:
      return o ? Decompose(o->matrix).rotation : 0;
    case TClipProp::Alpha:
      return o ? double(o->cxform.am) * 100 : 100;
    case TClipProp::Visible:
      return o ? (o->visible ? 1 : 0) : 1;
    case TClipProp::Width:
    case TClipProp::Height: {
      TRectTwips r;
      if (!ParentBounds(r))
        return 0;
      return (p == TClipProp::Width ? r.Width() : r.Height()) / kTwips;
    }
    case TClipProp::CurrentFrame:
      if (t && o && o->character == engine.Context().emptySprite && &t->Movie() == &t->Parent()->Movie())
        return 0;  // createEmptyMovieClip's clip has no frame to be on
      return t ? t->CurrentFrame() + 1 : 1;
    case TClipProp::TotalFrames:
      if (!t)
        return FButton ? 1 : 0;
      return t != engine.Level(0) ? t->TotalFrames() : engine.TotalFrames();
    case TClipProp::FramesLoaded:
      if (!t)
        return FButton ? 1 : 0;
      return t != engine.Level(0) ? (t->Parent() ? t->TotalFrames() : t->Movie().FramesLoaded()) : engine.FramesLoaded();
    case TClipProp::HighQuality:
      return engine.Quality() == movie::TQuality::Low ? 0 : engine.Quality() == movie::TQuality::Best ? 2 : 1;
    case TClipProp::FocusRect:
      return 1;
    case TClipProp::SoundBufTime:
      return 5;
    case TClipProp::XMouse:
    case TClipProp::YMouse: {
      double x = engine.MousePosition().x / kTwips, y = engine.MousePosition().y / kTwips;
      GlobalToLocal(x, y);
      return p == TClipProp::XMouse ? x : y;
    }
    default:
      return 0;
  }
}

void TMovieClipAdapter::SetNumber(TClipProp p, double v) {
  TDisplayObject* o = Props();
  movie::TMovieEngine& engine = FBridge.Engine();
  if (p == TClipProp::HighQuality) {
    if (!std::isnan(v))
      engine.SetQuality(v <= 0 ? movie::TQuality::Low : v >= 2 ? movie::TQuality::Best : movie::TQuality::High);
    return;
  }
  if (!o)
    return;
  if (p == TClipProp::Visible) {
    o->visible = v != 0;  // NaN counts as true, as in a condition
    return;
  }
  if (std::isnan(v))
    return;
  TMatrix& m = o->matrix;
  if (std::isinf(v))
    return;
  // Positions are kept in whole twips, as the movie's own records are.
  switch (p) {
    case TClipProp::X:
      m.tx = float(std::trunc(v * kTwips));
      if (movie::TTextField* field = Field())
        m.tx -= field->AutoSizeShift();
      break;
    case TClipProp::Y:
      m.ty = float(std::trunc(v * kTwips));
      break;
    case TClipProp::XScale: {
      TShape s = Decompose(m);
      const double r = s.rotation / kDegrees;
      m.a = float(v / 100 * std::cos(r));
      m.b = float(v / 100 * std::sin(r));
      s.xscale = v;
      Remember(m, s);
      break;
    }
    case TClipProp::YScale: {
      TShape s = Decompose(m);
      // The y axis keeps its own direction (skew survives); a zero one takes the rotation's.
      double angle = s.rotation / kDegrees;
      if (m.c != 0 || m.d != 0)
        angle = std::atan2(-double(m.c), double(m.d));
      m.c = float(-v / 100 * std::sin(angle));
      m.d = float(v / 100 * std::cos(angle));
      s.yscale = v;
      Remember(m, s);
      break;
    }
    case TClipProp::Rotation: {
      TShape s = Decompose(m);
      const double r = NormalizeDegrees(v);
      if (s.xscale == 0 && s.yscale == 0) {
        s.rotation = r;
        Remember(m, s);
        break;
      }
      const double dr = (r - s.rotation) / kDegrees, cs = std::cos(dr), sn = std::sin(dr);
      const TMatrix old = m;
      m.a = float(cs * old.a - sn * old.b);
      m.b = float(sn * old.a + cs * old.b);
      m.c = float(cs * old.c - sn * old.d);
      m.d = float(sn * old.c + cs * old.d);
      s.rotation = r;
      Remember(m, s);
      break;
    }
    case TClipProp::Width:
    case TClipProp::Height: {
      if (movie::TTextField* field = Field()) {
        // A field's box changes size; its text keeps its scale.
        const TRectTwips b = field->Bounds();
        const float twips = float(std::max(0.0, v) * kTwips);
        field->SetSize(p == TClipProp::Width ? twips : float(b.Width()), p == TClipProp::Height ? twips : float(b.Height()));
        return;
      }
      // The player solves both scales from the size wanted (the other side as it is now)
      // against the content's bounds turned by the rotation alone, as if the sides lay
      // along the clip's own axes: a clip turned a quarter changes the other axis too.
      TRectTwips now, turned;
      TMatrix inv;
      if (!ParentBounds(now) || !m.Invert(&inv))
        return;
      const TShape s = Decompose(m);
      const double r = s.rotation / kDegrees;
      const TMatrix rotation{float(std::cos(r)), float(std::sin(r)), float(-std::sin(r)), float(std::cos(r)), 0, 0};
      if (!movie::ObjectBounds(*o, rotation * inv, turned) || turned.Width() <= 0 || turned.Height() <= 0)
        return;
      const double w = p == TClipProp::Width ? v : now.Width() / kTwips;
      const double h = p == TClipProp::Height ? v : now.Height() / kTwips;
      const double xs = std::copysign(w * kTwips / turned.Width() * 100, s.xscale);
      const double ys = std::copysign(h * kTwips / turned.Height() * 100, s.yscale);
      SetNumber(TClipProp::XScale, xs);
      SetNumber(TClipProp::YScale, ys);
      return;
    }
    case TClipProp::Alpha:
      // The colour transform holds 8.8 fixed point: 30 reads back as 29.6875.
      o->cxform.am = float(std::trunc(v * 256 / 100) / 256);
      break;
    default:
      return;  // read-only here
  }
  o->transformedByScript = true;
}

bool TMovieClipAdapter::GetMatrix(double (&m)[6]) {
  const TDisplayObject* o = Props();
  if (!o)
    return false;
  const TMatrix& x = o->matrix;
  m[0] = x.a, m[1] = x.b, m[2] = x.c, m[3] = x.d, m[4] = double(x.tx) / kTwips, m[5] = double(x.ty) / kTwips;
  if (movie::TTextField* field = Field())
    m[4] += field->AutoSizeShift() / kTwips;
  return true;
}

bool TMovieClipAdapter::SetMatrix(const double (&m)[6]) {
  TDisplayObject* o = Props();
  if (!o)
    return false;
  for (double v : m)
    if (!std::isfinite(v))
      return true;
  // The matrix goes in whole, skew and all; the position in whole twips as _x and _y keep it.
  TMatrix& x = o->matrix;
  x.a = float(m[0]), x.b = float(m[1]), x.c = float(m[2]), x.d = float(m[3]);
  x.tx = float(std::trunc(m[4] * kTwips));
  x.ty = float(std::trunc(m[5] * kTwips));
  if (movie::TTextField* field = Field())
    x.tx -= field->AutoSizeShift();
  o->transformedByScript = true;
  return true;
}

std::string TMovieClipAdapter::GetText(TClipProp p) {
  switch (p) {
    case TClipProp::Name: {
      if (TDisplayObject* o = Props())
        FName = o->name;
      return FName;
    }
    case TClipProp::Target: {
      std::string path;
      TDisplayObject* o = Object();
      if ((FButton || FField) && o)
        path = "/" + o->name;
      for (TTimelineInstance* t = FButton || FField ? Holder() : Instance(); t && t->Parent(); t = t->Parent()) {
        TDisplayObject* to = t->Object();
        path = "/" + (to ? to->name : std::string()) + path;
        if (TDisplayObject* button = ButtonHolding(*t))
          path = "/" + button->name + path;
      }
      return path.empty() ? "/" : path;
    }
    case TClipProp::Url:
      return FBridge.UrlOf(FButton || FField ? Holder() : Instance());
    case TClipProp::Quality:
      switch (FBridge.Engine().Quality()) {
        case movie::TQuality::Low: return "LOW";
        case movie::TQuality::Medium: return "MEDIUM";
        case movie::TQuality::High: return "HIGH";
        case movie::TQuality::Best: return "BEST";
      }
      return "HIGH";
    default:
      return {};
  }
}

void TMovieClipAdapter::SetText(TClipProp p, std::string_view value) {
  if (p == TClipProp::Name) {
    if (TDisplayObject* o = Props())
      o->name = std::string(value);
  } else if (p == TClipProp::Quality) {
    std::string q(value);
    std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    movie::TMovieEngine& engine = FBridge.Engine();
    if (q == "LOW")
      engine.SetQuality(movie::TQuality::Low);
    else if (q == "MEDIUM")
      engine.SetQuality(movie::TQuality::Medium);
    else if (q == "HIGH" || q == "AUTOHIGH" || q == "AUTOLOW")
      engine.SetQuality(movie::TQuality::High);
    else if (q == "BEST")
      engine.SetQuality(movie::TQuality::Best);
  }
}

IScriptClip* TMovieClipAdapter::Parent() {
  // Buttons are objects from SWF 6 on; before, a clip in one sees the button's timeline.
  if (TTimelineInstance* t = Instance())
    if (TDisplayObject* button = t->Movie().Version() >= 6 ? ButtonHolding(*t) : nullptr)
      return &FBridge.ButtonFor(*t->Parent(), *button);
  TTimelineInstance* holder = Holder();
  return holder ? &FBridge.ClipFor(*holder) : nullptr;
}

IScriptClip* TMovieClipAdapter::PathParent() {
  if (TTimelineInstance* t = Instance())
    if (TDisplayObject* button = ButtonHolding(*t))
      return &FBridge.ButtonFor(*t->Parent(), *button);
  return Parent();
}

IScriptClip* TMovieClipAdapter::AdapterOf(TTimelineInstance& holder, TDisplayObject& o) {
  if (o.sprite && !o.sprite->Removed())
    return &FBridge.ClipFor(*o.sprite);
  if (o.button)
    return &FBridge.ButtonFor(holder, o);
  return nullptr;
}

movie::TDisplayList* TMovieClipAdapter::Children(TTimelineInstance*& holder) {
  if (!FButton) {
    holder = Instance();
    return holder ? &holder->DisplayList() : nullptr;
  }
  holder = Holder();
  TDisplayObject* o = Object();
  return holder && o && o->button ? &o->button->list : nullptr;
}

IScriptClip* TMovieClipAdapter::Reach(TTimelineInstance& holder, TDisplayObject& o) {
  if (o.text && !o.name.empty())
    return &FBridge.TextFor(holder, o);
  if (o.name.empty() || !o.character || o.text)
    return nullptr;
  if (o.sprite || (o.button && holder.Movie().Version() >= 6))
    return AdapterOf(holder, o);
  if (o.character->Kind() == movie::TCharacterKind::Video && holder.Movie().Version() >= 6)
    return &FBridge.VideoFor(holder, o);
  // A named shape, bitmap or static text (or a button before SWF 6) is no object of its
  // own: the name finds the clip that holds it.
  return this;
}

IScriptClip* TMovieClipAdapter::Child(std::string_view instanceName, bool caseSensitive) {
  TTimelineInstance* holder = nullptr;
  movie::TDisplayList* list = Children(holder);
  if (!list || instanceName.empty())
    return nullptr;
  const std::string name(instanceName);
  // The first object of that name, by depth.
  for (auto& [d, o] : *list) {
    if (o.name.size() != name.size())
      continue;
    const bool same = caseSensitive ? o.name == name
                                    : std::equal(o.name.begin(), o.name.end(), name.begin(), [](char x, char y) {
                                        return std::tolower(static_cast<unsigned char>(x)) ==
                                               std::tolower(static_cast<unsigned char>(y));
                                      });
    if (same)
      if (IScriptClip* c = Reach(*holder, o))
        return c;
  }
  return nullptr;
}

size_t TMovieClipAdapter::ChildCount() {
  TTimelineInstance* holder = nullptr;
  movie::TDisplayList* list = Children(holder);
  if (!list)
    return 0;
  // Every name scripts can reach, shapes' included: for..in lists them all.
  size_t n = 0;
  for (auto& [d, o] : *list)
    n += Reach(*holder, o) != nullptr;
  return n;
}

TDisplayObject* TMovieClipAdapter::NamedChild(size_t index, IScriptClip*& reached) {
  TTimelineInstance* holder = nullptr;
  movie::TDisplayList* list = Children(holder);
  if (!list)
    return nullptr;
  for (auto& [d, o] : *list)
    if (IScriptClip* c = Reach(*holder, o); c && index-- == 0) {
      reached = c;
      return &o;
    }
  return nullptr;
}

IScriptClip* TMovieClipAdapter::ChildAt(size_t index) {
  IScriptClip* c = nullptr;
  return NamedChild(index, c) ? c : nullptr;
}

std::string TMovieClipAdapter::ChildName(size_t index) {
  IScriptClip* c = nullptr;
  TDisplayObject* o = NamedChild(index, c);
  return o ? o->name : std::string();
}

void TMovieClipAdapter::Play() {
  if (TTimelineInstance* t = Instance())
    t->Play();
}

void TMovieClipAdapter::Stop() {
  if (TTimelineInstance* t = Instance())
    t->Stop();
}

void TMovieClipAdapter::GotoFrame(uint32_t frame, bool play) {
  TTimelineInstance* t = Instance();
  if (!t)
    return;
  if (!play)
    t->Stop();
  t->GotoFrame(int(std::min<uint32_t>(frame, uint32_t(std::max(0, t->TotalFrames() - 1)))));
  if (play && (t = Instance()))
    t->Play();
}

bool TMovieClipAdapter::GotoLabel(std::string_view label, bool play) {
  TTimelineInstance* t = Instance();
  if (!t)
    return false;
  const auto& labels = t->Timeline().labels;
  auto it = labels.find(std::string(label));
  if (it == labels.end()) {
    // Labels match without case, as the player looks them up.
    it = std::find_if(labels.begin(), labels.end(), [&](const auto& l) {
      return l.first.size() == label.size() &&
             std::equal(l.first.begin(), l.first.end(), label.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
             });
    });
    if (it == labels.end())
      return false;
  }
  GotoFrame(uint32_t(it->second), play);
  return true;
}

void TMovieClipAdapter::NextFrame() {
  if (TTimelineInstance* t = Instance())
    GotoFrame(uint32_t(t->CurrentFrame() + 1), false);
}

void TMovieClipAdapter::PrevFrame() {
  if (TTimelineInstance* t = Instance())
    GotoFrame(uint32_t(std::max(0, t->CurrentFrame() - 1)), false);
}

void TMovieClipAdapter::CallFrame(std::string_view frame) {
  TTimelineInstance* t = Instance();
  if (!t || frame.empty())
    return;
  const movie::TTimelineDef& timeline = t->Timeline();
  int index = -1;
  auto label = timeline.labels.find(std::string(frame));
  if (label != timeline.labels.end()) {
    index = label->second;
  } else if (std::all_of(frame.begin(), frame.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             frame.size() < 9) {
    index = std::stoi(std::string(frame)) - 1;
  }
  if (index < 0 || index >= int(timeline.frames.size()))
    return;
  // A copy: the called code may change the timeline.
  const std::vector<movie::TTagRef> tags = timeline.frames[size_t(index)];
  for (const movie::TTagRef& tag : tags) {
    if (tag.code != 12)  // DoAction
      continue;
    TTimelineInstance* now = Instance();
    if (!now)
      return;
    if (const uint8_t* code = now->Movie().TagData(tag))
      FBridge.Run(*now, code, tag.length, now->Movie().Version());
  }
}

IScriptClip* TMovieClipAdapter::Duplicate(std::string_view newName, int depth) {
  if (FField)
    return DuplicateField(newName, depth);
  TTimelineInstance* t = Instance();
  TTimelineInstance* parent = t ? t->Parent() : nullptr;
  if (!parent || !ValidDepth(depth))
    return nullptr;
  TTimelineInstance* copy = parent->DuplicateClip(t->Depth(), std::string(newName), depth + kDynamicDepthBase);
  return copy ? &FBridge.ClipFor(*copy) : nullptr;
}

void TMovieClipAdapter::Remove() {
  TTimelineInstance* holder = Holder();
  TDisplayObject* o = Object();
  // Only clips at script depths go; the timeline's own stay until it removes them.
  if (!holder || !o || o->depth < kDynamicDepthBase)
    return;
  holder->RemoveClip(o->depth);
}

IScriptClip* TMovieClipAdapter::CreateEmpty(std::string_view name, int depth) {
  TTimelineInstance* t = Instance();
  if (!t || !ValidDepth(depth))
    return nullptr;
  TTimelineInstance* made = t->CreateEmptyClip(std::string(name), depth + kDynamicDepthBase);
  return made ? &FBridge.ClipFor(*made) : nullptr;
}

IScriptClip* TMovieClipAdapter::Attach(std::string_view linkageId, std::string_view name, int depth) {
  TTimelineInstance* t = Instance();
  if (!t || !ValidDepth(depth))
    return nullptr;
  const uint16_t id = FBridge.ExportedId(linkageId);
  if (!id)
    return nullptr;
  TTimelineInstance* made = t->AttachClip(id, std::string(name), depth + kDynamicDepthBase);
  return made ? &FBridge.ClipFor(*made) : nullptr;
}

int TMovieClipAdapter::Depth() {
  TDisplayObject* o = Object();
  return (o ? o->depth : 0) - kDynamicDepthBase;
}

void TMovieClipAdapter::SwapDepths(int depth) {
  TTimelineInstance* holder = Holder();
  TDisplayObject* o = Object();
  if (!holder || !o || !ValidDepth(depth))
    return;
  const int32_t from = o->depth;
  holder->SwapDepths(from, depth + kDynamicDepthBase);
  if (FButton)
    FDepth = depth + kDynamicDepthBase;
}

bool TMovieClipAdapter::HitTestPoint(double x, double y, bool shapeOnly) {
  movie::TPointF p{float(x * kTwips), float(y * kTwips)};
  // The point is in the main timeline's space, not the stage's: a moved or scaled
  // _root moves the point along with everything it holds.
  {
    TTimelineInstance* t = FButton || FField ? Holder() : Instance();
    while (t && t->Parent()) t = t->Parent();
    if (t) p = FBridge.ClipFor(*t).RootMatrix().Apply(p);
  }
  if (shapeOnly) {
    if (TDisplayObject* o = Object()) {
      TMatrix inv;
      if (!o->matrix.Invert(&inv) || !movie::ObjectContains(*o, ToMovie() * inv, p))
        return false;
      // The clip's own script mask cuts what it answers (masks of what it holds do not).
      TTimelineInstance* holder = nullptr;
      if (TDisplayObject* mask = movie::ScriptMaskOf(FBridge.Engine().Context(), *o, holder))
        return movie::ObjectContains(*mask, FBridge.ClipFor(*holder).ToMovie(), p);
      return true;
    }
    TTimelineInstance* t = Instance();
    if (!t)
      return false;
    const TMatrix m = ToMovie();
    for (auto& [d, child] : t->DisplayList())
      if (movie::ObjectContains(child, m, p))
        return true;
    return false;
  }
  TRectTwips r;
  return MovieBounds(r) && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

bool TMovieClipAdapter::HitTestClip(IScriptClip& other) {
  auto* o = dynamic_cast<TMovieClipAdapter*>(&other);
  TRectTwips a, b;
  if (!o || !MovieBounds(a) || !o->MovieBounds(b))
    return false;
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Points come back in whole twips, as the player keeps its coordinates.
void TMovieClipAdapter::LocalToGlobal(double& x, double& y) {
  const TMatrix m = ToMovie();
  const double px = x * kTwips, py = y * kTwips;
  x = std::round(m.a * px + m.c * py + m.tx) / kTwips;
  y = std::round(m.b * px + m.d * py + m.ty) / kTwips;
}

void TMovieClipAdapter::GlobalToLocal(double& x, double& y) {
  TMatrix inv;
  if (!ToMovie().Invert(&inv))
    return;
  const double px = x * kTwips, py = y * kTwips;
  x = std::round(inv.a * px + inv.c * py + inv.tx) / kTwips;
  y = std::round(inv.b * px + inv.d * py + inv.ty) / kTwips;
}

int TMovieClipAdapter::NextHighestDepth() {
  TTimelineInstance* t = Instance();
  if (!t || t->DisplayList().empty())
    return 0;
  // Timeline depths sit below script depth 0, so they never raise the answer above it.
  return std::max(0, t->DisplayList().rbegin()->first - kDynamicDepthBase + 1);
}

IScriptClip* TMovieClipAdapter::InstanceAtDepth(int depth) {
  TTimelineInstance* t = Instance();
  if (!t || !ValidDepth(depth))
    return nullptr;
  auto it = t->DisplayList().find(depth + kDynamicDepthBase);
  if (it == t->DisplayList().end() || !it->second.character || it->second.text)
    return nullptr;
  TDisplayObject& o = it->second;
  if (o.sprite || (o.button && t->Movie().Version() >= 6))
    return AdapterOf(*t, o);
  return this;
}

bool TMovieClipAdapter::ByteCounts(double& loaded, double& total) {
  TTimelineInstance* t = FButton ? Holder() : Instance();
  if (!t)
    return false;
  TDisplayObject* o = t->Parent() ? t->Object() : nullptr;
  // (A movie loaded into such a clip brings bytes of its own.)
  if (o && o->character == FBridge.Engine().Context().emptySprite && &t->Movie() == &t->Parent()->Movie()) {
    loaded = total = 0;  // a clip made by script holds no bytes of the movie
    return true;
  }
  loaded = double(t->Movie().BytesLoaded());
  total = double(t->Movie().BytesTotal());
  return true;
}

namespace {

movie::TRGBA Colour(uint32_t rgb, double alpha) {
  const double a = std::clamp(std::isnan(alpha) ? 100.0 : alpha, 0.0, 100.0);
  return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(a * 255 / 100))};
}

movie::TPaint GradientPaint(const TDrawGradient& g) {
  movie::TPaint p;
  p.kind = g.radial ? (g.focalPoint != 0 ? movie::TPaint::TKind::FocalGradient : movie::TPaint::TKind::RadialGradient)
                    : movie::TPaint::TKind::LinearGradient;
  const size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size(), size_t(15)});
  for (size_t i = 0; i < n; ++i) {
    const double r = std::clamp(std::isnan(g.ratios[i]) ? 0.0 : g.ratios[i], 0.0, 255.0);
    p.stops.push_back({uint8_t(r), Colour(g.colors[i], g.alphas[i])});
  }
  movie::NormalizeStops(p);
  p.spread = g.spread == 1 ? movie::TSpread::Reflect : g.spread == 2 ? movie::TSpread::Repeat : movie::TSpread::Pad;
  p.interpolation = g.linearRgb ? movie::TInterpolation::Linear : movie::TInterpolation::Normal;
  p.focalPoint = float(std::clamp(g.focalPoint, -1.0, 1.0));
  // The gradient square is 32768 twips wide, as in shapes; the matrix maps it to pixels.
  p.matrix.a = float(g.matrix[0]);
  p.matrix.b = float(g.matrix[1]);
  p.matrix.c = float(g.matrix[2]);
  p.matrix.d = float(g.matrix[3]);
  p.matrix.tx = float(g.matrix[4] * kTwips);
  p.matrix.ty = float(g.matrix[5] * kTwips);
  return p;
}

}  // namespace

void TMovieClipAdapter::Draw(const TDrawCall& call) {
  TTimelineInstance* t = Instance();
  if (!t)
    return;
  movie::TDrawing& d = t->Drawing();
  const float x = float(call.p[0] * kTwips), y = float(call.p[1] * kTwips);
  switch (call.op) {
    case TDrawOp::Clear: d.Clear(); break;
    case TDrawOp::MoveTo: d.MoveTo(x, y); break;
    case TDrawOp::LineTo: d.LineTo(x, y); break;
    case TDrawOp::CurveTo: d.CurveTo(x, y, float(call.p[2] * kTwips), float(call.p[3] * kTwips)); break;
    case TDrawOp::EndFill: d.EndFill(); break;
    case TDrawOp::BeginFill: {
      movie::TPaint p;
      p.color = Colour(call.rgb, call.alpha);
      d.BeginFill(p);
      break;
    }
    case TDrawOp::BeginGradientFill: d.BeginFill(GradientPaint(call.gradient)); break;
    case TDrawOp::LineGradientStyle: d.LinePaint(GradientPaint(call.gradient)); break;
    case TDrawOp::LineStyle: {
      if (call.line.none) {
        d.LineStyle(std::nullopt);
        break;
      }
      movie::TLineStyle s;
      // Thickness in pixels, 0 a hairline; the player keeps it to 0..255.
      s.stroke.width = float(std::clamp(call.line.thickness, 0.0, 255.0) * kTwips);
      s.stroke.pixelHinting = call.line.pixelHinting;
      s.stroke.scaling = movie::TStrokeScaling(std::clamp(call.line.scaling, 0, 3));
      s.stroke.startCap = s.stroke.endCap = movie::TLineCap(std::clamp(call.line.caps, 0, 2));
      s.stroke.join = movie::TLineJoin(std::clamp(call.line.joints, 0, 2));
      s.stroke.miterLimit = float(std::clamp(call.line.miterLimit, 1.0, 255.0));
      s.paint.color = Colour(call.line.rgb, call.line.alpha);
      d.LineStyle(s);
      break;
    }
  }
  t->DrawingChanged();
}

int TMovieClipAdapter::SwfVersion() {
  TTimelineInstance* t = FButton || FField ? Holder() : Instance();
  return t ? t->Movie().Version() : -1;
}

bool TMovieClipAdapter::Bounds(IScriptClip* target, TClipRect& out) {
  if (Gone())
    return false;
  TMatrix m = ToMovie();
  if (auto* space = dynamic_cast<TMovieClipAdapter*>(target); space && space != this && !space->Gone()) {
    TMatrix inv;
    if (!space->ToMovie().Invert(&inv))
      return false;
    m = inv * m;
  } else {
    m = TMatrix{};
  }
  TRectTwips r;
  bool have = false;
  if (TDisplayObject* o = Object()) {
    TMatrix own;
    if (!o->matrix.Invert(&own))
      return false;
    have = movie::ObjectBounds(*o, m * own, r);
  } else {
    have = ListBounds(m, r);
  }
  if (!have)
    return false;
  out = {r.xmin / kTwips, r.xmax / kTwips, r.ymin / kTwips, r.ymax / kTwips};
  return true;
}

void TMovieClipAdapter::SetFilters(const std::vector<TClipFilter>& filters) {
  TDisplayObject* o = Props();
  if (!o) return;
  o->filters.clear();
  for (const TClipFilter& f : filters) o->filters.push_back({f.FType, f.FParams});
}

void TMovieClipAdapter::AttachBitmap(std::shared_ptr<const IScriptBitmap> bitmap, int depth, bool smoothing) {
  TTimelineInstance* t = Instance();
  if (!t || !bitmap || !ValidDepth(depth))
    return;
  auto shape = FBridge.ShownBitmaps().Show(std::move(bitmap), smoothing);
  if (!shape)
    return;
  const int32_t at = depth + kDynamicDepthBase;
  if (t->DisplayList().count(at))
    t->RemoveClip(at);
  TDisplayObject& o = t->DisplayList()[at];
  o.depth = at;
  o.character = std::move(shape);
  o.scripted = true;
}

}  // namespace script

namespace script {

std::vector<std::u16string> TMovieClipAdapter::StaticTextLines() {
  std::vector<std::u16string> lines;
  TTimelineInstance* t = Instance();
  if (!t)
    return lines;
  for (auto& [d, o] : t->DisplayList()) {
    if (!o.character || o.character->Kind() != movie::TCharacterKind::Text)
      continue;
    const auto& text = static_cast<const movie::TTextCharacter&>(*o.character);
    bool started = false;
    float y = 0;
    for (const movie::TGlyphRun& run : text.runs) {
      // A run on another baseline starts a line of its own.
      if (!started || run.y != y)
        lines.emplace_back();
      started = true;
      y = run.y;
      std::shared_ptr<const movie::TFontCharacter> font = run.font;
      if (!font && run.fontId)
        font = t->Movie().Dictionary().FindAs<movie::TFontCharacter>(run.fontId);
      for (const movie::TGlyphRun::TGlyph& g : run.glyphs)
        if (font && g.index < font->codes.size())
          lines.back().push_back(char16_t(font->codes[g.index]));
    }
  }
  return lines;
}

// A duplicate field starts from the definition, placed and coloured as the original and
// of its type; what scripts changed otherwise stays with the original.
IScriptClip* TMovieClipAdapter::DuplicateField(std::string_view newName, int depth) {
  TTimelineInstance* holder = Holder();
  TDisplayObject* o = Object();
  if (!holder || !o || !o->text || !ValidDepth(depth) || o->depth == depth + kDynamicDepthBase)
    return nullptr;
  auto definition = std::static_pointer_cast<const movie::TEditTextCharacter>(o->character);
  const TMatrix matrix = o->matrix;
  const movie::TColorTransform cxform = o->cxform;
  const bool editable = o->text->editable;
  const uint8_t version = o->text->swfVersion;
  holder->CreateTextField(std::string(newName), depth + kDynamicDepthBase, TRectTwips{});
  auto it = holder->DisplayList().find(depth + kDynamicDepthBase);
  if (it == holder->DisplayList().end() || !it->second.text)
    return nullptr;
  TDisplayObject& copy = it->second;
  movie::TPlayContext& context = FBridge.Engine().Context();
  copy.character = definition;
  copy.text = std::make_unique<movie::TTextField>(definition, context.fonts.For(holder->Movie()), version);
  copy.text->id = context.NewId();
  copy.text->editable = editable;
  copy.matrix = matrix;
  copy.cxform = cxform;
  copy.transformedByScript = true;
  return &FBridge.TextFor(*holder, copy);
}

IScriptClip* TMovieClipAdapter::CreateTextField(std::string_view name, int depth, double x, double y, double w,
                                               double h) {
  TTimelineInstance* t = Instance();
  if (!t || !ValidDepth(depth))
    return nullptr;
  auto twips = [](double v) { return int32_t(std::trunc(v * kTwips)); };
  // The field's definition has no size of its own (a duplicate starts empty); its box
  // starts at its origin, and x and y place the field, as _x and _y read them.
  t->CreateTextField(std::string(name), depth + kDynamicDepthBase, TRectTwips{});
  auto it = t->DisplayList().find(depth + kDynamicDepthBase);
  if (it == t->DisplayList().end() || !it->second.text)
    return nullptr;
  // A negative size reaches left of (or above) the given point.
  const int32_t tw = twips(w), th = twips(h);
  it->second.text->SetSize(float(std::abs(tw)), float(std::abs(th)));
  it->second.matrix.tx = float(twips(x) + std::min(0, tw));
  it->second.matrix.ty = float(twips(y) + std::min(0, th));
  return &FBridge.TextFor(*t, it->second);
}

}  // namespace script
