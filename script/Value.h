// Values of the interpreter and the cells the collector manages. A value is a tagged
// union copied freely; strings and objects live on the heap and are reclaimed by the
// mark-and-sweep collector, so a value never owns what it points at.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace script {

class TObject;

enum class TCellKind : uint8_t { String, Object };

// Every collected thing is a cell on the heap's list.
struct TCell {
  TCell* FNextCell = nullptr;
  bool FMarked = false;
  TCellKind FKind;
  explicit TCell(TCellKind kind) : FKind(kind) {}
  TCell(const TCell&) = delete;
  TCell& operator=(const TCell&) = delete;
  virtual ~TCell() = default;
};

// Text is kept in UTF-16 code units: lengths, indexes and comparisons are by code unit.
// A string made by concatenation may be a prefix of a buffer it shares with the strings
// it was built from: appending to the longest of them extends the buffer in place, so a
// loop that keeps adding to one string copies each piece once, not the whole text again.
struct TStr final : TCell {
  TStr* FAtom = nullptr;    // the interned string of equal text (itself when interned)
  TStr* FFolded = nullptr;  // atom of the case-folded text, for names up to SWF 6
  int32_t FIndex = -1;      // atoms only: the array index the text spells, or -1
  bool FIsPath = false;     // atoms only: holds '.', '/' or ':' (a target path)
  explicit TStr(std::u16string text) : TCell(TCellKind::String), FOwn(std::move(text)) {}
  TStr(std::shared_ptr<std::u16string> buffer, size_t length)
      : TCell(TCellKind::String), FShared(std::move(buffer)), FLength(length) {}

  std::u16string_view Text() const {
    return FShared ? std::u16string_view(FShared->data(), FLength) : std::u16string_view(FOwn);
  }
  size_t Length() const { return FShared ? FLength : FOwn.size(); }
  bool Empty() const { return Length() == 0; }
  // The shared buffer when this string is its whole text and it has room for `more`
  // code units without moving.
  const std::shared_ptr<std::u16string>* GrowableBuffer(size_t more) const {
    return FShared && FShared->size() == FLength && FShared->capacity() - FLength >= more ? &FShared : nullptr;
  }

private:
  std::u16string FOwn;
  std::shared_ptr<std::u16string> FShared;
  size_t FLength = 0;
};

enum class TType : uint8_t { Undefined, Null, Boolean, Number, String, Object };

struct TValue {
  TType FType = TType::Undefined;
  union {
    bool FBool;
    double FNum;
    TStr* FStr;
    TObject* FObj;
    uint64_t FBits;
  };
  TValue() : FBits(0) {}
  // Copied field by field, not as one 16-byte block: the action loop updates the type
  // and the payload separately, and a wide read of two narrower writes stalls the CPU.
  TValue(const TValue& o) : FType(o.FType), FBits(o.FBits) {}
  TValue& operator=(const TValue& o) {
    FType = o.FType;
    FBits = o.FBits;
    return *this;
  }
  static TValue Null() { TValue v; v.FType = TType::Null; return v; }
  // The whole payload word in one store (FBool is its low byte on the targets we build).
  TValue(bool b) : FType(TType::Boolean), FBits(b ? 1u : 0u) {
    static_assert(std::endian::native == std::endian::little);
  }
  TValue(double d) : FType(TType::Number), FNum(d) {}
  TValue(int i) : FType(TType::Number), FNum(i) {}
  TValue(TStr* s) : FType(TType::String), FStr(s) {}
  TValue(TObject* o) : FType(o ? TType::Object : TType::Null), FObj(o) {}

  bool IsUndefined() const { return FType == TType::Undefined; }
  bool IsNull() const { return FType == TType::Null; }
  bool IsNullish() const { return FType <= TType::Null; }
  bool IsNumber() const { return FType == TType::Number; }
  bool IsString() const { return FType == TType::String; }
  bool IsObject() const { return FType == TType::Object; }
  bool IsBoolean() const { return FType == TType::Boolean; }
  TObject* AsObject() const { return FType == TType::Object ? FObj : nullptr; }
};

// Flash's printing of a number: 15 significant digits, exponent form from 1e15 up and
// below 1e-5, "NaN", "Infinity", "-Infinity", and 0 for negative zero.
std::string NumberToString(double d);
// Number.toString(radix) for radix 2..36: integral part and up to 52 fraction digits.
std::string NumberToRadixString(double d, int radix);

// String to number as the player of a given SWF version reads it:
// - SWF 4: the longest leading decimal number; nothing numeric, e.g. "", is 0.
// - SWF 5: leading whitespace, then a decimal number with optional sign, fraction and
//   exponent that runs to the end (trailing whitespace included makes it NaN); no digits,
//   the empty string among them, give NaN. "Infinity" is not a number literal here.
// - SWF 6 and later also read "0x" hexadecimal and, when the text starts with it, a
//   leading-zero octal ("010" is 8); both wrap to a signed 32-bit value.
double StringToNumber(std::u16string_view s, int version);

// ToInt32 of ECMA-262: modulo 2^32 wrap of the truncated value; NaN and infinities give 0.
int32_t ToInt32(double d);
inline uint32_t ToUint32(double d) { return static_cast<uint32_t>(ToInt32(d)); }
// ToInteger: truncation toward zero, NaN to 0 (infinities stay).
double ToInteger(double d);

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// SWF 5 and earlier store text in the author's code page; read as Windows-1252.
std::u16string AnsiToUtf16(std::string_view s);
std::u16string AsciiToUtf16(std::string_view s);

// Case folding for names of SWF 6 and earlier: ASCII and Latin-1 letters.
char16_t FoldChar(char16_t c);

}  // namespace script
