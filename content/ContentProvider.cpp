#include "content/ContentProvider.h"

#include "content/LentMemoryStream.h"

#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// Every notification announces one complete chunk: first and last at once.
constexpr DWORD kDataNotificationFlags = BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION;

HRESULT NotifyData(IBindStatusCallback* callback, IStream* stream, DWORD size) {
  FORMATETC format = {0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  STGMEDIUM medium = {};
  medium.tymed = TYMED_ISTREAM;
  medium.pstm = stream;
  medium.pUnkForRelease = nullptr;
  return callback->OnDataAvailable(kDataNotificationFlags, size, &format, &medium);
}

void SeekToStart(IStream* stream) {
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

// --- TContentProvider ---------------------------------------------------------------

TContentProvider::TContentProvider() {
  // A failure leaves no buffer; early writes then report nothing written.
  CreateStreamOnHGlobal(nullptr, TRUE, &m_pPreSavedData);
}

TContentProvider::~TContentProvider() = default;

ComPtr<IContentProvider> TContentProvider::Create(ComPtr<IStream>& AStream) {
  ComPtr<IContentProvider> provider = new TContentProvider();
  AStream = new TContentProviderStream(provider.Get());
  return provider;
}

void TContentProvider::StartBinding(IBindStatusCallback* callback) {
  if (!m_bStartBindingCalled) {
    callback->OnStartBinding(0, nullptr);
    m_bStartBindingCalled = true;
  }
}

HRESULT STDMETHODCALLTYPE TContentProvider::SetBindStatusCallback(IBindStatusCallback* pBindStatusCallback) {
  TLockGuard lock(m_cs);
  m_pBindStatusCallback = pBindStatusCallback;
  // A local reference: the component may re-enter us from inside a notification.
  ComPtr<IBindStatusCallback> callback = m_pBindStatusCallback;
  // Replay once; the buffer is gone after the first replay.
  if (!callback || !m_bDataSaved || !m_pPreSavedData)
    return S_OK;
  StartBinding(callback.Get());
  ComPtr<IStream> data = std::move(m_pPreSavedData);
  SeekToStart(data.Get());
  NotifyData(callback.Get(), data.Get(), m_dwSizeOfPreSavedData);  // result not looked at
  data.Reset();
  if (m_bEndOfData)
    callback->OnStopBinding(S_OK, nullptr);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TContentProvider::IsDataSaved() {
  TLockGuard lock(m_cs);
  return m_bDataSaved ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TContentProvider::EndOfData() {
  TLockGuard lock(m_cs);
  m_bEndOfData = true;
  ComPtr<IBindStatusCallback> callback = m_pBindStatusCallback;
  // A provider that never received a write sends nothing at all.
  if (m_bDataSaved && callback) {
    StartBinding(callback.Get());
    callback->OnStopBinding(S_OK, nullptr);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TContentProvider::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  // Memory streams refuse a null buffer even for 0 bytes; an empty write still counts.
  static const BYTE kNoBytes = 0;
  if (!pv && cb == 0)
    pv = &kNoBytes;
  TLockGuard lock(m_cs);
  m_bDataSaved = true;
  if (pcbWritten)
    *pcbWritten = 0;
  ComPtr<IBindStatusCallback> callback = m_pBindStatusCallback;
  if (!callback) {
    if (!m_pPreSavedData)
      return S_OK;
    ULONG written = 0;
    m_pPreSavedData->Write(pv, cb, &written);
    m_dwSizeOfPreSavedData += written;
    if (pcbWritten)
      *pcbWritten = written;
    return S_OK;
  }

  StartBinding(callback.Get());
  // The receiver reads the writer's bytes where they are; a receiver that keeps the
  // stream past the notification gets its own copy then.
  ComPtr<TLentMemoryStream> chunk = TLentMemoryStream::Lend(pv, cb);
  const HRESULT notified = NotifyData(callback.Get(), chunk.Get(), cb);
  chunk->Return();
  if (notified == S_OK && pcbWritten)
    *pcbWritten = cb;
  return S_OK;
}

// --- TContentProviderStream ---------------------------------------------------------

TContentProviderStream::TContentProviderStream(IContentProvider* provider) : m_pContentProvider(provider) {}

TContentProviderStream::~TContentProviderStream() {
  if (m_pContentProvider)
    m_pContentProvider->EndOfData();
}

// Not under the stream's lock: the provider serialises writes itself.
HRESULT STDMETHODCALLTYPE TContentProviderStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  return m_pContentProvider->Write(pv, cb, pcbWritten);
}

HRESULT STDMETHODCALLTYPE TContentProviderStream::Read(void*, ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TContentProviderStream::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TContentProviderStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TContentProviderStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                                         ULARGE_INTEGER*) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TContentProviderStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TContentProviderStream::Revert() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TContentProviderStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TContentProviderStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TContentProviderStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TContentProviderStream::Clone(IStream** ppstm) {
  if (ppstm)
    *ppstm = nullptr;
  return E_NOTIMPL;
}
