// tSWFStream: the byte buffer with a bit-precise cursor on which all SWF parsing and
// building works. It either owns its buffer (grows it, frees it) or is a view on
// memory that belongs to someone else; tag and action bodies are handed out as views,
// never copied. Nothing throws on bad data: reads and writes answer a boolean and a
// shortfall is counted in the data rest (0 or negative), tested with RestOk.
//
// Naming is seen from this stream: Read* takes data out of this stream at its cursor,
// Write* puts data into it. ReadStream(A, n) copies from this stream into A;
// ReadFile(H, n) writes this stream's bytes to H; WriteFile(H, n) fills it from H.
//
// Bits are taken most-significant first. Bit() = b means the low b bits of the byte
// under the cursor are still unread; 8 means the cursor is on a byte boundary. Typed
// integers go through the bit reader (no implicit realignment): call FlushBits first
// when a byte-aligned value follows bit fields.
#pragma once

#include "base/HandleStream.h"
#include "base/Stream.h"
#include "swf/SWFRoot.h"

#include <cstdint>
#include <filesystem>
#include <memory>

class tSWFStream : public tSWFRoot {
public:
  tSWFStream();  // empty and owned
  ~tSWFStream() override;
  const char* ClassName() const override { return "tSWFStream"; }

  // Lifecycle and ownership.
  // Becomes a view of ASize bytes at AData, freeing an owned buffer first. A non-empty
  // view starts at position 0, bit 8, data rest 0; an empty one keeps those values.
  bool Assign(void* AData, uint32_t ASize);
  // An empty view: no memory, position 0, bit 8, data rest 0.
  void MakeEmptyView();
  bool AutoDispose() const { return FMaster; }
  // Only true -> false has an effect: the caller takes the buffer over (free() it).
  void SetAutoDispose(bool Value);
  // An owner copies its bytes; a view copies the view. Position, bit and rest too.
  virtual std::unique_ptr<tSWFStream> MakeCopy() const;

  // Sizing and cursor.
  uint32_t GetSize() const { return FBuf ? FSize : 0; }
  bool SetSize(uint32_t Value);  // PSetSize, then whether the size is now Value
  void PSetSize(uint32_t Value);  // owned only; exact-size reallocation, zero fill
  uint32_t GetPosition() const { return FBuf ? FPosition : 0; }
  void SetPosition(uint32_t Value);
  uint8_t GetBit() const { return GetSize() == 0 ? 8 : FBit; }
  void SetBit(uint8_t Value);
  void FlushBits();  // to the next byte boundary; closes a partly written byte
  bool Insert(int32_t Count);  // open a gap of Count bytes at the cursor
  bool Delete(int32_t Count) { return Insert(-Count); }
  void ClearRest() { FDataRest = 0; }
  int32_t GetDataRest() const;  // the negative rest, else size minus position
  bool RestOk() const { return FDataRest == 0; }
  // The byte under the cursor (null for an empty stream) and the first byte.
  uint8_t* RealPointer() const { return FBuf ? FBuf + FPosition : nullptr; }
  uint8_t* Memory() const { return FBuf; }

  // Raw bytes.
  bool ReadBuf(void* Data, uint32_t Count);
  bool WriteBuf(const void* Data, uint32_t Count);
  bool ReadStream(tSWFStream& AStream, uint32_t Count);  // into AStream
  bool WriteStream(tSWFStream& AStream, uint32_t Count) { return AStream.ReadStream(*this, Count); }

  // Files: base/ streams, native handles or file names.
  bool ReadFile(TStream& H, uint32_t Count);   // this stream's bytes to H
  bool WriteFile(TStream& H, uint32_t Count);  // fill from H at the cursor
  bool LoadFromFile(TStream& H);
  bool SaveToFile(TStream& H);
  bool ReadFile(TNativeHandle H, uint32_t Count);
  bool WriteFile(TNativeHandle H, uint32_t Count);
  bool LoadFromFile(TNativeHandle H);
  bool SaveToFile(TNativeHandle H);
  bool LoadFromFile(const std::filesystem::path& FN);
  bool SaveToFile(const std::filesystem::path& FN);

