// TextSnapshot: the static text of a clip as MovieClip.getTextSnapshot saw it, counted,
// read and searched by character index.
#include "script/Vm.h"

#include <algorithm>
#include <cmath>

namespace script {

namespace {

// The lines live in an array where a wrapper keeps its primitive.
TArray* Lines(TCallInfo& c) {
  // Null means that `this` is not a plain object or holds no array, and the methods below answer
  // undefined in that case. The class test on the array has to come before the static_cast, which
  // checks nothing itself.
  TObject* o = c.ThisObject();
  TObject* a = o && o->FClass == TObjClass::Object ? o->FPrimitive.AsObject() : nullptr;
  return a && a->FClass == TObjClass::Array ? static_cast<TArray*>(a) : nullptr;
}

// The characters, and where each line after the first begins.
std::u16string Flat(TArray* lines, std::vector<size_t>* breaks) {
  // Lines are joined with no separator, so "ab" and "cd" give "abcd" with breaks {2}. A leading
  // empty line records no break, because nothing has been gathered yet. Elements that are not
  // strings are skipped, as FStr is read without a further check.
  std::u16string all;
  for (const TValue& v : lines->FElems) {
    if (!v.IsString()) continue;
    if (breaks && !all.empty()) breaks->push_back(all.size());
    all += v.FStr->Text();
  }
  return all;
}

// A NaN argument counts as 0 and is not handed to ToInt32.
int IntArg(TCallInfo& c, int i) {
  double d = c.FVm.ToNum(c.Arg(i), c.FVersion);
  return std::isnan(d) ? 0 : ToInt32(d);
}

TValue GetCount(TCallInfo& c) {
  TArray* lines = Lines(c);
  return lines ? TValue(static_cast<double>(Flat(lines, nullptr).size())) : TValue();
}

// getText(start, end[, includeLineEndings]): at least one character from start, which
// is kept inside the text.
TValue GetText(TCallInfo& c) {
  TArray* lines = Lines(c);
  if (!lines || c.FArgc < 2 || c.FArgc > 3) return TValue();
  std::vector<size_t> breaks;
  const std::u16string all = Flat(lines, &breaks);
  // This must return before the clamp below: with a count of 0 the range would run from 0 to -1,
  // which std::clamp does not allow.
  if (all.empty()) return TValue(c.FVm.Str(""));
  const int count = static_cast<int>(all.size());
  const int start = std::clamp(IntArg(c, 0), 0, count - 1);
  // As start is at most count - 1, end stays within the text. With five characters, getText(3, 1)
  // reads from 3 to 4, and getText(9, 20) reads from 4 to 5.
  const int end = std::max(start + 1, std::min(IntArg(c, 1), count));
  const bool endings = c.FArgc == 3 && c.FVm.ToBool(c.Arg(2), c.FVersion);
  std::u16string out;
  for (int i = start; i < end; ++i) {
    // A break at start itself adds no newline. For "ab" and "cd", getText(0, 4, true) gives "ab",
    // a newline and "cd", while getText(2, 4, true) gives just "cd". The newlines take up no
    // index.
    if (endings && i > start && std::find(breaks.begin(), breaks.end(), size_t(i)) != breaks.end()) out += u'\n';
    out += all[size_t(i)];
  }
  return TValue(c.FVm.NewStr(std::move(out)));
}

// Folds A to Z alone, one unit for one, so an index found in the lowered text is also right for
// the original.
char16_t Lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch; }

// findText(start, text, caseSensitive): the index of the first match at or after start.
TValue FindText(TCallInfo& c) {
  TArray* lines = Lines(c);
  if (!lines || c.FArgc != 3) return TValue();
  const std::u16string all = Flat(lines, nullptr);
  const int start = IntArg(c, 0);
  std::u16string needle(c.FVm.ToStr(c.Arg(1), c.FVersion)->Text());
  const bool exact = c.FVm.ToBool(c.Arg(2), c.FVersion);
  // Unlike getText, a start outside the text is not clamped but finds nothing. An empty needle is
  // turned away too, since find would match it right at start.
  if (start < 0 || needle.empty() || size_t(start) >= all.size()) return TValue(-1);
  std::u16string hay = all;
  if (!exact) {
    for (auto& ch : hay) ch = Lower(ch);
    for (auto& ch : needle) ch = Lower(ch);
  }
  const size_t at = hay.find(needle, size_t(start));
  return TValue(at == std::u16string::npos ? -1.0 : static_cast<double>(at));
}

TValue Nothing(TCallInfo&) { return TValue(); }

// No selection is stored, so a valid snapshot answers false here and an empty string from
// getSelectedText.
TValue GetSelected(TCallInfo& c) { return Lines(c) ? TValue(false) : TValue(); }

TValue GetSelectedText(TCallInfo& c) { return Lines(c) ? TValue(c.FVm.Str("")) : TValue(); }

TValue HitTestTextNearPos(TCallInfo& c) { return Lines(c) ? TValue(-1) : TValue(); }

// The strings are stored in the object with no link back to the clip, so the snapshot does not
// follow later changes to the clip's text.
void Capture(TVm& vm, TObject* o, IScriptClip* clip) {
  TArray* lines = vm.NewArray();
  for (std::u16string& line : clip->StaticTextLines()) lines->FElems.push_back(TValue(vm.NewStr(std::move(line))));
  o->FPrimitive = TValue(static_cast<TObject*>(lines));
}

// new TextSnapshot(clip) takes the clip's text as getTextSnapshot does.
TValue SnapshotCtor(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.Arg(0));
  // When a condition fails, the object is left as it was, without a line array from here. The
  // class test matches the one in Lines(), which would not read the primitive of another kind of
  // object.
  if (TObject* o = c.ThisObject(); o && clip && !clip->Text() && o->FClass == TObjClass::Object) Capture(c.FVm, o, clip);
  return TValue();
}

