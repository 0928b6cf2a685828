// Starting a packaged player as a separate process and looking at it from outside:
// its windows, its message boxes and its exit code.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

class TPlayerProcess {
public:
  explicit TPlayerProcess(const std::filesystem::path& exe);
  ~TPlayerProcess();
  TPlayerProcess(const TPlayerProcess&) = delete;
  TPlayerProcess& operator=(const TPlayerProcess&) = delete;

  // A visible top-level window of the process whose class or caption matches (empty:
  // any), waited for up to timeoutMs.
  HWND WaitForWindow(const std::wstring& className, const std::wstring& caption, DWORD timeoutMs = 15000);
  std::vector<HWND> TopLevelWindows(bool visibleOnly = true);
  // The exit code, or STILL_ACTIVE after timeoutMs.
  DWORD WaitForExit(DWORD timeoutMs = 15000);
  DWORD Id() const { return FInfo.dwProcessId; }
  HANDLE Handle() const { return FInfo.hProcess; }

private:
  PROCESS_INFORMATION FInfo{};
};

std::wstring WindowText(HWND wnd);
std::wstring WindowClass(HWND wnd);
// The text of a message box (its static control) and pressing its OK button.
std::wstring MessageBoxText(HWND dialog);
void PressOk(HWND dialog);