  // Bit fields. A failed read sets Data to 0 and moves the cursor to the end.
  bool ReadBits(uint32_t& Data, uint8_t Count);
  bool WriteBits(uint32_t Data, uint8_t Count);
  bool ReadU(uint32_t& Data, uint8_t Count) { return ReadBits(Data, Count); }
  bool WriteU(uint32_t Data, uint8_t Count) { return WriteBits(Data, Count); }
  uint32_t GetU(uint8_t Count);
  void SetU(uint32_t Value, uint8_t Count) { WriteBits(Value, Count); }
  // Signed fields: sign-extended to 32 bits; a failed read leaves Data unchanged.
  bool ReadS(int32_t& Data, uint8_t Count);
  bool WriteS(int32_t Data, uint8_t Count) { return WriteBits(static_cast<uint32_t>(Data), Count); }
  int32_t GetS(uint8_t Count);
  void SetS(int32_t Value, uint8_t Count) { WriteS(Value, Count); }

  // Typed values; Read* leaves the target unchanged on failure, Get* answers 0.
  bool ReadU32(uint32_t& Data);
  bool WriteU32(uint32_t Data);
  uint32_t GetU32();
  void SetU32(uint32_t Value) { WriteU32(Value); }
  bool ReadS32(int32_t& Data);
  bool WriteS32(int32_t Data) { return WriteU32(static_cast<uint32_t>(Data)); }
  int32_t GetS32();
  void SetS32(int32_t Value) { WriteS32(Value); }
  bool ReadU16(uint16_t& Data);
  bool WriteU16(uint16_t Data);
  uint16_t GetU16();
  void SetU16(uint16_t Value) { WriteU16(Value); }
  bool ReadS16(int16_t& Data);
  bool WriteS16(int16_t Data) { return WriteU16(static_cast<uint16_t>(Data)); }
  int16_t GetS16();
  void SetS16(int16_t Value) { WriteS16(Value); }
  bool ReadU8(uint8_t& Data);
  bool WriteU8(uint8_t Data) { return WriteBits(Data, 8); }
  uint8_t GetU8();
  void SetU8(uint8_t Value) { WriteU8(Value); }
  bool ReadS8(int8_t& Data);
  bool WriteS8(int8_t Data) { return WriteBits(static_cast<uint8_t>(Data), 8); }
  int8_t GetS8();
  void SetS8(int8_t Value) { WriteS8(Value); }
  bool ReadBool(bool& Data);
  bool WriteBool(bool Data) { return WriteBits(Data ? 1 : 0, 1); }
  bool GetBoolean();
  void SetBoolean(bool Value) { WriteBool(Value); }
  // The four bytes of an IEEE 754 single, little-endian; no fixed-point conversion.
  bool ReadFloat1616(float& Data);
  bool WriteFloat1616(float Data);
  float GetFloat1616();
  void SetFloat1616(float Value) { WriteFloat1616(Value); }
  // Signed 8.8 fixed point: fraction byte, then integer byte. Writing truncates.
  bool ReadFloat88(double& Data);
  bool WriteFloat88(double Data);
  double GetFloat88();
  void SetFloat88(double Value) { WriteFloat88(Value); }
  // Signed field of Count bits holding value x 65536 (the SWF FB[n] field).
  bool ReadFloat(double& Data, uint8_t Count);
  bool WriteFloat(double Data, uint8_t Count);
  double GetFloat(uint8_t Count);
  void SetFloat(double Value, uint8_t Count) { WriteFloat(Value, Count); }

  // Records. GetNextTag reads a RECORDHEADER and makes ATemp a view of the body;
  // a body longer than the rest fails with the cursor after the header.
  bool GetNextTag(uint16_t& AID, bool& BigTag, tSWFStream& ATemp);
  bool AppendTag(uint16_t TagID, bool BigTag, tSWFStream* Data);
  bool GetNextAction(uint8_t& AID, tSWFStream& ATemp);
  bool AppendAction(uint8_t ActionID, tSWFStream* Data);

private:
  void AddRest(int64_t delta);  // saturating: the rest never wraps
  void Advance(uint32_t bits);  // the cursor step of a successful bit read or write

  uint8_t* FBuf = nullptr;
  uint32_t FPosition = 0;
  uint32_t FSize = 0;
  uint32_t FAllSize = 0;
  int32_t FDataRest = 0;
  bool FMaster = true;
  uint8_t FBit = 8;
};
