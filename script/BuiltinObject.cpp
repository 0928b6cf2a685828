// Object, Function, Error and AsBroadcaster.
#include "script/ArrayModel.h"
#include "script/Vm.h"

#include <cmath>

namespace script {

namespace {

// Supplies Object, Function, Error, ASSetPropFlags and AsBroadcaster, and MakeClass, which
// publishes a native class. Names given by scripts are interned, so that they can be compared by
// pointer. Functions that need array elements to be ordinary properties make the array sparse
// before they look anything up. Broadcasters keep their listeners in a script-visible array that
// is fetched anew on each call, since a script can replace it. InstallObjectBuiltins expects the
// Object and Function prototypes to exist and creates the Error prototype itself.
TStr* NameArg(TCallInfo& c, int i) { return c.FVm.FHeap.Intern(c.FVm.ToStr(c.Arg(i), c.FVersion)); }

// An object comes back as itself, not as a copy, and a primitive is wrapped; only null, undefined
// or no argument reach the last two cases.
TValue ObjectCtor(TCallInfo& c) {
  TValue v = c.Arg(0);
  if (v.IsObject()) return v;
  if (!v.IsNullish()) return TValue(c.FVm.ToObject(v));
  if (c.FConstruct) return c.FThis;
  // Called as a function with nothing to convert, Object answers a bare object.
  return TValue(c.FVm.FHeap.New<TObject>(TObjClass::Object, nullptr));
}

TValue ObjectToString(TCallInfo& c) {
  TObject* o = c.ThisObject();
  if (o && o->FClass == TObjClass::Function) return TValue(c.FVm.Str("[type Function]"));
  return TValue(c.FVm.A.objectObject);
}

TValue ObjectValueOf(TCallInfo& c) {
  TObject* o = c.ThisObject();
  // Wrappers answer the value they hold. A Date is left out by class, so it answers itself here
  // even when its primitive is set.
  if (o && !o->FPrimitive.IsUndefined() && o->FClass != TObjClass::Date) return o->FPrimitive;
  return c.FThis;
}

TValue HasOwnProperty(TCallInfo& c) {
  TObject* o = c.ThisObject();
  if (!o || c.FArgc < 1) return TValue(false);
  TStr* n = NameArg(c, 0);
  if (n->Empty()) return TValue(false);
  // The prototype link counts as an own property of whatever has one.
  if (n == c.FVm.A.proto || (c.FVersion <= 6 && n->FFolded == c.FVm.A.proto)) return TValue(o->FProto != nullptr);
  return TValue(c.FVm.HasOwn(o, n, c.FVersion));
}

TValue IsPrototypeOf(TCallInfo& c) {
  TObject* o = c.ThisObject();
  TObject* v = c.Arg(0).AsObject();
  if (!o || !v) return TValue(false);
  // The limit ends the walk on a chain that loops back on itself; a match more than 256 links up
  // reads as false. The walk starts at the prototype, so an object does not count as its own.
  int guard = 0;
  for (TObject* p = v->FProto; p && guard < 256; p = p->FProto, ++guard)
    if (p == o) return TValue(true);
  return TValue(false);
}

TValue PropertyIsEnumerable(TCallInfo& c) {
  TObject* o = c.ThisObject();
  if (!o) return TValue(false);
  TStr* n = NameArg(c, 0);
  // Elements of a dense array live in FElems, where FindOwn would not find them. For an array of
  // 1, a hole and 3, index 2 answers true, while the hole at 1 and index 3 past the end answer
  // false.
  if (o->FClass == TObjClass::Array && n->FIndex >= 0 && !static_cast<TArray*>(o)->FSparse) {
    auto& e = static_cast<TArray*>(o)->FElems;
    return TValue(static_cast<size_t>(n->FIndex) < e.size() && !IsArrayHole(e[static_cast<size_t>(n->FIndex)]));
  }
  // Up to version 6 names ignore case, which is what the second argument asks for.
  TProp* p = o->FindOwn(n, c.FVersion <= 6);
  return TValue(p && !(p->FFlags & pfDontEnum));
}

// All the checks come before the first change to the object, so a refused call adds no property.
TValue AddProperty(TCallInfo& c) {
  TObject* o = c.ThisObject();
  TObject* getter = c.Arg(1).AsObject();
  TValue setterV = c.Arg(2);
  if (!o || !getter || getter->FClass != TObjClass::Function) return TValue(false);
  TStr* n = NameArg(c, 0);
  if (n->Empty()) return TValue(false);
  TObject* setter = setterV.AsObject();
  if (setter && setter->FClass != TObjClass::Function) return TValue(false);
  // AsObject gives null for a number or string as well as for null, so the value itself is looked
  // at again: a missing setter is fine, 5 is refused.
  if (!setter && !setterV.IsNullish()) return TValue(false);
  int32_t index;
  // A dense element has no place for a getter. This has to come before FindOwn, so that an
  // existing element is found as a property and keeps its value.
  if (o->FClass == TObjClass::Array && ArrayIndexName(n, index)) MakeSparse(c.FVm, static_cast<TArray*>(o));
  TProp* p = o->FindOwn(n, c.FVersion <= 6);
  // A property that becomes virtual keeps its stored value: a watcher sees it as the old one.
  if (!p) p = &o->AddProp(n, TValue());
  // Both are overwritten, so adding the property again without a setter takes the old setter away.
  p->FGetter = getter;
  p->FSetter = setter;
  return TValue(true);
}

TValue Watch(TCallInfo& c) {
  TObject* o = c.ThisObject();
  TObject* cb = c.Arg(1).AsObject();
  if (!o || !cb || cb->FClass != TObjClass::Function) return TValue(false);
  TStr* n = NameArg(c, 0);
  // A watched array element is an ordinary property: the watcher sees every store.
  if (o->FClass == TObjClass::Array) MakeSparse(c.FVm, static_cast<TArray*>(o));
  // A name has one watcher: watching it again replaces callback and user data in place. Up to
  // version 6 Foo and foo are the same name.
  if (auto* w = o->FindWatch(n, c.FVersion <= 6)) {
    w->FCallback = cb;
    w->FUserData = c.Arg(2);
  } else {
    // The list is made by the first watch, so a null FWatches means the object has never been
    // watched; Unwatch relies on that.
    if (!o->FWatches) o->FWatches = std::make_unique<std::vector<TObject::TWatch>>();
    o->FWatches->push_back({n, cb, c.Arg(2)});
  }
  return TValue(true);
}

// Removes the first match and answers whether there was one. An array that Watch made sparse is
// not turned back.
TValue Unwatch(TCallInfo& c) {
  TObject* o = c.ThisObject();
  if (!o || !o->FWatches) return TValue(false);
  TStr* n = NameArg(c, 0);
  auto& ws = *o->FWatches;
  for (size_t i = 0; i < ws.size(); ++i)
    if (ws[i].FName == n || (c.FVersion <= 6 && ws[i].FName->FFolded == n->FFolded)) {
      // The function must return right after this, as erase moves the later entries down and i no
      // longer fits them.
      ws.erase(ws.begin() + static_cast<long>(i));
      return TValue(true);
    }
  return TValue(false);
}

TValue RegisterClass(TCallInfo& c) {
  // Linkage names to classes for attachMovie; kept on _global's hidden table. A class is
  // a function; null takes the name's class away.
  TVm& vm = c.FVm;
  if (c.FArgc < 2) return TValue(false);
  TObject* cls = c.Arg(1).AsObject();
  // Without an object, the argument must be null or undefined; AsObject alone would not tell null
  // from 5.
  if (cls ? cls->FClass != TObjClass::Function : !c.Arg(1).IsNullish()) return TValue(false);
  TStr* key = vm.Str("__registeredClasses__");
  TValue table;
  // The fixed version 7 keeps the table the same for callers of all versions and its names
  // case-sensitive, so Ball and ball are two entries.
  if (!vm.TryGet(vm.FGlobal, key, 7, table) || !table.IsObject()) {
    table = TValue(vm.NewObject());
    vm.FGlobal->AddProp(key, table, pfDontEnum);
  }
  // Null is stored like a class and the entry stays, so a reader must take a nullish value to mean
  // no class.
  vm.SetMember(table.FObj, NameArg(c, 0), c.Arg(1), 7);
  return TValue(true);
}

// Function(x) answers x; Function() a bare object that inherits nothing.
TValue FunctionCtor(TCallInfo& c) {
  return c.FArgc > 0 ? c.Arg(0) : TValue(c.FVm.FHeap.New<TObject>(TObjClass::Object, nullptr));
}

// This is the function to run and the first argument becomes its this. For f.call(o, 1, 2) FArgc
// is 3, and f gets the same argument array from its second element on, with a count of 2.
TValue FunctionCall(TCallInfo& c) {
  TValue self = c.Arg(0);
  int argc = c.FArgc > 1 ? c.FArgc - 1 : 0;
  return c.FVm.Call(c.FThis, self, c.FArgs + (c.FArgc > 1 ? 1 : 0), argc, c.FVersion);
}

// Takes a real array or any object with a length; without a list the function is called with no
// arguments.
TValue FunctionApply(TCallInfo& c) {
  TValue self = c.Arg(0);
  TObject* list = c.Arg(1).AsObject();
  std::vector<TValue> args;
  if (list) {
    if (list->FClass == TObjClass::Array) {
      auto* a = static_cast<TArray*>(list);
      args = ArrayValues(c.FVm, a, c.FVersion);
      // ArrayValues leaves holes marked. The callee must not see that mark, so each hole is read
      // again as an element.
      for (size_t i = 0; i < args.size(); ++i)
        if (IsArrayHole(args[i])) args[i] = GetElement(c.FVm, a, static_cast<int64_t>(i), c.FVersion);
    } else {
      double n = c.FVm.ToNum(c.FVm.GetMember(TValue(list), c.FVm.A.length, c.FVersion), c.FVersion);
      // The cap and the charge for each element bound the work that a made-up length can cause. A
      // NaN length makes the test false at once, so no arguments are passed.
      for (int i = 0; i < n && i < 65536; ++i, c.FVm.Charge(1))
        args.push_back(c.FVm.GetMemberKey(TValue(list), TValue(i), c.FVersion));
    }
  }
  // The collector does not see into a local vector, so the arguments are pinned while the function
  // runs.
  TPinScope pins(c.FVm);
  for (auto& a : args) pins.Pin(a);
  return c.FVm.Call(c.FThis, self, args.data(), static_cast<int>(args.size()), c.FVersion);
}

TValue ErrorCtor(TCallInfo& c) {
  TObject* e = c.FConstruct ? c.ThisObject() : c.FVm.NewObject(c.FVm.FErrorProto);
  if (!e) return TValue();
  e->FClass = TObjClass::Error;
  // Set only when given, so that new Error() goes on inheriting the prototype's message, which is
  // Error.
  if (c.FArgc > 0 && !c.Arg(0).IsUndefined()) c.FVm.SetMember(e, c.FVm.A.message, c.Arg(0), c.FVersion);
  return TValue(e);
}

TValue ErrorToString(TCallInfo& c) {
  return TValue(c.FVm.ToStr(c.FVm.GetMember(c.FThis, c.FVm.A.message, c.FVersion), c.FVersion));
}

// ASSetPropFlags(object, names, set, clear): names is a comma list, an array or null
// for every property.
TValue SetPropFlags(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* o = c.Arg(0).AsObject();
  if (!o) return TValue();
  // Cut down to 16 bits, the width of FFlags.
  uint16_t set = static_cast<uint16_t>(ToInt32(vm.ToNum(c.Arg(2), c.FVersion)));
  uint16_t clear = static_cast<uint16_t>(c.FArgc > 3 ? ToInt32(vm.ToNum(c.Arg(3), c.FVersion)) : 0);
  // Clearing comes first, so a bit in both masks ends up set: flags 3 with clear 3 and set 1 give
  // (3 & ~3) | 1 = 1.
  auto apply = [&](TProp& p) { p.FFlags = static_cast<uint16_t>((p.FFlags & ~clear) | set); };
  TValue names = c.Arg(1);
  if (o->FClass == TObjClass::Array) {
    // Flags on elements need them as properties.
    bool elements = names.IsNull() || names.IsObject();
    int32_t index;
    if (!elements) {
      std::u16string_view t = vm.ToStr(names, c.FVersion)->Text();
      size_t start = 0;
      // Runs one step past the text so that the last name, which no comma follows, is tested too.
      // For length,2 the first name is no index, the second is, and that settles it.
      for (size_t i = 0; i <= t.size() && !elements; ++i)
        if (i == t.size() || t[i] == ',') {
          elements = ArrayIndexName(vm.FHeap.Intern(t.substr(start, i - start)), index);
          start = i + 1;
        }
    }
    // Names that are no index, such as length, leave the array dense.
    if (elements) MakeSparse(vm, static_cast<TArray*>(o));
  }
  // Only null stands for every property; undefined is turned into text and looked up as a name.
  if (names.IsNull()) {
    for (auto& p : o->FProps) apply(p);
    return TValue();
  }
  std::vector<TStr*> list;
  if (TObject* a = names.AsObject(); a && a->FClass == TObjClass::Array) {
    // An entry is taken whole, so a comma inside it does not split it.
    for (auto& v : static_cast<TArray*>(a)->FElems) list.push_back(vm.FHeap.Intern(vm.ToStr(v, c.FVersion)));
  } else {
    std::u16string_view t = vm.ToStr(names, c.FVersion)->Text();
    size_t start = 0;
    // Names are not trimmed: a, b looks for a and for b with a space before it.
    for (size_t i = 0; i <= t.size(); ++i)
      if (i == t.size() || t[i] == ',') {
        list.push_back(vm.FHeap.Intern(std::u16string_view(t).substr(start, i - start)));
        start = i + 1;
      }
  }
  // Names the object does not have itself are passed over, and its prototypes are left alone.
  for (TStr* n : list)
    if (TProp* p = o->FindOwn(n, c.FVersion <= 6)) apply(*p);
  return TValue();
}

// AsBroadcaster: listeners in an array on the object, messages to each in order.
TValue BroadcasterInitialize(TCallInfo& c);

// The listener list, made afresh when the object lost it.
TArray* Listeners(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self) return nullptr;
  TValue l = vm.GetMember(c.FThis, vm.A.listeners, c.FVersion);
  // A value that is no array counts as a lost list and is replaced below.
  if (TObject* a = l.AsObject(); a && a->FClass == TObjClass::Array) return static_cast<TArray*>(a);
  TArray* a = vm.NewArray();
  vm.SetMember(self, vm.A.listeners, TValue(a), c.FVersion);
  return a;
}

// Listeners match by ==, so undefined and null stand for each other.
bool RemoveFrom(TCallInfo& c, TArray* a, const TValue& v) {
  // The values are copied out, changed and written back whole, which handles dense and sparse
  // arrays alike. Only the first match goes.
  std::vector<TValue> e = ArrayValues(c.FVm, a, c.FVersion);
  for (size_t i = 0; i < e.size(); ++i)
    if (c.FVm.LooseEquals(e[i], v, c.FVersion)) {
      e.erase(e.begin() + static_cast<long>(i));
      ReplaceElements(c.FVm, a, std::move(e), c.FVersion);
      return true;
    }
  return false;
}

// Removing first keeps a listener from being listed twice and moves it to the end: adding a to a,
// b gives b, a.
TValue AddListener(TCallInfo& c) {
  TArray* a = Listeners(c);
  if (!a) return TValue(false);
  RemoveFrom(c, a, c.Arg(0));
  SetElement(c.FVm, a, ArrayLength(a), c.Arg(0), c.FVersion);
  return TValue(true);
}

TValue RemoveListener(TCallInfo& c) {
  TArray* a = Listeners(c);
  return TValue(a && RemoveFrom(c, a, c.Arg(0)));
}

TValue BroadcastMessage(TCallInfo& c) {
  TVm& vm = c.FVm;
  // Read directly and not through Listeners, so a broadcast on an object without a list does not
  // create one.
  TValue l = vm.GetMember(c.FThis, vm.A.listeners, c.FVersion);
  TObject* a = l.AsObject();
  if (!a || a->FClass != TObjClass::Array || c.FArgc < 1) return TValue();
  TStr* event = vm.FHeap.Intern(vm.ToStr(c.Arg(0), c.FVersion));
  // A listener may add or remove listeners: message the ones present now.
  std::vector<TValue> listeners = ArrayValues(vm, static_cast<TArray*>(a), c.FVersion);
  // An earlier handler may drop the last reference to a later listener, so the pins keep them all
  // alive until their turn.
  TPinScope pins(vm);
  for (auto& v : listeners) pins.Pin(v);
  // The message name is left out of the arguments: broadcastMessage("onTick", 5) calls onTick(5)
  // on each listener, with the listener as this.
  for (auto& v : listeners) {
    // An empty message name calls the listener itself, as callMethod does.
    if (event->Empty()) vm.Call(v, TValue(), c.FArgs + 1, c.FArgc - 1, c.FVersion);
    else vm.Call(vm.GetMember(v, event, c.FVersion), v, c.FArgs + 1, c.FArgc - 1, c.FVersion);
  }
  // Tells whether there were listeners, not whether one of them had a handler for the message.
  return TValue(listeners.empty() ? false : true);
}

// Every broadcaster shares AsBroadcaster's own three functions.
void CopyBroadcasterMethods(TVm& vm, TObject* o) {
  TValue bc;
  // The functions are read from the live object, so one that a script has replaced there is what
  // later broadcasters get.
  TObject* from = vm.TryGet(vm.FGlobal, vm.Str("AsBroadcaster"), 7, bc) ? bc.AsObject() : nullptr;
  for (const char* name : {"addListener", "removeListener", "broadcastMessage"}) {
    TProp* p = from ? from->FindOwn(vm.Str(name), false) : nullptr;
    // When AsBroadcaster or the function is gone, the name is still defined, with undefined as its
    // value.
    vm.DefineValue(o, name, p ? p->FValue : TValue());
  }
}

// The script-side counterpart of MakeBroadcaster. The list is new each time, so initializing an
// object again drops its listeners.
TValue BroadcasterInitialize(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* o = c.Arg(0).AsObject();
  if (!o) return TValue();
  CopyBroadcasterMethods(vm, o);
  vm.DefineValue(o, "_listeners", TValue(vm.NewArray()));
  return TValue();
}

}  // namespace

