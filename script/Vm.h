// The interpreter's machine: heap, global object and prototypes, operand stack,
// registers, call frames, conversions, property access and calls. Built-ins and the
// action loop work on it; TScriptEngine is its public face.
#pragma once

#include "script/Actions.h"
#include "script/Heap.h"
#include "script/Object.h"
#include "script/ScriptHost.h"
#include "script/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace script {

class TVm;

// A script `throw` travelling through C++ frames; the value waits in TVm::FThrown.
struct TScriptThrow {};
// The end of a runaway or broken script; never caught by script try/catch.
struct TScriptAbort {
  std::string FWhy;
};

struct TCallInfo {
  TVm& FVm;
  TValue FThis;
  const TValue* FArgs;
  int FArgc;
  int FVersion;
  TFunction* FCallee;
  bool FConstruct;
  bool FNoInstance = false;  // a native constructor refused: `new` answers undefined
  TValue Arg(int i) const { return i < FArgc ? FArgs[i] : TValue(); }
  TObject* ThisObject() const { return FThis.AsObject(); }
};

// A name the original reads as a level: "_levelN", "_flashN".
bool IsLevelName(std::u16string_view t, bool ci);

struct TFrame {
  TActionCode* FCode = nullptr;
  int FVersion = 7;
  bool FCi = false;  // names case-insensitive (SWF 6 and earlier)
  const std::vector<TObject*>* FScope = nullptr;  // outermost first
  std::vector<TObject*> FOwnScope;                 // top-level blocks: [_global, clip]
  std::vector<TObject*> FWith;                     // innermost last
  TObject* FActivation = nullptr;
  TObject* FTarget = nullptr;      // current tellTarget/SetTarget target, null if invalid
  TObject* FOrigTarget = nullptr;  // the timeline the code belongs to
  bool FBadTarget = false;         // the last SetTarget named nothing: no timeline is acted on
  TValue FThis;
  TFunction* FCallee = nullptr;
  TObject* FArguments = nullptr;
  TObject* FSuperBase = nullptr;
  TValue FCaller;
  const TValue* FArgs = nullptr;
  int FArgc = 0;
  bool FIsFunction = false;
  bool FArgumentsSuppressed = false;
  size_t FRegBase = 0;
  uint32_t FRegCount = 0;
  // The four registers of the action block running underneath: a function's numbers
  // past its own count reach them.
  size_t FBlockRegBase = SIZE_MAX;
  const std::vector<TStr*>* FPool = nullptr;
  size_t FStackBase = 0;
  TValue FReturn;
};

enum class TCompletion { Normal, Return, JumpOut };

struct TInterval {
  int FId;
  TValue FFunction;  // function, or an object whose method FMethod is called
  TStr* FMethod = nullptr;
  std::vector<TValue> FArgs;
  double FPeriod;
  double FNext;
  bool FRepeat;
  int FVersion;
};

class TVm {
public:
  explicit TVm(IScriptStage& stage);
  ~TVm();
  TVm(const TVm&) = delete;
  TVm& operator=(const TVm&) = delete;

  THeap FHeap;
  IScriptStage& FStage;

  TObject* FGlobal = nullptr;
  TObject* FObjectProto = nullptr;
  TObject* FFunctionProto = nullptr;
  TObject* FArrayProto = nullptr;
  TObject* FStringProto = nullptr;
  TObject* FNumberProto = nullptr;
  TObject* FBooleanProto = nullptr;
  TObject* FDateProto = nullptr;
  TObject* FErrorProto = nullptr;
  TObject* FClipProto = nullptr;
  TObject* FTextFieldProto = nullptr;
  TObject* FArrayCtor = nullptr;

  struct TAtoms {
    TStr *length, *prototype, *proto, *constructor, *ctor2, *valueOf, *toString, *this_, *root,
        *global, *parent, *resolve, *arguments, *callee, *caller, *super_, *empty, *undefined,
        *null_, *true_, *false_, *NaN, *message, *name, *onEnterFrame, *levelPrefix,
        *listeners, *object, *function, *movieclip, *number, *string, *boolean, *objectObject;
  } A{};

