#include "content/OleStream.h"

#include <algorithm>
#include <string>

// IStream counts are 32-bit.
static constexpr int64_t kMaxChunk = 0x7FFFFFFF;

int64_t TOleStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  auto* at = static_cast<uint8_t*>(buffer);
  while (total < count) {
    const ULONG want = static_cast<ULONG>(std::min(count - total, kMaxChunk));
    ULONG got = 0;
    if (FAILED(FStream->Read(at + total, want, &got)) || got == 0)
      break;
    total += got;
  }
  return total;
}

int64_t TOleStream::Write(const void* buffer, int64_t count) {
  if (count < 0)
    throw EWriteError("stream write error: negative count");
  int64_t total = 0;
  const auto* at = static_cast<const uint8_t*>(buffer);
  // A write of 0 bytes still reaches the stream: it counts as data written.
  do {
    const ULONG want = static_cast<ULONG>(std::min(count - total, kMaxChunk));
    ULONG written = 0;
    const HRESULT hr = FStream->Write(at + total, want, &written);
    if (FAILED(hr) || written != want)
      throw EWriteError("stream write error: " + std::to_string(count) + " bytes, " +
                        std::to_string(total + written) + " written");
    total += written;
  } while (total < count);
  return total;
}

int64_t TOleStream::Seek(int64_t, TSeekOrigin) { throw EStreamError("stream cannot seek"); }

int64_t TOleStream::Size() { throw EStreamError("stream has no size"); }
