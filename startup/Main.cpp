// orvinta.exe: the packaged player.
#include "startup/StartupSequence.h"
#include "startup/UnitSequence.h"
#include "startup/Win32StartupPlatform.h"

#include <windows.h>

#include <exception>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exitCode = 1;
  try {
    InitializeUnits();
    {
      TWin32StartupPlatform platform;
      exitCode = RunStartup(platform);
    }
  } catch (const std::exception& e) {
    const std::string text = e.what();
    MessageBoxW(nullptr, std::wstring(text.begin(), text.end()).c_str(), L"Orvinta", MB_OK | MB_ICONERROR);
    exitCode = 1;
  }
  FinalizeUnits();
  return exitCode;
}
