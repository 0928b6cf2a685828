#include "swf/SWFStream.h"

#include "swf/Debugger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// trunc(x) as a two's complement value of 64 bits, saturating instead of overflowing.
int64_t TruncSaturated(double x) {
  if (std::isnan(x))
    return 0;
  if (x >= 9.2e18)
    return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(x));
}

uint16_t Swap16(uint32_t v) { return static_cast<uint16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
}  // namespace

tSWFStream::tSWFStream() = default;

tSWFStream::~tSWFStream() { Assign(nullptr, 0); }

void tSWFStream::AddRest(int64_t delta) {
  const int64_t v = std::max<int64_t>(int64_t(FDataRest) + delta, std::numeric_limits<int32_t>::min());
  FDataRest = static_cast<int32_t>(std::min<int64_t>(v, 0));
}

bool tSWFStream::Assign(void* AData, uint32_t ASize) {
  if (FMaster && FBuf) {
    std::free(FBuf);
    FAllSize = 0;
  }
  FMaster = false;
  FBuf = static_cast<uint8_t*>(AData);
  FSize = ASize;
  if (ASize != 0) {
    FPosition = 0;
    FBit = 8;
    FDataRest = 0;
  }
  return true;
}

void tSWFStream::MakeEmptyView() {
  Assign(nullptr, 0);
  FPosition = 0;
  FBit = 8;
  FDataRest = 0;
}

void tSWFStream::SetAutoDispose(bool Value) {
  if (FMaster && !Value)
    FMaster = false;
}

std::unique_ptr<tSWFStream> tSWFStream::MakeCopy() const {
  auto copy = std::make_unique<tSWFStream>();
  if (FMaster) {
    if (FSize != 0 && copy->SetSize(FSize))
      std::memcpy(copy->FBuf, FBuf, FSize);
  } else {
    copy->Assign(FBuf, FSize);
  }
  copy->FPosition = std::min(FPosition, copy->FSize);
  copy->FBit = FBit;
  copy->FDataRest = FDataRest;
  return copy;
}

bool tSWFStream::SetSize(uint32_t Value) {
  PSetSize(Value);
  return GetSize() == Value;
}

void tSWFStream::PSetSize(uint32_t Value) {
  if (!FMaster || Value == GetSize())
    return;
  FDataRest = 0;
  if (Value == 0) {
    std::free(FBuf);
    FBuf = nullptr;
    FAllSize = FSize = FPosition = 0;
    FBit = 8;
    return;
  }
  auto* p = static_cast<uint8_t*>(std::realloc(FBuf, Value));
  if (!p) {
    if (!FBuf) {
      FSize = FPosition = FAllSize = 0;
      FBit = 8;
    }
    return;
  }
  if (Value > FSize)
    std::memset(p + FSize, 0, Value - FSize);
  FBuf = p;
  FAllSize = Value;
  if (FPosition > Value) {
    FPosition = Value;
    FBit = 8;
  }
  FSize = Value;
}

void tSWFStream::SetPosition(uint32_t Value) {
  if (Value == GetPosition())
    return;
  const uint32_t size = GetSize();
  if (Value > size) {
    AddRest(int64_t(size) - int64_t(Value));
    FPosition = size;
  } else {
    FDataRest = 0;
    FPosition = Value;
  }
}

void tSWFStream::SetBit(uint8_t Value) {
  if (Value != GetBit())
    FBit = (Value >= 1 && Value <= 8) ? Value : 8;
}

void tSWFStream::FlushBits() {
  if (GetBit() == 8)
    return;
  FBit = 8;
  if (FPosition >= FSize && !SetSize(FSize + 1))
    return;  // a view cannot grow: the cursor stays at its end
  ++FPosition;
}

