// The native state of a built-in class's instance (a bitmap's pixels, a filter's fields).
// It hangs off the script object in a hidden, non-enumerable slot, so an object made by
// a script subclass gets it through super() just as one made by `new` does.
#pragma once

#include "script/Vm.h"

namespace script {

// The state cell of obj (obj itself when it is one), or null.
template <class T>
T* NativeDataOf(TVm& vm, const TValue& v);
TObject* NativeSlot(TVm& vm, TObject* owner);
void AttachNativeData(TVm& vm, TObject* owner, TObject* data);

template <class T>
T* NativeDataOf(TVm& vm, const TValue& v) {
  TObject* o = v.AsObject();
  if (!o) return nullptr;
  if (auto* t = dynamic_cast<T*>(o)) return t;
  return dynamic_cast<T*>(NativeSlot(vm, o));
}

}  // namespace script
