// A stream over a growable block of memory it owns.
#pragma once

#include "base/Stream.h"

#include <utility>
#include <vector>

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  TMemoryStream(TMemoryStream&& other) noexcept : FData(std::move(other.FData)), FPosition(other.FPosition) {
    other.FPosition = 0;
  }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t newSize) override;

  void Clear();
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  // Replaces the contents with all of source (from its start); position ends at 0.
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& dest) const;
  const std::vector<uint8_t>& Bytes() const { return FData; }

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};
