#include "script/Object.h"

#include "script/Actions.h"
#include "script/Heap.h"

namespace script {

bool PropVisibleSlow(uint16_t flags, int version) {
  if ((flags & pfOnlySwf6Up) && version < 6) return false;
  if ((flags & pfIgnoreSwf6) && version == 6) return false;
  if ((flags & pfOnlySwf7Up) && version < 7) return false;
  if ((flags & pfOnlySwf8Up) && version < 8) return false;
  if ((flags & pfOnlySwf9Up) && version < 9) return false;
  if ((flags & pfOnlySwf10Up) && version < 10) return false;
  return true;
}

// Small tables are scanned; an index by folded atom is built past this size.
static constexpr size_t kIndexFrom = 12;

void TObject::BuildIndex() {
  FIndex = std::make_unique<std::unordered_map<TStr*, uint32_t>>();
  FIndex->reserve(FProps.size() * 2);
  for (uint32_t i = 0; i < FProps.size(); ++i) FIndex->emplace(FProps[i].FName->FFolded, i);
}

TProp* TObject::FindIndexed(TStr* atom, bool caseInsensitive) {
  auto it = FIndex->find(atom->FFolded);
  if (it == FIndex->end()) return nullptr;
  TProp* p = &FProps[it->second];
  if (caseInsensitive || p->FName == atom) return p;
  // Case-sensitive and the first of that folded name differs: scan.
  for (auto& q : FProps)
    if (q.FName == atom) return &q;
  return nullptr;
}

TProp& TObject::AddProp(TStr* atom, const TValue& value, uint16_t flags) {
  FProps.push_back(TProp{atom, value, nullptr, nullptr, flags});
  if (FIndex) FIndex->emplace(atom->FFolded, static_cast<uint32_t>(FProps.size() - 1));
  else if (FProps.size() > kIndexFrom) BuildIndex();
  return FProps.back();
}

bool TObject::RemoveOwn(TStr* atom, bool caseInsensitive) {
  TProp* p = FindOwn(atom, caseInsensitive);
  if (!p) return false;
  FProps.erase(FProps.begin() + (p - FProps.data()));
  if (FIndex) BuildIndex();
  return true;
}

void TObject::ReplaceProps(std::vector<TProp> props) {
  FProps = std::move(props);
  FIndex.reset();
  if (FProps.size() > kIndexFrom) BuildIndex();
}

TObject::TWatch* TObject::FindWatch(TStr* atom, bool caseInsensitive) {
  if (!FWatches) return nullptr;
  for (auto& w : *FWatches)
    if (w.FName == atom || (caseInsensitive && w.FName->FFolded == atom->FFolded)) return &w;
  return nullptr;
}

void TObject::Trace(TMarker& m) {
  m.Mark(FProto);
  m.Mark(FPrimitive);
  for (auto& p : FProps) {
    m.Mark(p.FName);
    m.Mark(p.FValue);
    m.Mark(p.FGetter);
    m.Mark(p.FSetter);
  }
  if (FWatches)
    for (auto& w : *FWatches) {
      m.Mark(w.FName);
      m.Mark(w.FCallback);
      m.Mark(w.FUserData);
    }
}

void TFunction::Trace(TMarker& m) {
  TObject::Trace(m);
  m.Mark(FName);
  for (auto& p : FParams) m.Mark(p.FName);
  for (auto* o : FScope) m.Mark(o);
  m.Mark(FTarget);
}

void TArray::Trace(TMarker& m) {
  TObject::Trace(m);
  for (auto& v : FElems) m.Mark(v);
}

void TSuperObject::Trace(TMarker& m) {
  TObject::Trace(m);
  m.Mark(FThis);
  m.Mark(FBase);
}

}  // namespace script
