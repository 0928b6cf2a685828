/*
 * Turns colours into pixels, keeps a lazily built GDI font, and owns a DIB section that is reached
 * both through GDI on FDC and directly through FBits. Font setters that change a value end in
 * Changed, which drops the cached handle so that the next Handle call builds a new one. SetSize
 * creates the bitmap and its DC, and Release takes them down in reverse. Because GDI may batch its
 * drawing, the order of GDI calls, GdiFlush and direct pixel access matters.
 */
#include "framework/Graphics.h"

#include <algorithm>
#include <cstring>

COLORREF ColorToRGB(TColor color) {
  if (color & clSystemColor) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color) & 0xFFFFFF;
}

// COLORREF keeps red in the low byte while a pixel keeps blue there, so the channels are taken
// apart and repacked: clRed, 0x0000FF, becomes 0xFFFF0000.
uint32_t ColorToArgb(TColor color) {
  COLORREF c = ColorToRGB(color);
  return MakeArgb(0xFF, GetRValue(c), GetGValue(c), GetBValue(c));
}

TGdiObject& TGdiObject::operator=(TGdiObject&& o) noexcept {
  // Without this test a self-move would delete the handle and then clear it.
  if (this != &o) {
    Reset(o.Handle);
    o.Handle = nullptr;
  }
  return *this;
}

// Takes ownership of h, which must not be the handle already held, since that one is deleted
// first.
void TGdiObject::Reset(HGDIOBJ h) {
  if (Handle) DeleteObject(Handle);
  Handle = h;
}

void TFont::SetName(const std::wstring& name) {
  if (name != FName) { FName = name; Changed(); }
}
void TFont::SetHeight(int height) {
  if (height != FHeight) { FHeight = height; Changed(); }
}
void TFont::SetStyle(unsigned style) {
  if (style != FStyle) { FStyle = style; Changed(); }
}
void TFont::SetColor(TColor color) {
  if (color != FColor) { FColor = color; Changed(); }
}

// Copies the four attributes but neither OnChange nor the handle, so each font owns its own HFONT,
// and a listener hears one change instead of four.
void TFont::Assign(const TFont& other) {
  if (*this == other) return;
  FName = other.FName;
  FHeight = other.FHeight;
  FStyle = other.FStyle;
  FColor = other.FColor;
  Changed();
}

void TFont::Changed() {
  // Dropped before the notification, so a listener that calls Handle gets the new font. An HFONT
  // fetched earlier is dead from here on.
  FHandle.Reset();
  if (OnChange) OnChange();
}

HFONT TFont::Handle() const {
  if (!FHandle.Handle) {
    LOGFONTW lf{};
    lf.lfHeight = -FHeight;  // negative: character height, not cell height
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters plus the terminator; a longer name is cut.
    lstrcpynW(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
    FHandle.Reset(CreateFontIndirectW(&lf));
  }
  return static_cast<HFONT>(FHandle.Handle);
}

TBitmap32::~TBitmap32() { Release(); }

void TBitmap32::Release() {
  if (FDC) {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
  }
  if (FBitmap) DeleteObject(FBitmap);
  FDC = nullptr;
  FBitmap = nullptr;
  FBits = nullptr;
  FOldBitmap = nullptr;
  FWidth = FHeight = 0;
}

void TBitmap32::SetSize(int width, int height) {
  if (width == FWidth && height == FHeight) return;
  // Released before the size check, so a zero or negative size leaves an empty bitmap, as does a
  // failed creation.
  Release();
  if (width <= 0 || height <= 0) return;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) throw std::bad_alloc();
  FBitmap = bmp;
  FBits = static_cast<uint32_t*>(bits);
  FWidth = width;
  FHeight = height;
  FDC = CreateCompatibleDC(nullptr);
  FOldBitmap = SelectObject(FDC, FBitmap);
  // Rows of 32-bit pixels need no padding, so the block is exactly width * height * 4 bytes; the
  // cast widens the product before it can overflow an int.
  std::memset(FBits, 0, static_cast<size_t>(width) * height * 4);
}

void TBitmap32::Assign(const TBitmap32& other) {
  if (this == &other) return;
  SetSize(other.FWidth, other.FHeight);
  if (!Empty())
    std::memcpy(FBits, other.FBits, static_cast<size_t>(FWidth) * FHeight * 4);
}

uint32_t TBitmap32::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  // Batched GDI drawing must reach the memory before it is read.
  GdiFlush();
  return FBits[static_cast<size_t>(y) * FWidth + x];
}

void TBitmap32::SetPixel(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  FBits[static_cast<size_t>(y) * FWidth + x] = argb;
}

void TBitmap32::Clear(uint32_t argb) { FillRect({0, 0, FWidth, FHeight}, argb); }

void TBitmap32::FillRect(const TIntRect& r, uint32_t argb) {
  GdiFlush();
  int l = std::max(r.Left, 0), t = std::max(r.Top, 0);
  int rr = std::min(r.Right, FWidth), b = std::min(r.Bottom, FHeight);
  // The max keeps the end from falling before the start: with Left 10 and Right -5 the range is 10
  // to 10, which is empty.
  for (int y = t; y < b; ++y) std::fill(ScanLine(y) + l, ScanLine(y) + std::max(l, rr), argb);
}

void TBitmap32::FrameRect(const TIntRect& r, uint32_t argb) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  FillRect({r.Left, r.Top, r.Right, r.Top + 1}, argb);
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, argb);
  FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, argb);
  FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, argb);
}

void TBitmap32::SetAlpha(uint8_t alpha) {
  GdiFlush();
  size_t n = static_cast<size_t>(FWidth) * FHeight;
  for (size_t i = 0; i < n; ++i) FBits[i] = (FBits[i] & 0xFFFFFF) | (uint32_t{alpha} << 24);
}

void TBitmap32::StretchDraw(HDC dc, const RECT& d) const {
  if (Empty()) return;
  int oldMode = SetStretchBltMode(dc, HALFTONE);
  // HALFTONE needs the brush origin set again after the mode is chosen, or the brush pattern can
  // be misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, FDC, 0, 0, FWidth, FHeight,
             SRCCOPY);
  SetStretchBltMode(dc, oldMode);
}
