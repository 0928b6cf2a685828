// Builds small PE32 files for the tests, so each case shows how its image was made:
// headers at file offset 0 (SizeOfHeaders 0x200), sections with their raw data placed
// one after another at file alignment 0x200, directories pointing where the case says.
#pragma once

#include "loader/PEImage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pewriter {

// Stores the low byte first, so 0x014C lands as 4C 01 whatever the host's byte order. A buffer
// that is too short grows to fit, with zeros in the gap; one that is long enough keeps its size
// and has two bytes overwritten.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (b.size() < at + 2)
    b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4)
    b.resize(at + 4);
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes the terminating zero too, hence the extra byte in both the growth check and the copy.
inline void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  if (b.size() < at + s.size() + 1)
    b.resize(at + s.size() + 1);
  std::memcpy(b.data() + at, s.c_str(), s.size() + 1);
}
// Does no bounds check: at + 3 must lie inside the buffer. The top byte is widened to unsigned
// before the shift, because 0x80 or more shifted by 24 would not fit a signed int.
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// VirtualSize is independent of Raw, so a case can describe a section whose memory is larger than
// its file data, or one with no file data.
struct TSection {
  uint32_t VirtualAddress = 0;
  uint32_t VirtualSize = 0;
  std::vector<uint8_t> Raw;  // SizeOfRawData is its size
};

// Build copies these values without checking them against each other. SizeOfImage in particular is
// not derived from Sections, so a case that places a section beyond 0x4000 has to raise it itself.
struct TImageSpec {
  uint32_t ImageBase = 0x10000000;
  uint32_t SizeOfImage = 0x4000;
  uint32_t AddressOfEntryPoint = 0;
  TDataDirectory Directory[ImageDirectoryCount];
  std::vector<TSection> Sections;
};

constexpr uint32_t kNtOffset = 0x40;
// 24 is the 4-byte signature plus the 20-byte file header, giving 0x58.
constexpr uint32_t kOptionalOffset = kNtOffset + 24;
// The table starts at 0x138, which leaves 200 bytes before 0x200: room for five 40-byte section
// headers. Build does not check the count, so a spec must stay within that.
constexpr uint32_t kSectionTableOffset = kOptionalOffset + 224;
constexpr uint32_t kHeadersSize = 0x200;

inline std::vector<uint8_t> Build(const TImageSpec& spec) {
  std::vector<uint8_t> f(kHeadersSize, 0);
  f[0] = 'M';
  f[1] = 'Z';
  Put32(f, 0x3C, kNtOffset);
  std::memcpy(f.data() + kNtOffset, "PE\0\0", 4);
  Put16(f, kNtOffset + 4, 0x014C);
  Put16(f, kNtOffset + 6, static_cast<uint16_t>(spec.Sections.size()));
  Put16(f, kNtOffset + 20, 224);
  Put16(f, kNtOffset + 22, 0x2102);  // executable, 32-bit, DLL
  Put16(f, kOptionalOffset, 0x010B);
  Put32(f, kOptionalOffset + 16, spec.AddressOfEntryPoint);
  Put32(f, kOptionalOffset + 28, spec.ImageBase);
  Put32(f, kOptionalOffset + 32, 0x1000);  // section alignment
  Put32(f, kOptionalOffset + 36, 0x200);   // file alignment
  Put32(f, kOptionalOffset + 56, spec.SizeOfImage);
  Put32(f, kOptionalOffset + 60, kHeadersSize);
  Put32(f, kOptionalOffset + 92, ImageDirectoryCount);
  for (unsigned i = 0; i < ImageDirectoryCount; ++i) {
    Put32(f, kOptionalOffset + 96 + 8 * i, spec.Directory[i].VirtualAddress);
    Put32(f, kOptionalOffset + 96 + 8 * i + 4, spec.Directory[i].Size);
  }
  uint32_t raw = kHeadersSize;
  for (size_t i = 0; i < spec.Sections.size(); ++i) {
    const TSection& s = spec.Sections[i];
    const size_t h = kSectionTableOffset + 40 * i;
    std::memcpy(f.data() + h, ".sect", 5);
    Put32(f, h + 8, s.VirtualSize);
    Put32(f, h + 12, s.VirtualAddress);
    Put32(f, h + 16, static_cast<uint32_t>(s.Raw.size()));
    // A section without data gets file pointer 0 and takes no file space, so the next section
    // reuses the same raw offset.
    Put32(f, h + 20, s.Raw.empty() ? 0 : raw);
    Put32(f, h + 36, 0xE0000060);
    if (!s.Raw.empty()) {
      f.resize(raw);
      f.insert(f.end(), s.Raw.begin(), s.Raw.end());
      // Rounds the end of the data up to the next multiple of 0x200. With 0x123 bytes placed at
      // 0x200 the file ends at 0x323, and 0x323 + 0x1FF = 0x522 is masked to 0x400. The header
      // still holds the unpadded 0x123.
      raw = (static_cast<uint32_t>(f.size()) + 0x1FF) & ~0x1FFu;
      f.resize(raw);
    }
  }
  return f;
}

// Offsets into a built (or any) PE32 file, for mutating it.
inline uint32_t NtOffset(const std::vector<uint8_t>& f) { return Get32(f, 0x3C); }
inline uint32_t OptionalOffset(const std::vector<uint8_t>& f) { return NtOffset(f) + 24; }
inline uint32_t DirectoryOffset(const std::vector<uint8_t>& f, unsigned index) {
  return OptionalOffset(f) + 96 + 8 * index;
}
inline uint32_t SectionHeaderOffset(const std::vector<uint8_t>& f, unsigned index) {
  // Uses the size stored in the file, not the 224 that Build writes, so the result follows a file
  // whose optional header has another length.
  const uint32_t sizeOfOptional = f[NtOffset(f) + 20] | (f[NtOffset(f) + 21] << 8);
  return OptionalOffset(f) + sizeOfOptional + 40 * index;
}
// File offset of an image offset, through the section table.
inline uint32_t FileOffsetOfRva(const std::vector<uint8_t>& f, uint32_t rva) {
  const unsigned count = f[NtOffset(f) + 6] | (f[NtOffset(f) + 7] << 8);
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t h = SectionHeaderOffset(f, i);
    const uint32_t va = Get32(f, h + 12), raw = Get32(f, h + 16), ptr = Get32(f, h + 20);
    // Testing rva >= va first keeps the subtraction from wrapping. For a section at 0x1000 with
    // 0x200 raw bytes at file offset 0x200, 0x1010 gives 0x210. An offset past the raw data
    // matches no section and comes back unchanged.
    if (rva >= va && rva - va < raw)
      return ptr + (rva - va);
  }
  return rva;  // in the headers
}

}  // namespace pewriter
