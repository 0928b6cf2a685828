// The element rules of arrays, dense or sparse (see TArray): the length rule of an
// assignment, truncation, and element access by index for the built-ins.
#pragma once

#include "script/Vm.h"

#include <cstdint>
#include <vector>

namespace script {

// The index a name spells for the length rule: an optional '-' and decimal digits,
// wrapped to 32 bits the way the player reads them ("4294967296" is 0).
bool ArrayIndexName(TStr* name, int32_t& index);
inline int32_t ArrayLength(const TArray* a) {
  return a->FSparse ? a->FLength : static_cast<int32_t>(a->FElems.size());
}
bool HasEnumerableProps(const TObject* o);
// Elements become properties named by their index, in the order they were added.
void MakeSparse(TVm& vm, TArray* a);
// A new length: elements from it up to the old length go, unless they may not be deleted.
void SetArrayLength(TVm& vm, TArray* a, int32_t n);
// An assignment to an index at or past the length makes the length index + 1 (wrapping).
void GrowForIndex(TVm& vm, TArray* a, int32_t index);
// Stores element i while the array stays dense; false when the store needs the sparse form.
bool StoreDense(TVm& vm, TArray* a, size_t i, const TValue& v);
// Removes element i of a dense array; false when it was absent.
bool DeleteDense(TArray* a, size_t i);
TStr* IndexAtom(TVm& vm, int64_t i);

// Element access by index, dense or sparse, as the built-in methods do it.
TValue GetElement(TVm& vm, TArray* a, int64_t i, int version);
void SetElement(TVm& vm, TArray* a, int64_t i, const TValue& v, int version);
bool DeleteElement(TVm& vm, TArray* a, int64_t i, int version);
// Elements 0 .. length-1 as values (holes stay holes in a dense array).
std::vector<TValue> ArrayValues(TVm& vm, TArray* a, int version);
// Replaces every element and the length with `values`.
void ReplaceElements(TVm& vm, TArray* a, std::vector<TValue> values, int version);

}  // namespace script
