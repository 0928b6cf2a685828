// The heap: every string and object cell, the atom table of interned strings and the
// mark-and-sweep collector. Marking uses an explicit work list, so long chains of
// objects never deepen the C++ stack. Atoms are weak: an atom nothing reaches is
// dropped from the table when it is swept.
#pragma once

#include "script/Object.h"
#include "script/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace script {

struct TCodeRegistry;

class TMarker {
public:
  void Mark(TCell* c) {
    if (c && !c->FMarked) {
      c->FMarked = true;
      if (c->FKind == TCellKind::Object) FWork.push_back(static_cast<TObject*>(c));
      else MarkStr(static_cast<TStr*>(c));
    }
  }
  void Mark(const TValue& v) {
    if (v.FType == TType::String) Mark(v.FStr);
    else if (v.FType == TType::Object) Mark(v.FObj);
  }
  void Drain() {
    while (!FWork.empty()) {
      TObject* o = FWork.back();
      FWork.pop_back();
      o->Trace(*this);
    }
  }

private:
  void MarkStr(TStr* s) {
    if (s->FAtom && s->FAtom != s) Mark(s->FAtom);
    if (s->FFolded && s->FFolded != s) Mark(s->FFolded);
  }
  std::vector<TObject*> FWork;
};

class THeap {
public:
  THeap();
  ~THeap();
  THeap(const THeap&) = delete;
  THeap& operator=(const THeap&) = delete;

  template <class T, class... A>
  T* New(A&&... args) {
    auto cell = std::make_unique<T>(std::forward<A>(args)...);
    T* p = cell.release();
    Link(p);
    return p;
  }
  TStr* NewString(std::u16string text) { return New<TStr>(std::move(text)); }
  // The atom of a text; atoms carry their folded atom and index/path facts.
  TStr* Intern(std::u16string_view text);
  TStr* Intern(TStr* s) { return s->FAtom ? s->FAtom : (s->FAtom = Intern(std::u16string_view(s->Text()))); }
  TStr* InternAscii(std::string_view text);

  // Roots outside the heap are reported by this callback at each collection.
  std::function<void(TMarker&)> FRootTracer;
  void Collect();
  // Counted allocations since the last collection call this.
  bool WantsCollect() const { return FCollectDue; }
  // Zeroed when a collection falls due, so the action loop needs one test, not two.
  uint64_t* FDueHook = nullptr;

  // Decoded action blocks alive on this heap; their strings are roots.
  std::shared_ptr<TCodeRegistry> FCodeRegistry;

  size_t LiveCells() const { return FLive; }
  size_t Collections() const { return FCollections; }

private:
  void Link(TCell* c) {
    c->FNextCell = FCells;
    FCells = c;
    ++FLive;
    if (++FSinceCollect >= FThreshold) [[unlikely]] {
      FCollectDue = true;
      if (FDueHook) *FDueHook = 0;
    }
  }
  TCell* FCells = nullptr;
  size_t FLive = 0;
  size_t FSinceCollect = 0;
  size_t FThreshold = 20000;
  size_t FCollections = 0;
  bool FCollectDue = false;  // checked before every action: one flag, not two counters
  std::unordered_map<std::u16string_view, TStr*> FAtoms;
};

}  // namespace script
