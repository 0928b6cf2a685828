#include "framework/Forms.h"

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

TScreen::~TScreen() {
  for (auto& [index, cursor] : FCursors) DestroyCursor(cursor);
}

HCURSOR TScreen::Cursors(int index) const {
  if (auto it = FCursors.find(index); it != FCursors.end() && it->second) return it->second;
  LPCWSTR id = IDC_ARROW;
  switch (index) {
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    case crHourGlass: id = IDC_WAIT; break;
    case crNo: id = IDC_NO; break;
    case crHandPoint: id = IDC_HAND; break;
    default: break;
  }
  return LoadCursorW(nullptr, id);  // shared system cursors need no freeing
}

void TScreen::SetCursors(int index, HCURSOR cursor) {
  if (auto it = FCursors.find(index); it != FCursors.end()) {
    if (it->second == cursor) return;
    DestroyCursor(it->second);
    FCursors.erase(it);
  }
  if (cursor) FCursors[index] = cursor;
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

RECT TScreen::WorkAreaRect() const {
  RECT r{0, 0, Width(), Height()};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

int TScreen::WorkAreaWidth() const {
  RECT r = WorkAreaRect();
  return r.right - r.left;
}

int TScreen::WorkAreaHeight() const {
  RECT r = WorkAreaRect();
  return r.bottom - r.top;
}

int TScreen::PixelsPerInch() const {
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi;
}
