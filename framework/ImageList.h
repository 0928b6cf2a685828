// A list of small 32-bit images (16 x 16 by default) over a system image list, so
// a taskbar thumbnail toolbar can use its handle directly.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/Component.h"
#include "framework/Graphics.h"

class TImageList : public TComponent {
public:
  explicit TImageList(TComponent* owner, int width = 16, int height = 16);
  ~TImageList() override;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const;
  // Adds a picture of the list's size (with per-pixel alpha); answers its index.
  int Add(const TBitmap32& picture);
  void Draw(HDC dc, int x, int y, int index, bool enabled = true) const;
  // A new icon of the image (the caller destroys it).
  HICON GetIcon(int index) const;
  HIMAGELIST Handle() const { return FHandle; }

private:
  int FWidth, FHeight;
  HIMAGELIST FHandle;
};
