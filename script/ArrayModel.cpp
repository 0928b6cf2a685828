#include "script/ArrayModel.h"

#include <algorithm>

namespace script {

bool ArrayIndexName(TStr* name, int32_t& index) {
  if (name->FIndex >= 0) {
    index = name->FIndex;
    return true;
  }
  std::u16string_view t = name->Text();
  size_t i = 0;
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i >= t.size()) return false;
  uint32_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10u + static_cast<uint32_t>(t[i] - '0');
  }
  index = static_cast<int32_t>(negative ? 0u - v : v);
  return true;
}

bool HasEnumerableProps(const TObject* o) {
  for (const auto& p : o->FProps)
    if (!(p.FFlags & pfDontEnum)) return true;
  return false;
}

TStr* IndexAtom(TVm& vm, int64_t i) { return vm.FHeap.Intern(vm.NumStr(static_cast<double>(i))); }

void MakeSparse(TVm& vm, TArray* a) {
  if (a->FSparse) return;
  std::vector<TProp> props;
  props.reserve(a->FElems.size() + a->FProps.size());
  vm.Charge(a->FElems.size() / 4);
  for (size_t i = 0; i < a->FElems.size(); ++i)
    if (!IsArrayHole(a->FElems[i])) props.push_back(TProp{IndexAtom(vm, static_cast<int64_t>(i)), a->FElems[i]});
  // Named properties were all added after the elements while the array was dense.
  for (auto& p : a->FProps) props.push_back(p);
  a->FLength = static_cast<int32_t>(a->FElems.size());
  a->FElems.clear();
  a->FElems.shrink_to_fit();
  a->FFilled = 0;
  a->FSparse = true;
  a->ReplaceProps(std::move(props));
}

// Arrays filled by other built-ins start with FFilled at 0: it is worked out again from
// the end whenever a hole appears, so it is exact whenever a hole could be filled.
static void TrimFilled(TArray* a) {
  a->FFilled = static_cast<uint32_t>(a->FElems.size());
  while (a->FFilled > 0 && IsArrayHole(a->FElems[a->FFilled - 1])) --a->FFilled;
}

void SetArrayLength(TVm& vm, TArray* a, int32_t n) {
  if (!a->FSparse) {
    if (n >= 0 && static_cast<size_t>(n) <= TVm::kMaxArrayLength) {
      size_t old = a->FElems.size();
      if (static_cast<size_t>(n) < old) {
        a->FElems.resize(static_cast<size_t>(n));
        TrimFilled(a);
      } else if (static_cast<size_t>(n) > old) {
        TrimFilled(a);
        vm.Charge((static_cast<size_t>(n) - old) / 16);
        a->FElems.resize(static_cast<size_t>(n), ArrayHole());
      }
      return;
    }
    MakeSparse(vm, a);
  }
  const int32_t old = a->FLength;
  a->FLength = n;
  if (n >= old) return;
  const int32_t from = std::max<int32_t>(n, 0);
  bool any = false;
  for (auto& p : a->FProps)
    if (p.FName->FIndex >= from && p.FName->FIndex < old && !(p.FFlags & pfDontDelete)) any = true;
  if (!any) return;
  vm.Charge(a->FProps.size() / 4);
  std::vector<TProp> kept;
  kept.reserve(a->FProps.size());
  for (auto& p : a->FProps)
    if (!(p.FName->FIndex >= from && p.FName->FIndex < old && !(p.FFlags & pfDontDelete))) kept.push_back(p);
  a->ReplaceProps(std::move(kept));
}

void GrowForIndex(TVm& vm, TArray* a, int32_t index) {
  if (index >= ArrayLength(a)) SetArrayLength(vm, a, static_cast<int32_t>(static_cast<uint32_t>(index) + 1u));
}

bool StoreDense(TVm& vm, TArray* a, size_t i, const TValue& v) {
  if (a->FSparse || a->FWatches) return false;
  const TValue value = IsArrayHole(v) ? TValue() : v;
  const size_t size = a->FElems.size();
  if (i < size) {
    TValue& e = a->FElems[i];
    if (!IsArrayHole(e)) {
      e = value;
      return true;
    }
    // Filling a hole below a present element would add out of order.
    if (i < a->FFilled || HasEnumerableProps(a)) return false;
    e = value;
    a->FFilled = static_cast<uint32_t>(i + 1);
    return true;
  }
  if (i >= TVm::kMaxArrayLength || HasEnumerableProps(a)) return false;
  if (i > size) {
    vm.Charge((i - size) / 16);
    a->FElems.resize(i, ArrayHole());
  }
  a->FElems.push_back(value);
  a->FFilled = static_cast<uint32_t>(i + 1);
  return true;
}

bool DeleteDense(TArray* a, size_t i) {
  if (i >= a->FElems.size() || IsArrayHole(a->FElems[i])) return false;
  a->FElems[i] = ArrayHole();
  TrimFilled(a);
  return true;
}

TValue GetElement(TVm& vm, TArray* a, int64_t i, int version) {
  if (!a->FSparse && i >= 0 && static_cast<size_t>(i) < a->FElems.size() && !IsArrayHole(a->FElems[static_cast<size_t>(i)]))
    return a->FElems[static_cast<size_t>(i)];
  TValue out;
  vm.TryGet(a, IndexAtom(vm, i), version, out);
  return out;
}

void SetElement(TVm& vm, TArray* a, int64_t i, const TValue& v, int version) {
  if (i >= 0 && StoreDense(vm, a, static_cast<size_t>(i), v)) return;
  vm.SetMember(a, IndexAtom(vm, i), v, version);
}

bool DeleteElement(TVm& vm, TArray* a, int64_t i, int version) {
  if (!a->FSparse && i >= 0) return DeleteDense(a, static_cast<size_t>(i));
  return vm.DeleteMember(a, IndexAtom(vm, i), version);
}

std::vector<TValue> ArrayValues(TVm& vm, TArray* a, int version) {
  if (!a->FSparse) return a->FElems;
  std::vector<TValue> out;
  const int32_t n = std::max<int32_t>(a->FLength, 0);
  for (int32_t i = 0; i < n; ++i) {
    vm.Charge(1);
    TValue v;
    out.push_back(vm.TryGet(a, IndexAtom(vm, i), version, v) ? v : ArrayHole());
  }
  return out;
}

void ReplaceElements(TVm& vm, TArray* a, std::vector<TValue> values, int version) {
  if (values.size() > TVm::kMaxArrayLength) vm.Abort("an array grew past the interpreter's limit");
  if (!a->FSparse) {
    a->FElems = std::move(values);
    a->FFilled = static_cast<uint32_t>(a->FElems.size());
    TrimFilled(a);
    return;
  }
  const int32_t old = std::max<int32_t>(a->FLength, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    vm.Charge(1);
    if (IsArrayHole(values[i])) DeleteElement(vm, a, static_cast<int64_t>(i), version);
    else SetElement(vm, a, static_cast<int64_t>(i), values[i], version);
  }
  for (int64_t i = static_cast<int64_t>(values.size()); i < old; ++i) {
    vm.Charge(1);
    DeleteElement(vm, a, i, version);
  }
  SetArrayLength(vm, a, static_cast<int32_t>(values.size()));
}

}  // namespace script
