// Colours, fonts and the 32-bit bitmap the panel controls and the preview draw with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/Maths.h"

// A colour is a COLORREF, or a system colour when the top bit is set (the low byte
// then names a COLOR_ index), so a control can follow the system's scheme.
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000);
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clSilver = 0xC0C0C0;
COLORREF ColorToRGB(TColor color);
// The colour as an opaque 0xAARRGGBB pixel.
uint32_t ColorToArgb(TColor color);

// Small owners of GDI objects.
struct TGdiObject {
  HGDIOBJ Handle = nullptr;
  TGdiObject() = default;
  explicit TGdiObject(HGDIOBJ h) : Handle(h) {}
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  TGdiObject(TGdiObject&& o) noexcept : Handle(o.Handle) { o.Handle = nullptr; }
  TGdiObject& operator=(TGdiObject&& o) noexcept;
  ~TGdiObject() { Reset(); }
  void Reset(HGDIOBJ h = nullptr);
};

// Keeps an object selected into a DC and puts the previous one back.
class TSelectObject {
public:
  TSelectObject(HDC dc, HGDIOBJ object) : FDC(dc), FOld(SelectObject(dc, object)) {}
  TSelectObject(const TSelectObject&) = delete;
  TSelectObject& operator=(const TSelectObject&) = delete;
  ~TSelectObject() { SelectObject(FDC, FOld); }

private:
  HDC FDC;
  HGDIOBJ FOld;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

class TFont {
public:
  TFont() = default;
  TFont(const TFont& other) { Assign(other); }
  TFont& operator=(const TFont& other) {
    Assign(other);
    return *this;
  }

  const std::wstring& Name() const { return FName; }
  void SetName(const std::wstring& name);
  // Character height in pixels (the em height, not the cell height).
  int Height() const { return FHeight; }
  void SetHeight(int height);
  unsigned Style() const { return FStyle; }
  void SetStyle(unsigned style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  void Assign(const TFont& other);
  friend bool operator==(const TFont& a, const TFont& b) {
    return a.FName == b.FName && a.FHeight == b.FHeight && a.FStyle == b.FStyle &&
           a.FColor == b.FColor;
  }

  // Created on first use, dropped when the font changes.
  HFONT Handle() const;
  std::function<void()> OnChange;

private:
  void Changed();
  std::wstring FName = L"Tahoma";
  int FHeight = 11;
  unsigned FStyle = 0;
  TColor FColor = clWindowText;
  mutable TGdiObject FHandle;
};

// A 32-bit top-down DIB section with its own memory DC, pixels as 0xAARRGGBB.
class TBitmap32 {
public:
  TBitmap32() = default;
  TBitmap32(int width, int height) { SetSize(width, height); }
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;
  ~TBitmap32();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  // Resizes; the contents become undefined (transparent black after a real change).
  void SetSize(int width, int height);
  void Assign(const TBitmap32& other);
  uint32_t* Bits() { return FBits; }
  const uint32_t* Bits() const { return FBits; }
  uint32_t* ScanLine(int y) { return FBits + static_cast<size_t>(y) * FWidth; }
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t argb);
  HDC Canvas() const { return FDC; }
  HBITMAP Handle() const { return FBitmap; }

  void Clear(uint32_t argb);
  void FillRect(const TIntRect& r, uint32_t argb);
  // A one-pixel frame along the inside of r.
  void FrameRect(const TIntRect& r, uint32_t argb);
  // Sets the alpha of every pixel (GDI drawing leaves alpha 0 behind).
  void SetAlpha(uint8_t alpha);
  // Draws into dc's rectangle, stretched; alpha is ignored (the picture is opaque).
  void StretchDraw(HDC dc, const RECT& dest) const;

private:
  void Release();
  int FWidth = 0, FHeight = 0;
  uint32_t* FBits = nullptr;
  HBITMAP FBitmap = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};
