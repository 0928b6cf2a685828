#include "player/SplashWindow.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kSplashClass[] = L"TfrmSplash";

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    throw EReadError(std::string("the splash picture cannot be decoded: ") + what + " failed (" + code + ")");
  }
}

// A 32-bit top-down DIB section holding the decoded picture.
HBITMAP DecodeJpeg(TMemoryStream& jpeg, int& width, int& height) {
  ComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
        "creating the imaging factory");
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(&stream), "creating a stream");
  Check(stream->InitializeFromMemory(jpeg.Memory(), static_cast<DWORD>(jpeg.Size())), "reading the data");
  ComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder), "creating the JPEG decoder");
  Check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand), "reading the JPEG header");
  ComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "reading the picture");
  ComPtr<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(&converter), "creating a converter");
  Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                              WICBitmapPaletteTypeCustom),
        "converting the picture");
  UINT w = 0, h = 0;
  Check(converter->GetSize(&w, &h), "reading the size");
  if (w == 0 || h == 0 || w > 16384 || h > 16384)
    throw EReadError("the splash picture has an unusable size");

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = LONG(w);
  bi.bmiHeader.biHeight = -LONG(h);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp)
    throw EReadError("the splash picture is too large");
  const HRESULT hr = converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits));
  if (FAILED(hr)) {
    DeleteObject(bmp);
    Check(hr, "decoding the pixels");
  }
  width = int(w);
  height = int(h);
  return bmp;
}

}  // namespace

TfrmSplash::TfrmSplash(HWND owner, TMemoryStream& jpeg) {
  FPicture = DecodeJpeg(jpeg, FPictureWidth, FPictureHeight);
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kSplashClass;
  RegisterClassExW(&wc);
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const int w = std::min(FPictureWidth, screenW), h = std::min(FPictureHeight, screenH);
  FHandle = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSplashClass, L"", WS_POPUP, (screenW - w) / 2,
                            (screenH - h) / 2, w, h, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (!FHandle) {
    DeleteObject(FPicture);
    throw EStreamError("cannot create the splash window");
  }
}

TfrmSplash::~TfrmSplash() {
  if (FHandle)
    DestroyWindow(FHandle);
  if (FPicture)
    DeleteObject(FPicture);
}

void TfrmSplash::FormShow() {
  SetWindowPos(FHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(FHandle);
}

void TfrmSplash::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  RECT rc;
  GetClientRect(FHandle, &rc);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, FPicture);
  SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, FPictureWidth, FPictureHeight, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  EndPaint(FHandle, &ps);
}

LRESULT CALLBACK TfrmSplash::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  auto* self = reinterpret_cast<TfrmSplash*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (msg == WM_PAINT && self) {
    self->Paint();
    return 0;
  }
  if (msg == WM_ERASEBKGND)
    return 1;
  return DefWindowProcW(wnd, msg, wp, lp);
}