  // Operand stack: fixed storage so that argument spans stay valid through nested calls.
  static constexpr size_t kStackSize = 1 << 16;
  std::unique_ptr<TValue[]> FStack;
  size_t FSp = 0;
  // Registers of every running frame; grows like a vector but clears and shrinks inline.
  class TRegisterFile {
  public:
    size_t size() const { return FSize; }
    TValue& operator[](size_t i) { return FData[i]; }
    TValue* begin() { return FData.get(); }
    TValue* end() { return FData.get() + FSize; }
    void resize(size_t n) {
      if (n > FCapacity) Grow(n);
      for (size_t i = FSize; i < n; ++i) FData[i] = TValue();
      FSize = n;
    }
    // Drops the registers from n up, as a frame leaving does.
    void Truncate(size_t n) {
      if (n < FSize) FSize = n;
    }

  private:
    void Grow(size_t n);
    std::unique_ptr<TValue[]> FData;
    size_t FSize = 0, FCapacity = 0;
  };
  TRegisterFile FRegs;
  std::vector<TFrame*> FFrames;
  std::vector<TValue> FPins;  // temporaries held across calls into script
  TValue FThrown;

  int FInhibitGc = 0;
  int FCallDepth = 0;
  int FBlockDepth = 0;
  static constexpr int kMaxCallDepth = 256;
  // One level of call depth for its lifetime; past the limit the action list is aborted.
  struct TCallDepth {
    TVm& vm;
    explicit TCallDepth(TVm& v) : vm(v) {
      if (++vm.FCallDepth > kMaxCallDepth) {
        --vm.FCallDepth;
        vm.Abort("256 levels of recursion were exceeded in one action list");
      }
    }
    ~TCallDepth() { --vm.FCallDepth; }
    TCallDepth(const TCallDepth&) = delete;
    TCallDepth& operator=(const TCallDepth&) = delete;
  };
  static constexpr int kMaxBlockDepth = 256;
  // Nested calls past which assignments no longer run watchers or setters.
  static constexpr int kMaxAccessorDepth = 130;
  static constexpr size_t kMaxArrayLength = 1 << 22;
  static constexpr size_t kMaxStringLength = 1 << 24;
  static constexpr size_t kMaxLiveCells = 4 << 20;
  uint64_t FBudget = 10'000'000;
  // The action loop's one test per action: the budget, or 0 once a collection is due.
  uint64_t FCheckAt = 10'000'000;
  void SetBudget(uint64_t budget) {
    FBudget = budget;
    FCheckAt = FHeap.WantsCollect() ? 0 : budget;
  }
  void CheckAction();
  uint64_t FExecuted = 0;

  std::unordered_map<IScriptClip*, TClipObject*> FClipObjects;
  std::unordered_map<TStr*, int> FClipPropByName;  // folded atom -> TClipProp
  std::vector<TInterval> FIntervals;
  int FNextIntervalId = 1;
  std::map<std::string, TValue> FExternalCallbacks;  // name -> [this, function] array
  std::vector<TValue> FHostRoots;
  std::mt19937 FRandom{0x4b617672u};

  // --- conversions (version: the SWF version of the code asking)
  TStr* Str(std::string_view ascii) { return FHeap.InternAscii(ascii); }
  TStr* NewStr(std::u16string text);
  TStr* NewStr(std::u16string_view text) { return NewStr(std::u16string(text)); }
  TStr* NumStr(double d);
  // a + b as strings.
  TStr* Concat(TStr* a, TStr* b);
  static constexpr size_t kSharedConcatFrom = 32;
  TStr* ToStr(const TValue& v, int version);
  std::string ToUtf8(const TValue& v, int version) { return Utf16ToUtf8(ToStr(v, version)->Text()); }
  double ToNum(const TValue& v, int version) { return v.FType == TType::Number ? v.FNum : ToNumSlow(v, version); }
  bool ToBool(const TValue& v, int version) { return v.FType == TType::Boolean ? v.FBool : ToBoolSlow(v, version); }
  double ToNumSlow(const TValue& v, int version);
  bool ToBoolSlow(const TValue& v, int version);
  TValue ToPrimitive(const TValue& v, bool hintString, int version);
  TObject* ToObject(const TValue& v);
  TStr* TypeOf(const TValue& v);
  bool LooseEquals(const TValue& a, const TValue& b, int version);
  static bool StrictEquals(const TValue& a, const TValue& b);
  // a < b: true/false, or undefined when either side is NaN.
  TValue LessThan(const TValue& a, const TValue& b, int version);
  // a < b, or a > b when swapped; both convert a first.
  TValue Compare(const TValue& a, const TValue& b, bool swapped, int version);
  TValue Add(const TValue& a, const TValue& b, int version);

