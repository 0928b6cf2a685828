#include "base/MemoryStream.h"

#include <algorithm>
#include <cstring>

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition >= Size())
    return 0;
  const int64_t n = std::min(count, Size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0)
    return 0;
  const int64_t end = FPosition + count;
  if (end > Size())
    FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent)
    base = FPosition;
  else if (origin == TSeekOrigin::soEnd)
    base = Size();
  const int64_t pos = base + offset;
  if (pos < 0)
    throw EStreamError("seek before the start of the stream (offset " + std::to_string(pos) + ")");
  FPosition = pos;  // past the end is allowed; a later write extends the data
  return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0)
    throw EStreamError("negative stream size");
  FData.resize(static_cast<size_t>(newSize));
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t n = source.Size();
  FData.resize(static_cast<size_t>(n));
  FPosition = 0;
  if (n > 0)
    source.ReadBuffer(FData.data(), n);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  if (!FData.empty())
    dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}
