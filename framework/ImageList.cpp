#include "framework/ImageList.h"

#include <stdexcept>

TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), FWidth(width), FHeight(height) {
  FHandle = ImageList_Create(width, height, ILC_COLOR32, 4, 4);
  if (!FHandle) throw std::runtime_error("Cannot create an image list");
}

TImageList::~TImageList() { ImageList_Destroy(FHandle); }

int TImageList::Count() const { return ImageList_GetImageCount(FHandle); }

int TImageList::Add(const TBitmap32& picture) {
  if (picture.Width() != FWidth || picture.Height() != FHeight)
    throw std::invalid_argument("Image of the wrong size for the image list");
  // The list copies the pixels; the DIB must not be selected into a DC meanwhile,
  // so hand it a copy made for the purpose.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = FWidth;
  bi.bmiHeader.biHeight = -FHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!copy) throw std::bad_alloc();
  GdiFlush();
  // Premultiplied, as the list draws with per-pixel alpha.
  auto* dst = static_cast<uint32_t*>(bits);
  for (int i = 0; i < FWidth * FHeight; ++i) dst[i] = Premultiply(picture.Bits()[i]);
  int index = ImageList_Add(FHandle, copy, nullptr);
  DeleteObject(copy);
  return index;
}

void TImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
  ImageList_Draw(FHandle, index, dc, x, y, enabled ? ILD_NORMAL : ILD_BLEND50);
}

HICON TImageList::GetIcon(int index) const { return ImageList_GetIcon(FHandle, index, ILD_NORMAL); }
