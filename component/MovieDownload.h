// Fetching one movie by URL: a URL moniker bound to storage with this object as the
// bind-status callback; the bytes go to the receiver as they arrive. The receiver is
// not counted: it detaches itself (Cancel) before it goes away or starts another.
#pragma once

#include "com/ComObject.h"

#include <urlmon.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace component {

class IMovieDataReceiver {
 public:
  // Before the first data, when the source knows how many bytes it holds (a hint
  // a receiver may use to make its buffer once).
  virtual void MovieDataSize(uint64_t /*bytes*/) {}
  virtual void MovieData(const uint8_t* data, size_t size) = 0;
  // The end of the data: S_OK when it arrived complete.
  virtual void MovieDataEnd(HRESULT result) = 0;

 protected:
  ~IMovieDataReceiver() = default;
};

class TMovieDownload final : public TComObject<IBindStatusCallback> {
 public:
  // Starts the binding; the receiver may hear of data before this returns.
  static Microsoft::WRL::ComPtr<TMovieDownload> Start(const std::wstring& url, IMovieDataReceiver& receiver);
  // Stops listening and lets go of the binding.
  void Cancel();

  STDMETHODIMP OnStartBinding(DWORD dwReserved, IBinding* pib) override;
  STDMETHODIMP GetPriority(LONG* pnPriority) override;
  STDMETHODIMP OnLowResource(DWORD reserved) override;
  STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
  STDMETHODIMP OnStopBinding(HRESULT hresult, LPCWSTR szError) override;
  STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
  STDMETHODIMP OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc, STGMEDIUM* pstgmed) override;
  STDMETHODIMP OnObjectAvailable(REFIID riid, IUnknown* punk) override;

 private:
  explicit TMovieDownload(IMovieDataReceiver& receiver);
  ~TMovieDownload() override = default;
  void ReadAll(IStream* stream);
  void Finish(HRESULT result);

  IMovieDataReceiver* FReceiver;
  Microsoft::WRL::ComPtr<IMoniker> FMoniker;
  Microsoft::WRL::ComPtr<IBindCtx> FBindCtx;
  Microsoft::WRL::ComPtr<IBinding> FBinding;
  bool FSizeTold = false;  // only the first piece's stream can speak for the whole
  std::vector<uint8_t> FBuffer;
};

}  // namespace component
