#include "loader/SavedCursors.h"

#include "base/TextConversion.h"

TSavedCursor::TSavedCursor(HCURSOR c, HINSTANCE h, LPCSTR lpCursorName)
    : hCur(c), hInstance(h), bString(!IS_INTRESOURCE(lpCursorName)) {
  if (bString)
    strResName = MultiByteToWide(lpCursorName, CP_ACP);
  else
    nResId = LOWORD(reinterpret_cast<uintptr_t>(lpCursorName));
}

bool TSavedCursor::Compare(HINSTANCE h, LPCSTR lpCursorName) const {
  if (h != hInstance)
    return false;
  if (IS_INTRESOURCE(lpCursorName))
    return !bString && nResId == LOWORD(reinterpret_cast<uintptr_t>(lpCursorName));
  return bString && strResName == MultiByteToWide(lpCursorName, CP_ACP);
}

void TSavedCursors::SaveCursor(HCURSOR c, HINSTANCE h, LPCSTR lpCursorName) {
  TLockGuard lock(m_cs);
  FSavedCursors.emplace_back(c, h, lpCursorName);
}

HCURSOR TSavedCursors::FindCursor(HINSTANCE h, LPCSTR lpCursorName) {
  TLockGuard lock(m_cs);
  for (const TSavedCursor& cursor : FSavedCursors)
    if (cursor.Compare(h, lpCursorName))
      return cursor.hCur;
  return nullptr;
}