int32_t tSWFStream::GetDataRest() const {
  if (FDataRest < 0)
    return FDataRest;
  const int64_t rest = int64_t(GetSize()) - int64_t(GetPosition());
  return static_cast<int32_t>(std::clamp<int64_t>(rest, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool tSWFStream::Insert(int32_t Count) {
  if (!FMaster || Count == 0)
    return true;  // a view's memory is not ours to move or resize
  const uint32_t pos = std::min(FPosition, FSize);
  if (Count > 0) {
    const uint64_t grown = uint64_t(FSize) + uint64_t(Count);
    if (grown > std::numeric_limits<uint32_t>::max())
      return true;
    const uint32_t tail = FSize - pos;
    if (!SetSize(static_cast<uint32_t>(grown)))
      return true;
    std::memmove(FBuf + pos + Count, FBuf + pos, tail);
    return true;
  }
  const uint64_t n = uint64_t(-int64_t(Count));
  if (n > FSize) {
    PSetSize(0);
    return true;
  }
  // Only the bytes that really follow the cursor go; nothing before it is lost.
  const uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, FSize - pos));
  std::memmove(FBuf + pos, FBuf + pos + k, FSize - pos - k);
  PSetSize(FSize - k);
  return true;
}

bool tSWFStream::ReadBuf(void* Data, uint32_t Count) {
  if (Count == 0)
    return true;
  const uint32_t size = GetSize();
  const uint32_t remain = FPosition < size ? size - FPosition : 0;
  if (Count <= remain) {
    std::memcpy(Data, FBuf + FPosition, Count);
    FPosition += Count;
    return true;
  }
  if (remain)
    std::memcpy(Data, FBuf + FPosition, remain);
  FPosition = size;
  AddRest(int64_t(remain) - int64_t(Count));
  return false;
}

bool tSWFStream::WriteBuf(const void* Data, uint32_t Count) {
  if (Count == 0)
    return true;
  const uint64_t end = uint64_t(GetPosition()) + Count;
  if (end > GetSize()) {
    // The source may lie in our own buffer, which growing moves.
    std::vector<uint8_t> copy;
    const auto* src = static_cast<const uint8_t*>(Data);
    if (FBuf && src >= FBuf && src < FBuf + FAllSize) {
      copy.assign(src, src + std::min<uint64_t>(Count, FBuf + FAllSize - src));
      copy.resize(Count);
      Data = copy.data();
    }
    if (end > std::numeric_limits<uint32_t>::max() || !SetSize(static_cast<uint32_t>(end))) {
      AddRest(-int64_t(Count));
      return false;
    }
    std::memmove(FBuf + FPosition, Data, Count);
    FPosition += Count;
    return true;
  }
  std::memmove(FBuf + FPosition, Data, Count);
  FPosition += Count;
  return true;
}

bool tSWFStream::ReadStream(tSWFStream& AStream, uint32_t Count) {
  if (Count == 0)
    return true;
  if (&AStream == this)
    return false;
  const uint32_t size = GetSize();
  const uint32_t remain = FPosition < size ? size - FPosition : 0;
  if (Count > remain) {
    // Never read past our end, whatever the caller believed.
    AddRest(int64_t(remain) - int64_t(Count));
    return false;
  }
  if (!AStream.WriteBuf(FBuf + FPosition, Count))
    return false;
  FPosition += Count;
  return true;
}

bool tSWFStream::ReadFile(TStream& H, uint32_t Count) {
  if (Count == 0)
    return true;
  const uint32_t size = GetSize();
  const uint32_t remain = FPosition < size ? size - FPosition : 0;
  const uint32_t n = std::min(Count, remain);
  int64_t written = 0;
  try {
    written = n ? H.Write(FBuf + FPosition, n) : 0;
  } catch (const std::exception&) {
    written = 0;
  }
  FPosition += static_cast<uint32_t>(std::clamp<int64_t>(written, 0, n));
  if (n < Count) {
    FPosition = size;
    AddRest(int64_t(remain) - int64_t(Count));
    return false;
  }
  return written == n;
}

bool tSWFStream::WriteFile(TStream& H, uint32_t Count) {
  if (Count == 0)
    return true;
  const uint64_t end = uint64_t(GetPosition()) + Count;
  if (end > GetSize() && (end > std::numeric_limits<uint32_t>::max() || !SetSize(static_cast<uint32_t>(end)))) {
    AddRest(-int64_t(Count));
    return false;
  }
  int64_t got = 0;
  try {
    got = H.Read(FBuf + FPosition, Count);
  } catch (const std::exception&) {
    return false;
  }
  if (got != Count)
    return false;
  FPosition += Count;
  return true;
}

bool tSWFStream::LoadFromFile(TStream& H) {
  try {
    H.SetPosition(0);
    const int64_t size = H.Size();
    if (size < 0 || size > std::numeric_limits<uint32_t>::max())
      return false;
    if (!SetSize(static_cast<uint32_t>(size)))
      return false;
    if (size > 0 && H.Read(FBuf, size) != size)
      return false;
    FPosition = 0;
    FBit = 8;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool tSWFStream::SaveToFile(TStream& H) {
  try {
    H.SetPosition(0);
    const uint32_t size = GetSize();
    return size == 0 || H.Write(FBuf, size) == size;
  } catch (const std::exception&) {
    return false;
  }
}

bool tSWFStream::ReadFile(TNativeHandle H, uint32_t Count) {
  THandleStream s(H);
  return ReadFile(s, Count);
}

bool tSWFStream::WriteFile(TNativeHandle H, uint32_t Count) {
  THandleStream s(H);
  return WriteFile(s, Count);
}

bool tSWFStream::LoadFromFile(TNativeHandle H) {
  THandleStream s(H);
  return LoadFromFile(s);
}

bool tSWFStream::SaveToFile(TNativeHandle H) {
  THandleStream s(H);
  return SaveToFile(s);
}

bool tSWFStream::LoadFromFile(const std::filesystem::path& FN) {
  try {
    TFileStream f(FN, fmOpenRead | fmShareExclusive);
    return LoadFromFile(f);
  } catch (const std::exception&) {
    return false;
  }
}

bool tSWFStream::SaveToFile(const std::filesystem::path& FN) {
  try {
    TFileStream f(FN, fmCreate | fmShareDenyRead);
    return SaveToFile(f);
  } catch (const std::exception&) {
    return false;
  }
}

void tSWFStream::Advance(uint32_t bits) {
  FPosition += bits / 8;
  const uint32_t r = bits % 8;
  if (r < FBit) {
    FBit = static_cast<uint8_t>(FBit - r);
  } else {
    ++FPosition;
    FBit = static_cast<uint8_t>(FBit - r + 8);
  }
}

bool tSWFStream::ReadBits(uint32_t& Data, uint8_t Count) {
  Data = 0;
  if (Count == 0)
    return true;
  const uint32_t size = GetSize();
  const uint32_t bit = GetBit();
  const uint64_t n = (8 - bit + Count + 7) / 8;
  if (uint64_t(GetPosition()) + n > size) {
    AddRest(int64_t(size) - int64_t(GetPosition()) - int64_t(n));
    FPosition = size;
    FBit = 8;
    return false;
  }
  const uint8_t* p = FBuf + FPosition;
  uint32_t left = Count;
  const uint32_t take = std::min(bit, left);
  uint32_t v = (uint32_t(*p++) & ((1u << bit) - 1)) >> (bit - take);
  left -= take;
  while (left >= 8) {
    v = (v << 8) | *p++;  // a field wider than 32 bits keeps its last 32
    left -= 8;
  }
  if (left)
    v = (v << left) | (uint32_t(*p) >> (8 - left));
  Data = v;
  Advance(Count);
  return true;
}

bool tSWFStream::WriteBits(uint32_t Data, uint8_t Count) {
  if (Count == 0)
    return true;
  const uint32_t bit = GetBit();
  const uint64_t n = (8 - bit + Count + 7) / 8;
  const uint64_t end = uint64_t(GetPosition()) + n;
  if (end > GetSize() && (end > std::numeric_limits<uint32_t>::max() || !SetSize(static_cast<uint32_t>(end))))
    return false;
  uint32_t pos = FPosition;
  uint32_t avail = bit;
  uint32_t left = Count;
  while (left > 0) {
    const uint32_t take = std::min(avail, left);
    const uint32_t low = left - take;  // bit index of the lowest field bit in this byte
    const uint32_t chunk = low >= 32 ? 0 : static_cast<uint32_t>((uint64_t(Data) >> low) & ((1u << take) - 1));
    const uint32_t shift = avail - take;
    const uint32_t mask = ((1u << take) - 1) << shift;
    FBuf[pos] = static_cast<uint8_t>((FBuf[pos] & ~mask) | ((chunk << shift) & mask));
    left -= take;
    avail -= take;
    if (avail == 0) {
      ++pos;
      avail = 8;
    }
  }
  if (FBit != bit)
    FBit = static_cast<uint8_t>(bit);
  Advance(Count);
  return true;
}

uint32_t tSWFStream::GetU(uint8_t Count) {
  uint32_t v = 0;
  ReadBits(v, Count);
  return v;
}

bool tSWFStream::ReadS(int32_t& Data, uint8_t Count) {
  if (Count == 0) {
    Data = 0;
    return true;
  }
  uint32_t sign = 0, mag = 0;
  if (!ReadBits(sign, 1) || !ReadBits(mag, Count - 1))
    return false;
  uint32_t v = mag;
  if (Count <= 32 && sign)
    v |= ~0u << (Count - 1);
  Data = static_cast<int32_t>(v);
  return true;
}

int32_t tSWFStream::GetS(uint8_t Count) {
  int32_t v = 0;
  return ReadS(v, Count) ? v : 0;
}

bool tSWFStream::ReadU32(uint32_t& Data) {
  uint32_t v;
  if (GetBit() == 8 && uint64_t(FPosition) + 4 <= GetSize()) {
    const uint8_t* p = FBuf + FPosition;
    Data = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    FPosition += 4;
    return true;
  }
  if (!ReadBits(v, 32))
    return false;
  Data = Swap32(v);
  return true;
}

bool tSWFStream::WriteU32(uint32_t Data) { return WriteBits(Swap32(Data), 32); }

uint32_t tSWFStream::GetU32() {
  uint32_t v = 0;
  return ReadU32(v) ? v : 0;
}

bool tSWFStream::ReadS32(int32_t& Data) {
  uint32_t v;
  if (!ReadU32(v))
    return false;
  Data = static_cast<int32_t>(v);
  return true;
}

int32_t tSWFStream::GetS32() {
  int32_t v = 0;
  return ReadS32(v) ? v : 0;
}

bool tSWFStream::ReadU16(uint16_t& Data) {
  if (GetBit() == 8 && uint64_t(FPosition) + 2 <= GetSize()) {
    const uint8_t* p = FBuf + FPosition;
    Data = static_cast<uint16_t>(p[0] | (p[1] << 8));
    FPosition += 2;
    return true;
  }
  uint32_t v;
  if (!ReadBits(v, 16))
    return false;
  Data = Swap16(v);
  return true;
}

bool tSWFStream::WriteU16(uint16_t Data) { return WriteBits(Swap16(Data), 16); }

uint16_t tSWFStream::GetU16() {
  uint16_t v = 0;
  return ReadU16(v) ? v : 0;
}

bool tSWFStream::ReadS16(int16_t& Data) {
  uint16_t v;
  if (!ReadU16(v))
    return false;
  Data = static_cast<int16_t>(v);
  return true;
}

int16_t tSWFStream::GetS16() {
  int16_t v = 0;
  return ReadS16(v) ? v : 0;
}

bool tSWFStream::ReadU8(uint8_t& Data) {
  uint32_t v;
  if (!ReadBits(v, 8))
    return false;
  Data = static_cast<uint8_t>(v);
  return true;
}

uint8_t tSWFStream::GetU8() {
  uint8_t v = 0;
  return ReadU8(v) ? v : 0;
}

bool tSWFStream::ReadS8(int8_t& Data) {
  uint8_t v;
  if (!ReadU8(v))
    return false;
  Data = static_cast<int8_t>(v);
  return true;
}

int8_t tSWFStream::GetS8() {
  int8_t v = 0;
  return ReadS8(v) ? v : 0;
}

bool tSWFStream::ReadBool(bool& Data) {
  uint32_t v;
  if (!ReadBits(v, 1))
    return false;
  Data = v == 1;
  return true;
}

bool tSWFStream::GetBoolean() {
  bool v = false;
  return ReadBool(v) && v;
}

bool tSWFStream::ReadFloat1616(float& Data) {
  uint32_t v;
  if (!ReadU32(v))
    return false;
  std::memcpy(&Data, &v, 4);
  return true;
}

bool tSWFStream::WriteFloat1616(float Data) {
  uint32_t v;
  std::memcpy(&v, &Data, 4);
  return WriteU32(v);
}

float tSWFStream::GetFloat1616() {
  float v = 0;
  return ReadFloat1616(v) ? v : 0.0f;
}

bool tSWFStream::ReadFloat88(double& Data) {
  uint8_t f;
  int8_t i;
  if (!ReadU8(f) || !ReadS8(i))
    return false;
  Data = i + f / 256.0;
  return true;
}

bool tSWFStream::WriteFloat88(double Data) {
  return WriteS16(static_cast<int16_t>(static_cast<uint16_t>(TruncSaturated(Data * 256.0))));
}

double tSWFStream::GetFloat88() {
  double v = 0;
  return ReadFloat88(v) ? v : 0.0;
}

bool tSWFStream::ReadFloat(double& Data, uint8_t Count) {
  int32_t v;
  if (!ReadS(v, Count))
    return false;
  Data = v / 65536.0;
  return true;
}

bool tSWFStream::WriteFloat(double Data, uint8_t Count) {
  return WriteBits(static_cast<uint32_t>(TruncSaturated(Data * 65536.0)), Count);
}

double tSWFStream::GetFloat(uint8_t Count) {
  double v = 0;
  return ReadFloat(v, Count) ? v : 0.0;
}

bool tSWFStream::GetNextTag(uint16_t& AID, bool& BigTag, tSWFStream& ATemp) {
  uint16_t word;
  if (!ReadU16(word))
    return false;
  uint32_t length = word & 0x3F;
  AID = static_cast<uint16_t>((word >> 6) & 0x3FF);
  BigTag = length == 63;
  if (length == 0) {
    ATemp.MakeEmptyView();
    return true;
  }
  if (length == 63) {
    if (!ReadU32(length))
      return false;
    if (length <= 63 && GlobalDebugger) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "Read Tag= %d, Size= %d. ", int(AID), int(int32_t(length)));
      if (!GlobalDebugger->AddF(this, SWF_ERR_SMALL_BIG_TAG, msg, 0, SWF_LEVEL_MESSAGE))
        return false;
    }
  }
  const int32_t rest = GetDataRest();
  if (rest < 0 || length > uint32_t(rest)) {
    if (GlobalDebugger) {
      char msg[256];
      std::snprintf(msg, sizeof msg,
                    "Requied size: %d, from absolure rest: %d. Real data size: %d, Offset: %d, tag ID: %d, "
                    "navigation terminated",
                    int(int32_t(length)), int(rest), int(int32_t(GetSize())), int(int32_t(GetPosition())), int(AID));
      GlobalDebugger->Add(this, SWF_ERR_CANT_DECOMPRESS, msg, 0, SWF_LEVEL_FATAL);
    }
    return false;
  }
  if (length == 0)
    ATemp.MakeEmptyView();
  else
    ATemp.Assign(RealPointer(), length);
  FPosition += length;
  return true;
}

bool tSWFStream::AppendTag(uint16_t TagID, bool BigTag, tSWFStream* Data) {
  uint16_t word = static_cast<uint16_t>(TagID << 6);
  if (!Data)
    return WriteU16(word);
  if (Data == this)
    return false;
  const uint32_t size = Data->GetSize();
  const bool longHeader = BigTag || size > 62;
  word = static_cast<uint16_t>(word | (longHeader ? 63 : size));
  Data->SetPosition(0);
  bool ok = WriteU16(word);
  if (ok && longHeader)
    ok = WriteU32(size);
  return ok && Data->ReadStream(*this, size);
}

bool tSWFStream::GetNextAction(uint8_t& AID, tSWFStream& ATemp) {
  if (!ReadU8(AID))
    return false;
  if (AID < 0x80) {
    ATemp.MakeEmptyView();
    return true;
  }
  uint16_t length;
  if (!ReadU16(length))
    return false;
  const int32_t rest = GetDataRest();
  if (rest < int32_t(length)) {
    if (GlobalDebugger) {
      char msg[256];
      std::snprintf(msg, sizeof msg,
                    "Offset: %d, queried size: %d, real size: %d, absolure rest: %d, action ID: %d, navigation "
                    "terminated",
                    int(int32_t(GetPosition())), int(length), int(int32_t(GetSize())), int(rest), int(AID));
      GlobalDebugger->Add(this, SWF_ERR_CANT_DECOMPRESS, msg, length, SWF_LEVEL_FATAL);
    }
    return false;
  }
  if (length == 0)
    ATemp.MakeEmptyView();
  else
    ATemp.Assign(RealPointer(), length);
  FPosition += length;
  return true;
}

bool tSWFStream::AppendAction(uint8_t ActionID, tSWFStream* Data) {
  // A body the 16-bit length cannot describe would make a corrupt record.
  if (ActionID >= 0x80 && Data && (Data == this || Data->GetSize() > 0xFFFF))
    return false;
  if (!WriteU8(ActionID))
    return false;
  if (ActionID < 0x80)
    return true;
  if (!Data)
    return WriteU16(0);
  Data->SetPosition(0);
  const uint32_t size = Data->GetSize();
  WriteU16(static_cast<uint16_t>(size));
  return Data->ReadStream(*this, size);
}