TValue GetTextSnapshot(TCallInfo& c) {
  TVm& vm = c.FVm;
  IScriptClip* clip = vm.ClipOf(c.FThis);
  if (!clip || clip->Text()) return TValue();
  // The class is looked up at the time of the call, so a prototype replaced by script is honoured.
  // The constructor itself is not run; Capture fills the object directly. Without a usable
  // prototype the object falls back to the plain Object one.
  TValue ctor = vm.GetMember(TValue(vm.FGlobal), vm.Str("TextSnapshot"), 8);
  TValue proto = ctor.IsObject() ? vm.GetMember(ctor, vm.A.prototype, 8) : TValue();
  TObject* o = vm.NewObject(proto.IsObject() ? proto.FObj : vm.FObjectProto);
  Capture(vm, o, clip);
  return TValue(o);
}

}  // namespace

void InstallTextSnapshotBuiltins(TVm& vm) {
  TObject* p = vm.NewObject();
  MakeClass(vm, "TextSnapshot", SnapshotCtor, p);
  // Enumerable, as the player lists them.
  vm.DefineNative(p, "getCount", GetCount, 0, 0);
  vm.DefineNative(p, "setSelected", Nothing, 0, 0);
  vm.DefineNative(p, "getSelected", GetSelected, 0, 0);
  vm.DefineNative(p, "getText", GetText, 0, 0);
  vm.DefineNative(p, "getSelectedText", GetSelectedText, 0, 0);
  vm.DefineNative(p, "hitTestTextNearPos", HitTestTextNearPos, 0, 0);
  vm.DefineNative(p, "findText", FindText, 0, 0);
  vm.DefineNative(p, "setSelectColor", Nothing, 0, 0);
  vm.DefineNative(p, "getTextRunInfo", Nothing, 0, 0);
  vm.DefineNative(vm.FClipProto, "getTextSnapshot", GetTextSnapshot);
}

}  // namespace script
