#include "base/StartupTrace.h"

#include <windows.h>

#include <cstdio>

namespace {

// The file stays open for appends; INVALID_HANDLE_VALUE when tracing is off.
HANDLE TraceFile() {
  static const HANDLE file = [] {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"KAVRIN_STARTUP_TRACE", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
      return INVALID_HANDLE_VALUE;
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }();
  return file;
}

}  // namespace

void StartupMark(const char* label) {
  const HANDLE file = TraceFile();
  if (file == INVALID_HANDLE_VALUE)
    return;
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%.6f %s\n", double(count.QuadPart) / double(frequency.QuadPart),
                              label);
  DWORD written = 0;
  if (n > 0)
    WriteFile(file, line, DWORD(n < int(sizeof line) ? n : int(sizeof line) - 1), &written, nullptr);
}

void StartupMarkOnce(bool& done, const char* label) {
  if (done)
    return;
  done = true;
  StartupMark(label);
}