  // --- properties
  TValue GetMember(const TValue& obj, TStr* atom, int version);
  TValue GetMemberKey(const TValue& obj, const TValue& key, int version);
  // Answers whether the name was found (own or inherited); out gets its value.
  bool TryGet(TObject* o, TStr* atom, int version, TValue& out, const TValue* thisv = nullptr);
  // A getter found on owner; up to SWF 6 a getter already running answers the stored value.
  TValue CallGetter(TObject* owner, TProp* p, const TValue& thisv, TObject* holder, TStr* atom, int version);
  void SetMember(TObject* o, TStr* atom, const TValue& v, int version);
  void SetMemberKey(TObject* o, const TValue& key, const TValue& v, int version);
  bool DeleteMember(TObject* o, TStr* atom, int version);
  bool HasOwn(TObject* o, TStr* atom, int version);
  TStr* KeyAtom(const TValue& key, int version);
  void DefineNative(TObject* on, const char* name, TNativeFn fn, int magic = 0, uint16_t flags = pfDontEnum);
  void DefineValue(TObject* on, const char* name, const TValue& v, uint16_t flags = pfDontEnum);
  // Names in enumeration order (the order for..in pops them).
  void EnumerateNames(TObject* o, int version, std::vector<TStr*>& out);

  // --- objects
  TObject* NewObject(TObject* proto = nullptr);
  TArray* NewArray();
  TFunction* NewNative(TNativeFn fn, int magic = 0);
  TObject* NewError(const char* message);
  TObject* ClipObject(IScriptClip* clip);
  IScriptClip* ClipOf(const TValue& v) const;
  std::string DotPath(IScriptClip* clip);
  static IScriptClip* RootOf(IScriptClip* clip);

  // --- calls
  // Calls with the collector held off (callers keep raw values in C++ locals).
  TValue Call(const TValue& fn, const TValue& thisv, const TValue* args, int argc, int version,
              TObject* superBase = nullptr);
  // From the action loop or the engine's entry points, everything rooted.
  TValue CallRooted(const TValue& fn, const TValue& thisv, const TValue* args, int argc, int version,
                    TObject* superBase = nullptr);
  TValue Construct(TObject* ctor, const TValue* args, int argc, int version);
  TValue CallMethod(const TValue& obj, TStr* name, const TValue* args, int argc, int version);
  bool InstanceOf(const TValue& v, TObject* ctor);
  bool ImplementsInterface(TObject* proto, TObject* ctor, int depth);

  // --- running
  // entry, when given, caches the decoded action at begin across runs.
  TCompletion Execute(TFrame& fr, uint32_t begin, uint32_t end, uint32_t& jumpTo, const TInstr** entry = nullptr);
  TCompletion RunTry(TFrame& fr, const TTryInfo& t, uint32_t& next);
  TValue RunFunction(TFunction* f, const TValue& thisv, const TValue* args, int argc, TObject* superBase,
                     int callerVersion);
  void RunBlock(const std::shared_ptr<TActionCode>& code, IScriptClip* clip);
  [[noreturn]] void Abort(std::string why);
  [[noreturn]] void ThrowValue(const TValue& v);
  // Work done inside built-ins counts against the same budget as actions.
  void Charge(uint64_t units) {
    FExecuted += units;
    if (FExecuted > FBudget) Abort("a script ran too long and was ended");
  }
  void MaybeCollect() {
    if (FHeap.WantsCollect() && FInhibitGc == 0) [[unlikely]] Collect();
  }
  void Collect();
  void Trace(TMarker& m);

  // Variables by name through a frame's scope chain (paths included).
  TValue GetVariable(TFrame& fr, TStr* name);
  TValue GetVariableCached(TFrame& fr, TStr* name, const TInstr& in);
  void SetVariable(TFrame& fr, TStr* name, const TValue& v);
  // `leaf` (when given) gets the last value the walk reached, object or not; knowsThis:
  // false for a tellTarget target, where "this" names nothing.
  TObject* ResolveTarget(TFrame& fr, std::u16string_view path, TValue* leaf = nullptr, bool knowsThis = true);
  TObject* FindLevel(std::u16string_view name);

  SCRIPT_HOT_INLINE void Push(const TValue& v) {
    if (FSp >= kStackSize) [[unlikely]] StackOverflow();
    FStack[FSp++] = v;
  }
  [[noreturn]] void StackOverflow();

