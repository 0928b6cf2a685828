// TfrmSplash: the payload's JPEG on a borderless topmost window while the player starts.
#pragma once

#include "base/MemoryStream.h"

#include <windows.h>

class TfrmSplash {
public:
  // Decodes the JPEG (raises EReadError when it cannot be decoded) and sizes the window
  // to the picture, at most the screen in each dimension; the picture is stretched in.
  TfrmSplash(HWND owner, TMemoryStream& jpeg);
  ~TfrmSplash();
  TfrmSplash(const TfrmSplash&) = delete;
  TfrmSplash& operator=(const TfrmSplash&) = delete;

  // Shows it topmost and paints it at once.
  void FormShow();
  HWND Handle() const { return FHandle; }

private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint();

  HWND FHandle = nullptr;
  HBITMAP FPicture = nullptr;
  int FPictureWidth = 0, FPictureHeight = 0;
};
