// Action codes of AVM1 and the decoded form of one action block (a DoAction or
// DoInitAction body, a clip event or button condition handler). Decoding happens on
// demand at each byte offset execution reaches, so a branch into the middle of an
// action still runs what the bytes there say; operands are read once and kept with
// their strings interned.
#pragma once

#include "script/Value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

namespace script {

class THeap;
class TMarker;

enum TActionOp : uint8_t {
  aEnd = 0x00,
  // SWF 3
  aNextFrame = 0x04, aPrevFrame = 0x05, aPlay = 0x06, aStop = 0x07, aToggleQuality = 0x08,
  aStopSounds = 0x09,
  aGotoFrame = 0x81, aGetURL = 0x83, aWaitForFrame = 0x8A, aSetTarget = 0x8B, aGoToLabel = 0x8C,
  // SWF 4
  aAdd = 0x0A, aSubtract = 0x0B, aMultiply = 0x0C, aDivide = 0x0D, aEquals = 0x0E, aLess = 0x0F,
  aAnd = 0x10, aOr = 0x11, aNot = 0x12, aStringEquals = 0x13, aStringLength = 0x14,
  aStringExtract = 0x15, aPop = 0x17, aToInteger = 0x18, aGetVariable = 0x1C, aSetVariable = 0x1D,
  aSetTarget2 = 0x20, aStringAdd = 0x21, aGetProperty = 0x22, aSetProperty = 0x23,
  aCloneSprite = 0x24, aRemoveSprite = 0x25, aTrace = 0x26, aStartDrag = 0x27, aEndDrag = 0x28,
  aStringLess = 0x29, aRandomNumber = 0x30, aMBStringLength = 0x31, aCharToAscii = 0x32,
  aAsciiToChar = 0x33, aGetTime = 0x34, aMBStringExtract = 0x35, aMBCharToAscii = 0x36,
  aMBAsciiToChar = 0x37,
  aWaitForFrame2 = 0x8D, aPush = 0x96, aJump = 0x99, aGetURL2 = 0x9A, aIf = 0x9D, aCall = 0x9E,
  aGotoFrame2 = 0x9F,
  // SWF 5
  aDelete = 0x3A, aDelete2 = 0x3B, aDefineLocal = 0x3C, aCallFunction = 0x3D, aReturn = 0x3E,
  aModulo = 0x3F, aNewObject = 0x40, aDefineLocal2 = 0x41, aInitArray = 0x42, aInitObject = 0x43,
  aTypeOf = 0x44, aTargetPath = 0x45, aEnumerate = 0x46, aAdd2 = 0x47, aLess2 = 0x48,
  aEquals2 = 0x49, aToNumber = 0x4A, aToString = 0x4B, aPushDuplicate = 0x4C, aStackSwap = 0x4D,
  aGetMember = 0x4E, aSetMember = 0x4F, aIncrement = 0x50, aDecrement = 0x51, aCallMethod = 0x52,
  aNewMethod = 0x53, aBitAnd = 0x60, aBitOr = 0x61, aBitXor = 0x62, aBitLShift = 0x63,
  aBitRShift = 0x64, aBitURShift = 0x65,
  aStoreRegister = 0x87, aConstantPool = 0x88, aWith = 0x94, aDefineFunction = 0x9B,
  // SWF 6
  aInstanceOf = 0x54, aEnumerate2 = 0x55, aStrictEquals = 0x66, aGreater = 0x67,
  aStringGreater = 0x68,
  // SWF 7
  aExtends = 0x69, aCastOp = 0x2B, aImplementsOp = 0x2C, aThrow = 0x2A, aTry = 0x8F,
  aDefineFunction2 = 0x8E,
};

// No action has this code: the loop skips it, as it skips unknown actions.
constexpr uint8_t kSkipAction = 0xFF;

struct TPushItem {
  enum : uint8_t { Literal, Register, Constant } FKind;
  uint16_t FIndex;
  TValue FValue;
};

struct TFunctionInfo {
  TStr* FName;  // null for an anonymous function
  std::vector<std::pair<uint8_t, TStr*>> FParams;  // register (DefineFunction2) and name
  bool FIsV2;
  uint16_t FFlags;
  uint8_t FRegisterCount;
  uint32_t FBodyStart, FBodyEnd;  // byte offsets; the body may run past the block (clipped)
};

struct TTryInfo {
  uint8_t FFlags;  // bit 0 catch block, bit 1 finally block, bit 2 catch in register
  uint8_t FRegister;
  TStr* FName;
  uint32_t FTryStart, FCatchStart, FFinallyStart, FEnd;
};

struct TInstr {
  uint8_t FOp;
  bool FMalformed = false;  // operands unreadable: skipped by its length
  uint8_t FDispatch = 0;    // what the loop switches on: FOp, or kSkipAction when malformed
  uint32_t FOffset;
  uint32_t FNext;       // offset of the following action
  int64_t FTarget = 0;  // branch target (Jump/If), may lie outside the block
  uint32_t FArg = 0;    // frame, count, register, flags, body size...
  uint32_t FArg2 = 0;
  uint32_t FData = 0;   // first index into the block's operand tables
  TStr* FStr = nullptr;
  TStr* FStr2 = nullptr;
  // The decoded actions at FNext and at the branch target, once execution went there.
  mutable const TInstr* FNextInstr = nullptr;
  mutable const TInstr* FTargetInstr = nullptr;
  // Variable lookups: the scope object and property slot the name was last found in.
  // Only compared with a live scope object before it is followed.
  mutable const void* FCacheObj = nullptr;
  mutable uint32_t FCacheSlot = 0;
};

struct TCodeRegistry {
  std::unordered_set<class TActionCode*> FCodes;
};

class TActionCode : public std::enable_shared_from_this<TActionCode> {
public:
  TActionCode(THeap& heap, std::vector<uint8_t> bytes, int version);
  ~TActionCode();
  TActionCode(const TActionCode&) = delete;
  TActionCode& operator=(const TActionCode&) = delete;

  int Version() const { return FVersion; }
  uint32_t Size() const { return static_cast<uint32_t>(FBytes.size()); }
  // The action at a byte offset inside the block, decoded on first use.
  const TInstr& At(uint32_t offset);

  std::vector<TPushItem> FPush;
  std::deque<std::vector<TStr*>> FPools;  // functions keep pointers to pools
  std::deque<TFunctionInfo> FFunctions;
  std::deque<TTryInfo> FTries;

  void Trace(TMarker& m) const;

private:
  int32_t Decode(uint32_t offset);
  TStr* ReadString(const uint8_t*& p, const uint8_t* end);

  THeap& FHeap;
  std::shared_ptr<TCodeRegistry> FRegistry;
  std::vector<uint8_t> FBytes;
  int FVersion;
  std::vector<int32_t> FIndexAt;
  std::deque<TInstr> FInstrs;  // stable references while decoding goes on
};

std::shared_ptr<TCodeRegistry> CodeRegistryOf(THeap& heap);

}  // namespace script
