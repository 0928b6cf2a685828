// The program's main routine: refuse a second start, walk the payload and put each
// block into effect, create the player window and run the message loop. The decisions
// are plain logic; everything that touches the platform goes through IStartupPlatform.
#pragma once

#include "base/MemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>

class IStartupPlatform {
public:
  virtual ~IStartupPlatform() = default;

  // The file-name part (no folder) of the executable's own path.
  virtual std::wstring ExecutableFileName() = 0;
  // Creates the named single-instance mapping; answers true when it already existed.
  virtual bool CreateInstanceMapping(const std::wstring& name) = 0;
  virtual void CloseInstanceMapping() = 0;
  // A message box; owned by the application window, or by no window.
  virtual void ShowMessage(const std::wstring& text, const std::wstring& caption, bool ownedByApplication) = 0;

  virtual void InitializeApplication() = 0;
  // The executable opened for reading, shared for reading and writing.
  virtual std::unique_ptr<TStream> OpenExecutable() = 0;

  virtual void InstallIcon(TMemoryStream& iconFile) = 0;
  // Installs the cursor file as cursor number 1; leaves no file behind.
  virtual void InstallCursor(TMemoryStream& cursorFile) = 0;
  virtual void SetFlashModule(TMemoryStream& moduleImage) = 0;
  virtual uint32_t InstalledFlashVersion() = 0;
  virtual std::wstring AnsiToWide(const std::string& ansi) = 0;
  virtual void ShowSplash(TMemoryStream& jpeg) = 0;

  // Step 8: main window off the taskbar, title, player window as the main window.
  virtual void SetMainFormOnTaskBar(bool on) = 0;
  virtual void SetApplicationTitle(const std::wstring& title) = 0;
  virtual void CreateMainWindow() = 0;
  // Step 9: the 3000 ms wait with the splash on screen, then the splash freed.
  virtual bool HasSplash() = 0;
  virtual void WaitAndFreeSplash() = 0;
  virtual void RunMessageLoop() = 0;

  // The top-level error handler: the error's message to the user.
  virtual void ReportError(const std::string& message) = 0;
};

// Runs the whole sequence and answers the process exit code: 0 after the message loop,
// a refused second start or the warning; 1 when start-up ended by an error.
int RunStartup(IStartupPlatform& platform);

inline constexpr wchar_t kSecondInstanceText[] = L"One instance of Flash player already exists";
inline constexpr wchar_t kSecondInstanceCaption[] = L"Information";
inline constexpr wchar_t kWarningCaption[] = L"Warning!";
inline constexpr wchar_t kApplicationTitle[] = L"Orvinta";
inline constexpr uint32_t kSplashWaitMs = 3000;
