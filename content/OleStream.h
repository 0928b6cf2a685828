// The byte stream in front of an IStream that cannot seek (a content provider's
// stream): writes go to IStream Write, a short or failed write raises EWriteError,
// and position and size are not available. Freeing it releases the IStream.
#pragma once

#include "base/Stream.h"

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

class TOleStream final : public TStream {
public:
  explicit TOleStream(Microsoft::WRL::ComPtr<IStream> stream) : FStream(std::move(stream)) {}

  int64_t Read(void* buffer, int64_t count) override;
  // Answers count, or raises: a refusal by the consumer must not pass as success.
  int64_t Write(const void* buffer, int64_t count) override;
  // Raises EStreamError: the stream has no position.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

private:
  Microsoft::WRL::ComPtr<IStream> FStream;
};
