#include "base/Stream.h"

#include <algorithm>
#include <vector>

int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("stream size cannot be changed"); }

// The offset in the message is worked out only after a short transfer, so streams that
// cannot tell their position (write-only adapters) still take whole-buffer transfers.
static std::string OffsetText(TStream& stream, int64_t moved) {
  try {
    return " at offset " + std::to_string(stream.Position() - moved);
  } catch (const EStreamError&) {
    return "";
  }
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  const int64_t moved = count < 0 ? 0 : Read(buffer, count);
  if (count < 0 || moved != count)
    throw EReadError("stream read error: " + std::to_string(count) + " bytes" + OffsetText(*this, moved));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const int64_t moved = count < 0 ? 0 : Write(buffer, count);
  if (count < 0 || moved != count)
    throw EWriteError("stream write error: " + std::to_string(count) + " bytes" + OffsetText(*this, moved));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 1 << 16;
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(left, kChunk);
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= n;
  }
  return count;
}

uint32_t TStream::ReadUInt32LE() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void TStream::WriteUInt32LE(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  WriteBuffer(b, 4);
}