// Must run after InstallObjectBuiltins has filled AsBroadcaster, because the methods are copied
// from there and would otherwise be undefined.
void MakeBroadcaster(TVm& vm, TObject* o) {
  CopyBroadcasterMethods(vm, o);
  vm.DefineValue(o, "_listeners", TValue(vm.NewArray()));
}

// Links constructor and prototype to each other and publishes the constructor on _global. The
// prototype link cannot be deleted, the constructor link can. The function is returned so that
// callers can add statics, as Number does with MAX_VALUE.
TFunction* MakeClass(TVm& vm, const char* name, TNativeFn ctor, TObject* proto) {
  TFunction* f = vm.NewNative(ctor);
  f->AddProp(vm.A.prototype, TValue(proto), pfDontEnum | pfDontDelete);
  proto->AddProp(vm.A.constructor, TValue(f), pfDontEnum);
  vm.DefineValue(vm.FGlobal, name, TValue(f));
  return f;
}

void InstallObjectBuiltins(TVm& vm) {
  TObject* op = vm.FObjectProto;
  TFunction* object = MakeClass(vm, "Object", ObjectCtor, op);
  vm.DefineNative(object, "registerClass", RegisterClass);
  vm.DefineNative(op, "toString", ObjectToString);
  vm.DefineNative(op, "toLocaleString", ObjectToString);
  vm.DefineNative(op, "valueOf", ObjectValueOf);
  vm.DefineNative(op, "hasOwnProperty", HasOwnProperty, 0, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(op, "isPrototypeOf", IsPrototypeOf, 0, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(op, "isPropertyEnumerable", PropertyIsEnumerable, 0, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(op, "addProperty", AddProperty, 0, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(op, "watch", Watch, 0, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(op, "unwatch", Unwatch, 0, pfDontEnum | pfOnlySwf6Up);

  TObject* fp = vm.FFunctionProto;
  MakeClass(vm, "Function", FunctionCtor, fp);
  vm.DefineNative(fp, "call", FunctionCall, 0, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(fp, "apply", FunctionApply, 0, pfDontEnum | pfOnlySwf6Up);

  // Stored on the VM because ErrorCtor needs it when called without new.
  vm.FErrorProto = vm.NewObject();
  MakeClass(vm, "Error", ErrorCtor, vm.FErrorProto);
  vm.DefineValue(vm.FErrorProto, "message", TValue(vm.Str("Error")));
  vm.DefineValue(vm.FErrorProto, "name", TValue(vm.Str("Error")));
  vm.DefineNative(vm.FErrorProto, "toString", ErrorToString);

  vm.DefineNative(vm.FGlobal, "ASSetPropFlags", SetPropFlags);
  TObject* bc = vm.NewObject();
  vm.DefineValue(vm.FGlobal, "AsBroadcaster", TValue(bc));
  // Stays on AsBroadcaster alone; only the three functions defined after it are copied to
  // broadcasters.
  vm.DefineNative(bc, "initialize", BroadcasterInitialize);
  vm.DefineNative(bc, "addListener", AddListener);
  vm.DefineNative(bc, "removeListener", RemoveListener);
  vm.DefineNative(bc, "broadcastMessage", BroadcastMessage);
}

}  // namespace script
