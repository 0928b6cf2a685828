// PrintJob (SWF 7): the object a movie prints through. This player has no printer to
// offer, so start() answers false and the page sizes stay 0 as before a job started.
#include "script/Vm.h"

namespace script {

namespace {

TValue PrintJobCtor(TCallInfo&) { return TValue(); }
TValue Refused(TCallInfo&) { return TValue(false); }
TValue Nothing(TCallInfo&) { return TValue(); }
TValue Zero(TCallInfo&) { return TValue(0); }

}  // namespace

void InstallPrintJobBuiltins(TVm& vm) {
  TObject* p = vm.NewObject();
  MakeClass(vm, "PrintJob", PrintJobCtor, p);
  const uint16_t methods = pfDontEnum | pfDontDelete | pfOnlySwf7Up;
  vm.DefineNative(p, "start", Refused, 0, methods);
  vm.DefineNative(p, "addPage", Refused, 0, methods);
  vm.DefineNative(p, "send", Nothing, 0, methods);
  // Read-only getters, enumerated newest first: orientation comes out first.
  for (const char* name : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"})
    p->AddProp(vm.Str(name), TValue(), pfDontDelete).FGetter = vm.NewNative(Zero);
}

}  // namespace script
