// Cursors made from a module's resources, so that asking twice gives the same handle.
// Cursors are never destroyed here: the module keeps using them.
#pragma once

#include "base/CriticalSection.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class TSavedCursor {
public:
  // lpCursorName: a number (a value not above 0xFFFF) or 8-bit text.
  TSavedCursor(HCURSOR c, HINSTANCE h, LPCSTR lpCursorName);
  // Same instance, and the same number or the same text: a number never equals a text,
  // so 5 and "#5" are different cursors here.
  bool Compare(HINSTANCE h, LPCSTR lpCursorName) const;

  HCURSOR hCur;
  HINSTANCE hInstance;
  bool bString;
  uint16_t nResId = 0;
  std::wstring strResName;
};

class TSavedCursors {
public:
  void SaveCursor(HCURSOR c, HINSTANCE h, LPCSTR lpCursorName);
  // The first saved cursor for h and the name, or 0.
  HCURSOR FindCursor(HINSTANCE h, LPCSTR lpCursorName);

private:
  std::vector<TSavedCursor> FSavedCursors;
  TCriticalSection m_cs;
};
