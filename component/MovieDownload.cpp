#include "component/MovieDownload.h"

namespace component {

TMovieDownload::TMovieDownload(IMovieDataReceiver& receiver) : FReceiver(&receiver) {}

Microsoft::WRL::ComPtr<TMovieDownload> TMovieDownload::Start(const std::wstring& url, IMovieDataReceiver& receiver) {
  Microsoft::WRL::ComPtr<TMovieDownload> d(new TMovieDownload(receiver));
  HRESULT hr = CreateURLMoniker(nullptr, url.c_str(), &d->FMoniker);
  if (SUCCEEDED(hr)) hr = CreateBindCtx(0, &d->FBindCtx);
  if (SUCCEEDED(hr)) hr = RegisterBindStatusCallback(d->FBindCtx.Get(), d.Get(), nullptr, 0);
  if (FAILED(hr)) {
    d->Finish(hr);
    return d;
  }
  Microsoft::WRL::ComPtr<IStream> stream;
  // Keeps the moniker and context while the platform may still call back inside.
  Microsoft::WRL::ComPtr<TMovieDownload> self = d;
  hr = d->FMoniker->BindToStorage(d->FBindCtx.Get(), nullptr, IID_IStream,
                                  reinterpret_cast<void**>(stream.GetAddressOf()));
  if (hr == S_OK && stream) {
    // A synchronous binding: the whole movie is in the stream now.
    d->ReadAll(stream.Get());
    d->Finish(S_OK);
  } else if (FAILED(hr)) {
    d->Finish(hr);
  }
  // MK_S_ASYNCHRONOUS (or S_OK without a stream): the callback brings the data.
  return d;
}

void TMovieDownload::Cancel() {
  FReceiver = nullptr;
  if (FBinding) FBinding->Abort();
  Finish(E_ABORT);
}

void TMovieDownload::Finish(HRESULT result) {
  IMovieDataReceiver* receiver = FReceiver;
  FReceiver = nullptr;
  // The bind context holds this callback: letting go of it breaks the cycle.
  if (FBindCtx) RevokeBindStatusCallback(FBindCtx.Get(), this);
  FBinding.Reset();
  FBindCtx.Reset();
  FMoniker.Reset();
  if (receiver) receiver->MovieDataEnd(result);
}

void TMovieDownload::ReadAll(IStream* stream) {
  if (!FSizeTold) {
    FSizeTold = true;
    STATSTG stat{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart > 0 && FReceiver)
      FReceiver->MovieDataSize(stat.cbSize.QuadPart);
  }
  // Large reads: each piece is parsed as it arrives, and a large movie is many pieces.
  FBuffer.resize(1 << 20);
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(FBuffer.data(), static_cast<ULONG>(FBuffer.size()), &read);
    if (read > 0 && FReceiver) FReceiver->MovieData(FBuffer.data(), read);
    if (hr != S_OK || read == 0) break;  // S_FALSE: nothing more now; E_PENDING: later
  }
}

STDMETHODIMP TMovieDownload::OnStartBinding(DWORD, IBinding* pib) {
  FBinding = pib;
  return S_OK;
}

STDMETHODIMP TMovieDownload::GetPriority(LONG* pnPriority) {
  if (!pnPriority) return E_POINTER;
  *pnPriority = THREAD_PRIORITY_NORMAL;
  return S_OK;
}

STDMETHODIMP TMovieDownload::OnLowResource(DWORD) { return S_OK; }
STDMETHODIMP TMovieDownload::OnProgress(ULONG, ULONG, ULONG, LPCWSTR) { return S_OK; }

STDMETHODIMP TMovieDownload::OnStopBinding(HRESULT hresult, LPCWSTR) {
  Microsoft::WRL::ComPtr<TMovieDownload> self(this);
  Finish(hresult);
  return S_OK;
}

STDMETHODIMP TMovieDownload::GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) {
  if (!grfBINDF || !pbindinfo) return E_POINTER;
  *grfBINDF = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_GETNEWESTVERSION;
  const ULONG size = pbindinfo->cbSize;
  ZeroMemory(pbindinfo, size);
  pbindinfo->cbSize = size;
  pbindinfo->dwBindVerb = BINDVERB_GET;
  return S_OK;
}

STDMETHODIMP TMovieDownload::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* pstgmed) {
  if (!FReceiver) return E_ABORT;
  if (!pstgmed || pstgmed->tymed != TYMED_ISTREAM || !pstgmed->pstm) return S_OK;
  Microsoft::WRL::ComPtr<TMovieDownload> self(this);
  ReadAll(pstgmed->pstm);
  return S_OK;
}

STDMETHODIMP TMovieDownload::OnObjectAvailable(REFIID, IUnknown*) { return S_OK; }

}  // namespace component
