#include "startup/Win32StartupPlatform.h"

#include "base/HandleStream.h"
#include "base/Win32Helpers.h"
#include "loader/FlashOCXCodeProvider.h"
#include "startup/IconFile.h"
#include "startup/PlayerState.h"
#include "startup/SettingsFields.h"

#include <string>
#include <vector>

HCURSOR PayloadCursor = nullptr;

namespace {

constexpr wchar_t kMainWindowClass[] = L"KavrinPlayerWindow";
constexpr wchar_t kDefaultCaption[] = L"Zelkor Flash Player";

std::wstring Utf8ToWide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), w.data(), n);
  return w;
}

[[noreturn]] void RaiseLastError(const std::string& what) {
  throw EStreamError(what + " (error " + std::to_string(GetLastError()) + ")");
}

LRESULT CALLBACK MainWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT && UseCustomCursor == 1 && PayloadCursor) {
        SetCursor(PayloadCursor);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

TWin32StartupPlatform::TWin32StartupPlatform() : FExePath(ModuleFileName()) {
  // Until the title is set, the application is known by its file's base name.
  const auto slash = FExePath.find_last_of(L"\\/");
  FTitle = FExePath.substr(slash == std::wstring::npos ? 0 : slash + 1);
  if (const auto dot = FTitle.rfind(L'.'); dot != std::wstring::npos)
    FTitle.resize(dot);
}

TWin32StartupPlatform::~TWin32StartupPlatform() {
  CloseInstanceMapping();
  FSplash.reset();
  if (FMainWindow && IsWindow(FMainWindow))
    DestroyWindow(FMainWindow);
  if (FBigIcon)
    DestroyIcon(FBigIcon);
  if (FSmallIcon)
    DestroyIcon(FSmallIcon);
  if (FOleInitialized)
    OleUninitialize();
}

std::wstring TWin32StartupPlatform::ExecutableFileName() {
  const auto slash = FExePath.find_last_of(L"\\/");
  return FExePath.substr(slash == std::wstring::npos ? 0 : slash + 1);
}

bool TWin32StartupPlatform::CreateInstanceMapping(const std::wstring& name) {
  FInstanceMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1024, name.c_str());
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

void TWin32StartupPlatform::CloseInstanceMapping() {
  if (FInstanceMapping) {
    CloseHandle(FInstanceMapping);
    FInstanceMapping = nullptr;
  }
}

void TWin32StartupPlatform::ShowMessage(const std::wstring& text, const std::wstring& caption, bool ownedByApplication) {
  MessageBoxW(ownedByApplication ? FMainWindow : nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void TWin32StartupPlatform::InitializeApplication() {
  // The one UI thread hosts an OLE control and decodes pictures with WIC.
  FOleInitialized = SUCCEEDED(OleInitialize(nullptr));
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kMainWindowClass;
  RegisterClassExW(&wc);
}

std::unique_ptr<TStream> TWin32StartupPlatform::OpenExecutable() {
  // The program is running from this file, so others must keep reading and writing it.
  return std::make_unique<TFileStream>(FExePath, fmOpenRead | fmShareDenyNone);
}

void TWin32StartupPlatform::InstallIcon(TMemoryStream& iconFile) {
  HICON big = CreateIconFromIconFile(iconFile, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  HICON small = CreateIconFromIconFile(iconFile, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  if (FBigIcon)
    DestroyIcon(FBigIcon);
  if (FSmallIcon)
    DestroyIcon(FSmallIcon);
  FBigIcon = big;
  FSmallIcon = small;
}

void TWin32StartupPlatform::InstallCursor(TMemoryStream& cursorFile) {
  // LoadCursorFromFileW wants a file (it also takes animated cursors). The file goes to
  // a unique name in the user's temporary folder, never beside the executable, which
  // may be read-only, and is deleted at once.
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"kvc", 0, name))
    RaiseLastError("cannot create a temporary file for the cursor");
  HCURSOR cursor = nullptr;
  try {
    {
      TFileStream out(name, fmCreate);
      cursorFile.SaveToStream(out);
    }
    cursor = LoadCursorFromFileW(name);
  } catch (...) {
    DeleteFileW(name);
    throw;
  }
  DeleteFileW(name);
  if (PayloadCursor)
    DestroyCursor(PayloadCursor);
  PayloadCursor = cursor;  // a cursor that failed to load leaves number 1 empty
}

void TWin32StartupPlatform::SetFlashModule(TMemoryStream& moduleImage) { SetFlashOCXCodeFromStream(moduleImage); }

uint32_t TWin32StartupPlatform::InstalledFlashVersion() { return GetInstalledFlashOCXVersion(); }

std::wstring TWin32StartupPlatform::AnsiToWide(const std::string& ansi) {
  if (ansi.empty())
    return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), w.data(), n);
  return w;
}

void TWin32StartupPlatform::ShowSplash(TMemoryStream& jpeg) {
  auto splash = std::make_unique<TfrmSplash>(nullptr, jpeg);
  splash->FormShow();
  FSplash = std::move(splash);
  // Process pending messages once, so the splash is on screen before the long work.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TWin32StartupPlatform::SetMainFormOnTaskBar(bool) {}

void TWin32StartupPlatform::SetApplicationTitle(const std::wstring& title) { FTitle = title; }

void TWin32StartupPlatform::CreateMainWindow() {
  const std::string title = ReadSettingsText(PlayerSettings.TitleText, sizeof PlayerSettings.TitleText);
  const std::wstring caption = title.empty() ? kDefaultCaption : AnsiToWide(title);
  if (!title.empty())
    FTitle = caption;
  FMainWindow = CreateWindowExW(0, kMainWindowClass, caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!FMainWindow)
    RaiseLastError("cannot create the player window");
  if (FBigIcon)
    SendMessageW(FMainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FBigIcon));
  if (FSmallIcon)
    SendMessageW(FMainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FSmallIcon));
}

bool TWin32StartupPlatform::HasSplash() { return FSplash != nullptr; }

void TWin32StartupPlatform::WaitAndFreeSplash() {
  Sleep(kSplashWaitMs);  // blocks on purpose: the splash stays as last painted
  FSplash.reset();
}

void TWin32StartupPlatform::RunMessageLoop() {
  ShowWindow(FMainWindow, SW_SHOWNORMAL);
  UpdateWindow(FMainWindow);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  FMainWindow = nullptr;
}

void TWin32StartupPlatform::ReportError(const std::string& message) {
  MessageBoxW(nullptr, Utf8ToWide(message).c_str(), FTitle.c_str(), MB_OK | MB_ICONERROR);
}
