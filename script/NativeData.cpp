#include "script/NativeData.h"

namespace script {

namespace {
// A name no movie spells: the slot stays out of scripts' way.
TStr* SlotName(TVm& vm) { return vm.Str("\x01native"); }
}  // namespace

TObject* NativeSlot(TVm& vm, TObject* owner) {
  TProp* p = owner->FindOwn(SlotName(vm), false);
  return p ? p->FValue.AsObject() : nullptr;
}

void AttachNativeData(TVm& vm, TObject* owner, TObject* data) {
  if (TProp* p = owner->FindOwn(SlotName(vm), false)) {
    p->FValue = TValue(data);
    return;
  }
  owner->AddProp(SlotName(vm), TValue(data), pfDontEnum | pfDontDelete | pfReadOnly);
}

}  // namespace script
