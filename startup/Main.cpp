// orvinta.exe: the packaged player.
#include "base/StartupTrace.h"
#include "base/TextConversion.h"
#include "startup/StartupSequence.h"
#include "startup/UnitSequence.h"
#include "startup/Win32StartupPlatform.h"

#include <windows.h>

#include <exception>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  StartupMark("player: main");
  int exitCode = 1;
  try {
    InitializeUnits();
    StartupMark("player: units started");
    {
      TWin32StartupPlatform platform;
      exitCode = RunStartup(platform);
    }
  } catch (const std::exception& e) {
    // A unit that cannot start: there is no application object to report through.
    MessageBoxW(nullptr, MultiByteToWide(e.what(), CP_UTF8).c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
    exitCode = 1;
  }
  FinalizeUnits();
  return exitCode;
}