  double RandomUnit() { return std::uniform_real_distribution<double>(0.0, 1.0)(FRandom); }

private:
  void InstallBuiltins();
};

// Marks a property while one of its accessors runs (SWF 6 and earlier).
struct TAccessorBusy {
  TAccessorBusy(TVm& vm, TObject* o, TStr* atom, bool ci, bool on);
  ~TAccessorBusy();
  TAccessorBusy(const TAccessorBusy&) = delete;
  TAccessorBusy& operator=(const TAccessorBusy&) = delete;
  TObject* FObj;
  TStr* FAtom;
  bool FCi;
};

// RAII holders for the counters that must come back on every path, throws included.
struct TGcInhibit {
  TVm& FVm;
  explicit TGcInhibit(TVm& vm) : FVm(vm) { ++FVm.FInhibitGc; }
  ~TGcInhibit() {
    // A collection put off while held waits for the next action.
    if (--FVm.FInhibitGc == 0 && FVm.FHeap.WantsCollect()) FVm.FCheckAt = 0;
  }
};
struct TPinScope {
  TVm& FVm;
  size_t FSize;
  explicit TPinScope(TVm& vm) : FVm(vm), FSize(vm.FPins.size()) {}
  ~TPinScope() { FVm.FPins.resize(FSize); }
  void Pin(const TValue& v) { FVm.FPins.push_back(v); }
};

// MovieClipLoader's side of TScriptEngine::LoadEvent.
void DeliverLoadEvent(TVm& vm, uint32_t request, int event, IScriptClip* target, double loaded, double total);

// Built-in installers, one per file.
void InstallObjectBuiltins(TVm& vm);
void InstallArrayBuiltins(TVm& vm);
void InstallStringBuiltins(TVm& vm);
void InstallNumberBuiltins(TVm& vm);
void InstallMathBuiltins(TVm& vm);
void InstallDateBuiltins(TVm& vm);
void InstallGlobalFunctions(TVm& vm);
void InstallSystemBuiltins(TVm& vm);
void InstallClipBuiltins(TVm& vm);
void InstallXmlBuiltins(TVm& vm);
void InstallLoadVarsBuiltins(TVm& vm);
void InstallGeomBuiltins(TVm& vm);
void InstallColorBuiltins(TVm& vm);
void InstallBitmapDataBuiltins(TVm& vm);
void InstallFilterBuiltins(TVm& vm);
void InstallTransformBuiltins(TVm& vm);
void InstallSharedObjectBuiltins(TVm& vm);
void InstallNetStreamBuiltins(TVm& vm);
void InstallNativeTable(TVm& vm);
void InstallLocalConnectionBuiltins(TVm& vm);
void InstallFileReferenceBuiltins(TVm& vm);
void InstallSoundBuiltins(TVm& vm);
void InstallPrintJobBuiltins(TVm& vm);
void InstallDrawBuiltins(TVm& vm);
void InstallDisplayBuiltins(TVm& vm);
void InstallExternalXmlBuiltins(TVm& vm, TObject* externalInterface);
void InstallTextBuiltins(TVm& vm);
void InstallTextSnapshotBuiltins(TVm& vm);
void InstallMovieClipLoaderBuiltins(TVm& vm);
// Selection.onSetFocus(from, to) to its listeners.
void BroadcastFocusChange(TVm& vm, IScriptClip* from, IScriptClip* to);

// Helpers shared by built-ins.
// Negative, zero or positive as a sorts before, with or after b in code point order.
int CompareCodePoints(std::u16string_view a, std::u16string_view b);
void MakeBroadcaster(TVm& vm, TObject* o);
TFunction* MakeClass(TVm& vm, const char* name, TNativeFn ctor, TObject* proto);
std::u16string JoinArray(TVm& vm, TObject* a, std::u16string_view sep, int version);
// ExternalInterface XML encoding.
std::string EncodeExternalValue(TVm& vm, const TValue& v, int version, int depth = 0);
TValue DecodeExternalValue(TVm& vm, std::string_view xml, size_t& pos, int depth = 0);
std::string EscapeXml(std::string_view s);
// Object.registerClass: the constructor registered for a linkage name (null for none),
// and a clip object taking on its prototype (answered, for super calls).
TObject* RegisteredClass(TVm& vm, std::string_view linkage);
TObject* AdoptClass(TVm& vm, TObject* clip, TObject* ctor);

}  // namespace script
