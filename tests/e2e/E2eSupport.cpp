#include "tests/e2e/E2eSupport.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unordered_set>

using Microsoft::WRL::ComPtr;
namespace fs = std::filesystem;

fs::path FromBuildPath(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] == '/')
    p = "Z:" + p;
  return fs::path(p).make_preferred();
}

DWORD RunProgram(const fs::path& exe, const std::vector<std::wstring>& args, const fs::path& folder,
                 DWORD timeoutMs) {
  std::wstring cmd = L"\"" + exe.wstring() + L"\"";
  for (const auto& a : args)
    cmd += L" \"" + a + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
    throw std::runtime_error("cannot start " + exe.string() + " (error " + std::to_string(GetLastError()) + ")");
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

namespace {

// Other test programs share the display: a grid of points of the client area must all
// be the window's own.
bool Unobscured(HWND wnd, int w, int h) {
  constexpr int kSteps = 8;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      POINT pt{std::min(w - 1, w * i / kSteps), std::min(h - 1, h * j / kSteps)};
      ClientToScreen(wnd, &pt);
      if (WindowFromPoint(pt) != wnd)
        return false;
    }
  return true;
}

}  // namespace

bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs)
      return false;
    Sleep(20);
  }
  return true;
}

namespace {

BOOL CALLBACK FindComponent(HWND child, LPARAM lp) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  if (std::wcscmp(name, kComponentClass) == 0) {
    *reinterpret_cast<HWND*>(lp) = child;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND ComponentWindow(HWND form) {
  HWND found = nullptr;
  Eventually([&] {
    found = nullptr;
    EnumChildWindows(form, FindComponent, reinterpret_cast<LPARAM>(&found));
    RECT r{};
    return found && IsWindowVisible(found) && GetClientRect(found, &r) && r.right > 0 && r.bottom > 0;
  });
  return found;
}

TPicture CaptureWindow(HWND wnd) {
  TPicture p;
  RECT r{};
  GetClientRect(wnd, &r);
  p.Width = r.right - r.left;
  p.Height = r.bottom - r.top;
  if (p.Width <= 0 || p.Height <= 0 || !Unobscured(wnd, p.Width, p.Height))
    return TPicture{};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.Width;
  bi.bmiHeader.biHeight = -p.Height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // The screen where the window's client area is.
  POINT origin{0, 0};
  ClientToScreen(wnd, &origin);
  HDC src = GetDC(nullptr);
  BitBlt(mem, 0, 0, p.Width, p.Height, src, origin.x, origin.y, SRCCOPY);
  ReleaseDC(nullptr, src);
  GdiFlush();
  p.Pixels.resize(size_t(p.Width) * size_t(p.Height));
  const auto* px = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < p.Pixels.size(); ++i)
    p.Pixels[i] = px[i] & 0xFFFFFF;
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  return p;
}

TPicture ReadPng(const fs::path& file) {
  TPicture p;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT w = 0, h = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                        nullptr, 0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&w, &h))) {
      std::vector<uint32_t> px(size_t(w) * h);
      if (SUCCEEDED(converter->CopyPixels(nullptr, w * 4, UINT(px.size() * 4), reinterpret_cast<BYTE*>(px.data())))) {
        p.Width = int(w);
        p.Height = int(h);
        for (auto& v : px)
          v &= 0xFFFFFF;
        p.Pixels = std::move(px);
      }
    }
  }
  if (SUCCEEDED(init))
    CoUninitialize();
  return p;
}

namespace {

int Channel(uint32_t px, int c) { return int((px >> (8 * c)) & 0xFF); }

}  // namespace

double Psnr(const TPicture& a, const TPicture& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.empty())
    return 0;
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = Channel(a.Pixels[i], c) - Channel(b.Pixels[i], c);
      sum += d * d;
    }
  const double mse = sum / (double(a.Pixels.size()) * 3);
  return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

double ShareWithin(const TPicture& a, const TPicture& b, int tolerance) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.empty())
    return 0;
  size_t within = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) {
    bool ok = true;
    for (int c = 0; c < 3; ++c)
      ok &= std::abs(Channel(a.Pixels[i], c) - Channel(b.Pixels[i], c)) <= tolerance;
    within += ok;
  }
  return double(within) / double(a.Pixels.size());
}

size_t DistinctColours(const TPicture& p) {
  return std::unordered_set<uint32_t>(p.Pixels.begin(), p.Pixels.end()).size();
}

RECT DifferingArea(const TPicture& a, const TPicture& b) {
  RECT r{a.Width, a.Height, 0, 0};
  if (a.Width != b.Width || a.Height != b.Height)
    return RECT{};
  for (int y = 0; y < a.Height; ++y)
    for (int x = 0; x < a.Width; ++x)
      if (a.At(x, y) != b.At(x, y)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r.right > r.left ? r : RECT{};
}

fs::path SinkFile() {
  const char* sink = std::getenv("KAVRIN_AUDIO_SINK");
  return sink ? FromBuildPath(sink) : fs::path();
}

std::vector<int16_t> ReadSink() {
  std::ifstream in(SinkFile(), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::set<fs::path> FilesBelow(const fs::path& folder) {
  std::set<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec))
      files.insert(fs::relative(it->path(), folder, ec));
  return files;
}
