// JPEG pictures decoded through the Windows Imaging Component into a 32-bit
// top-down bitmap.
#pragma once

#include <cstddef>
#include <stdexcept>

#include "base/Stream.h"
#include "framework/Graphics.h"

class EInvalidGraphic : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TJPEGImage {
public:
  // Decodes the bytes; raises EInvalidGraphic when they are not a readable JPEG.
  void LoadFromMemory(const void* data, size_t size);
  // Reads the stream from its position to its end.
  void LoadFromStream(TStream& stream);
  int Width() const { return FBitmap.Width(); }
  int Height() const { return FBitmap.Height(); }
  bool Empty() const { return FBitmap.Empty(); }
  // The decoded picture, every pixel opaque.
  const TBitmap32& Bitmap() const { return FBitmap; }
  TBitmap32& Bitmap() { return FBitmap; }

private:
  TBitmap32 FBitmap;
};
