#include "loader/SavedCursors.h"

namespace {

std::wstring FromAnsi(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring result(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1)
    MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), n);
  return result;
}

}  // namespace

TSavedCursor::TSavedCursor(HCURSOR c, HINSTANCE h, LPCSTR lpCursorName)
    : hCur(c), hInstance(h), bString(!IS_INTRESOURCE(lpCursorName)) {
  if (bString)
    strResName = FromAnsi(lpCursorName);
  else
    nResId = LOWORD(reinterpret_cast<uintptr_t>(lpCursorName));
}

bool TSavedCursor::Compare(HINSTANCE h, LPCSTR lpCursorName) const {
  if (h != hInstance)
    return false;
  if (IS_INTRESOURCE(lpCursorName))
    return !bString && nResId == LOWORD(reinterpret_cast<uintptr_t>(lpCursorName));
  return bString && strResName == FromAnsi(lpCursorName);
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
