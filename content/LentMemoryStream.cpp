#include "content/LentMemoryStream.h"

#include <algorithm>
#include <cstring>

using Microsoft::WRL::ComPtr;

ComPtr<TLentMemoryStream> TLentMemoryStream::Lend(const void* data, ULONG size) {
  return ComPtr<TLentMemoryStream>(new TLentMemoryStream(static_cast<const uint8_t*>(data), size));
}

void TLentMemoryStream::Return() {
  TLockGuard lock(FLock);
  // The lender's reference is one; any other is a receiver's.
  if (m_nRefCount > 1 && FOwned.empty() && FSize) {
    FOwned.assign(FData, FData + FSize);
    FData = FOwned.data();
  } else if (m_nRefCount <= 1) {
    FData = nullptr, FSize = 0, FPosition = 0;
  }
}

STDMETHODIMP TLentMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead)
    *pcbRead = 0;
  if (!pv && cb)
    return STG_E_INVALIDPOINTER;
  TLockGuard lock(FLock);
  const ULONG n = std::min(cb, FSize - FPosition);
  if (n)
    std::memcpy(pv, FData + FPosition, n);
  FPosition += n;
  if (pcbRead)
    *pcbRead = n;
  return S_OK;  // a short read is no error, as with the platform's memory streams
}

STDMETHODIMP TLentMemoryStream::Write(const void*, ULONG, ULONG* pcbWritten) {
  if (pcbWritten)
    *pcbWritten = 0;
  return STG_E_ACCESSDENIED;
}

STDMETHODIMP TLentMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  TLockGuard lock(FLock);
  LONGLONG base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = FPosition; break;
    case STREAM_SEEK_END: base = FSize; break;
    default: return STG_E_INVALIDFUNCTION;
  }
  const LONGLONG target = base + dlibMove.QuadPart;
  if (target < 0)
    return STG_E_INVALIDFUNCTION;
  // Past the end reads nothing, as a memory stream does.
  FPosition = ULONG(std::min<LONGLONG>(target, FSize));
  if (plibNewPosition)
    plibNewPosition->QuadPart = FPosition;
  return S_OK;
}

STDMETHODIMP TLentMemoryStream::SetSize(ULARGE_INTEGER) { return STG_E_ACCESSDENIED; }

STDMETHODIMP TLentMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                       ULARGE_INTEGER* pcbWritten) {
  if (!pstm)
    return STG_E_INVALIDPOINTER;
  TLockGuard lock(FLock);
  const ULONG n = ULONG(std::min<ULONGLONG>(cb.QuadPart, FSize - FPosition));
  ULONG written = 0;
  const HRESULT hr = n ? pstm->Write(FData + FPosition, n, &written) : S_OK;
  FPosition += n;
  if (pcbRead)
    pcbRead->QuadPart = n;
  if (pcbWritten)
    pcbWritten->QuadPart = written;
  return hr;
}

STDMETHODIMP TLentMemoryStream::Commit(DWORD) { return S_OK; }
STDMETHODIMP TLentMemoryStream::Revert() { return S_OK; }
STDMETHODIMP TLentMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
STDMETHODIMP TLentMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP TLentMemoryStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg)
    return STG_E_INVALIDPOINTER;
  TLockGuard lock(FLock);
  *pstatstg = STATSTG{};
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = FSize;
  pstatstg->grfMode = STGM_READ;
  return S_OK;
}

STDMETHODIMP TLentMemoryStream::Clone(IStream** ppstm) {
  if (!ppstm)
    return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  TLockGuard lock(FLock);
  // A clone is a receiver's from the start: it has its own copy.
  ComPtr<TLentMemoryStream> clone(new TLentMemoryStream(nullptr, 0));
  clone->FOwned.assign(FData, FData + FSize);
  clone->FData = clone->FOwned.data();
  clone->FSize = FSize;
  clone->FPosition = FPosition;
  *ppstm = clone.Detach();
  return S_OK;
}
