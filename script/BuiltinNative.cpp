// ASnative(category, index): the player's built-in functions by number. Only the
// global functions of category 100 are numbered here.
#include "script/Vm.h"

#include <iterator>

namespace script {

namespace {

// Index -> name of the global function, category 100.
const char* const kGlobalNatives[] = {"escape", "unescape", "parseInt", "parseFloat", "trace"};

TValue ASnative(TCallInfo& c) {
  TVm& vm = c.FVm;
  if (c.FArgc != 2) return TValue();
  const int32_t category = ToInt32(vm.ToNum(c.Arg(0), c.FVersion));
  const int32_t index = ToInt32(vm.ToNum(c.Arg(1), c.FVersion));
  if (category != 100 || index < 0 || index >= static_cast<int32_t>(std::size(kGlobalNatives))) return TValue();
  // The functions as installed, whatever the movie later assigned to their names.
  TProp* table = c.FCallee->FindOwn(vm.Str("__natives__"), false);
  TObject* t = table ? table->FValue.AsObject() : nullptr;
  TProp* p = t ? t->FindOwn(vm.Str(kGlobalNatives[index]), false) : nullptr;
  return p ? p->FValue : TValue();
}

}  // namespace

void InstallNativeTable(TVm& vm) {
  TFunction* f = vm.NewNative(ASnative);
  TObject* table = vm.FHeap.New<TObject>(TObjClass::Object, nullptr);
  for (const char* name : kGlobalNatives)
    if (TProp* p = vm.FGlobal->FindOwn(vm.Str(name), false)) table->AddProp(vm.Str(name), p->FValue, pfDontEnum);
  f->AddProp(vm.Str("__natives__"), TValue(table), pfDontEnum | pfDontDelete | pfReadOnly);
  vm.DefineValue(vm.FGlobal, "ASnative", TValue(f));
}

}  // namespace script
