// A read-only IStream over bytes that someone else holds, for one data notification:
// the receiver reads the movie from the writer's own memory instead of from a copy.
// When the notification is over the lender calls Return(); a receiver that still
// holds the stream then gets a copy of its own, so it may keep reading as long as
// it likes.
#pragma once

#include "base/CriticalSection.h"
#include "com/ComObject.h"

#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

class TLentMemoryStream final : public TComObject<IStream> {
public:
  static Microsoft::WRL::ComPtr<TLentMemoryStream> Lend(const void* data, ULONG size);
  // The lent bytes go back: a copy is made only when the stream is still held.
  void Return();

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHODIMP Commit(DWORD grfCommitFlags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHODIMP Clone(IStream** ppstm) override;

private:
  TLentMemoryStream(const uint8_t* data, ULONG size) : FData(data), FSize(size) {}
  ~TLentMemoryStream() override = default;
  void EnterCount() override { FLock.Enter(); }
  void LeaveCount() override { FLock.Leave(); }

  TCriticalSection FLock;  // a receiver may read on a thread of its own
  const uint8_t* FData;
  ULONG FSize;
  ULONG FPosition = 0;
  std::vector<uint8_t> FOwned;  // the copy, once the lender took its bytes back
};
