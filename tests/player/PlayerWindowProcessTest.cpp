// The packaged player's window seen from another process: its outer size for a table of
// settings, its menus, commands sent as WM_COMMAND, Escape out of full screen, the
// remembered position across two runs, the about box, the client area's hit test and
// the notification-area icon as Wine's stand-alone tray shows it.
#include "tests/player/SwfForTests.h"
#include "tests/startup/PlayerProcess.h"

#include "base/HandleStream.h"
#include "payload/PayloadWriter.h"
#include "payload/SettingsFields.h"
#include "player/WindowPosition.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path FromBuildPath(const char* path) {
  // The build passes Linux paths; Wine sees the root file system as drive Z:.
  std::string p = path;
  if (!p.empty() && p[0] == '/')
    p = "Z:" + p;
  return fs::path(p).make_preferred();
}

const fs::path kPlayerExe = FromBuildPath(KAVRIN_PLAYER_EXE);
// The framework's window class of forms; the application window has a class of its own.
constexpr wchar_t kFormClass[] = L"KavrinWindow";

class PlayerWindowProcess : public testing::Test {
public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    Folder = fs::temp_directory_path() /
             ("kavrin-window-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::create_directories(Folder);
    Exe = Folder / (std::string("player-") + info->name() + ".exe");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  // Packages the player with these settings, a movie-size record and a small movie.
  void Package(const TPlayerSettings& s, int movieWidth = 400, int movieHeight = 300) {
    std::error_code ec;
    fs::remove(Exe, ec);
    fs::copy_file(kPlayerExe, Exe);
    TFileStream out(Exe, fmOpenReadWrite);
    out.Seek(0, TSeekOrigin::soEnd);
    AppendPayloadBlock(out, btSettings, &s, sizeof s);
    TMovieSizeRecord size{};
    size.width = movieWidth;
    size.height = movieHeight;
    AppendPayloadBlock(out, btMovieSize, &size, sizeof size);
    AppendPayloadBlock(out, btMovie, MinimalSwf(movieWidth, movieHeight, 12, 5));
  }
  static TPlayerSettings Titled(const char* title) {
    TPlayerSettings s{};
    WriteSettingsText(s.TitleText, sizeof s.TitleText, title);
    return s;
  }

  fs::path Folder, Exe;
};

RECT Bounds(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

// Waits until a condition about another process's window holds (it answers messages
// on its own schedule).
bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs = 5000) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs)
      return false;
    Sleep(20);
  }
  return true;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(child);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

HWND ChildWithText(HWND parent, const std::wstring& text) {
  for (HWND child : Children(parent))
    if (WindowText(child) == text)
      return child;
  return nullptr;
}

std::vector<std::wstring> ChildTexts(HWND parent) {
  std::vector<std::wstring> texts;
  for (HWND child : Children(parent))
    texts.push_back(WindowText(child));
  return texts;
}

// Menus live in their process under Wine, so another process cannot read their items.
// Their commands are numbered in creation order from 1, the menu bar's root item first
// and every item depth first; the window's in-process tests pin these numbers down.
enum : UINT {
  kFileInfoCommand = 3,
  kPlayCommand = 17,
  kAboutCommand = 25,
  kPopupMuteCommand = 42,
};

TEST_F(PlayerWindowProcess, OuterSizeAddsFrameCaptionPanelAndMenuToTheMovieArea) {
  const int cxFrame = GetSystemMetrics(SM_CXFRAME), cyFrame = GetSystemMetrics(SM_CYFRAME);
  const int cxDlg = GetSystemMetrics(SM_CXDLGFRAME), cyDlg = GetSystemMetrics(SM_CYDLGFRAME);
  const int cyCaption = GetSystemMetrics(SM_CYCAPTION), cyMenu = GetSystemMetrics(SM_CYMENU);
  const int cxBorder = GetSystemMetrics(SM_CXBORDER), cyBorder = GetSystemMetrics(SM_CYBORDER);
  struct TCase {
    const char* Name;
    uint8_t Mode, Sizeable, Caption, Controls, Menu;
    int AreaW, AreaH;
    int Width, Height;
  } cases[] = {
      {"area, dialog frame, caption", 3, 0, 0, 0, 0, 400, 260, 400 + 2 * cxDlg, 260 + cyCaption + 2 * cyDlg},
      {"movie size, sizeable, caption, panel, menu", 0, 1, 0, 1, 1, 0, 0, 700 + 2 * cxFrame,
       300 + cyCaption + 2 * cyFrame + 133 + cyMenu},
      {"area without caption or frame", 3, 0, 1, 0, 0, 420, 250, 420, 250},
      {"area without caption, sizeable", 3, 1, 1, 0, 0, 420, 250, 420 + 2 * cxFrame - 2 * cxBorder,
       250 + 2 * cyFrame - 2 * cyBorder},
      // Never below the minimum (the panel's height plus 100, 650 wide with the panel);
      // the panel's height comes on top of the clamped movie height.
      {"small movie with the panel", 0, 0, 1, 1, 0, 0, 0, 650, 133 + 100 + 133},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlayerSettings s = Titled("Sized");
    s.WindowMode = c.Mode;
    s.SizeableFrame = c.Sizeable;
    s.CaptionStyle = c.Caption;
    s.ShowControls = c.Controls;
    s.ShowMainMenu = c.Menu;
    s.CommandMask = 0xFFFF;
    s.AreaWidth = c.AreaW;
    s.AreaHeight = c.AreaH;
    s.Placement = 4;
    const bool small = std::string(c.Name).find("small") != std::string::npos;
    Package(s, small ? 200 : 700, small ? 50 : 300);
    TPlayerProcess player(Exe);
    HWND wnd = player.WaitForWindow(kFormClass, L"Sized");
    ASSERT_TRUE(wnd);
    const RECT r = Bounds(wnd);
    EXPECT_EQ(r.right - r.left, c.Width);
    EXPECT_EQ(r.bottom - r.top, c.Height);
    // Placement 4 centres the window on the screen.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - c.Width) / 2);
    EXPECT_EQ(GetMenu(wnd) != nullptr, c.Menu != 0);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0u);
  }
}

TEST_F(PlayerWindowProcess, MenuCommandsChangeWhatThePanelShows) {
  TPlayerSettings s = Titled("Commands");
  s.ShowMainMenu = 1;
  s.ShowPopupMenu = 1;
  s.ShowControls = 1;
  s.CommandMask = 0xFFFF;
  Package(s);
  TPlayerProcess player(Exe);
  HWND wnd = player.WaitForWindow(kFormClass, L"Commands");
  ASSERT_TRUE(wnd);
  HWND btnPlay = ChildWithText(wnd, L"Play"), btnPause = ChildWithText(wnd, L"Pause");
  ASSERT_TRUE(btnPlay && btnPause);
  // Set-up shows both; the first idle update keeps the one that fits.
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(btnPlay) && !IsWindowVisible(btnPause); }));
  // The play state shown follows the control's at the next idle update.
  PostMessageW(wnd, WM_COMMAND, kPlayCommand, 0);
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(btnPause) && !IsWindowVisible(btnPlay); }));
  PostMessageW(wnd, WM_COMMAND, kPlayCommand, 0);
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(btnPlay) && !IsWindowVisible(btnPause); }));

  HWND soundOn = ChildWithText(wnd, L"Sound on"), soundOff = ChildWithText(wnd, L"Sound off");
  ASSERT_TRUE(soundOn && soundOff);
  EXPECT_TRUE(IsWindowVisible(soundOn));
  PostMessageW(wnd, WM_COMMAND, kPopupMuteCommand, 0);
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(soundOff) && !IsWindowVisible(soundOn); }));
  // The panel's button runs the same command.
  PostMessageW(soundOff, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(soundOff, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(soundOn) && !IsWindowVisible(soundOff); }));

  // The file information reads what the control took from the movie's header.
  PostMessageW(wnd, WM_COMMAND, kFileInfoCommand, 0);
  HWND info = player.WaitForWindow(kFormClass, L"File Info");
  ASSERT_TRUE(info);
  const std::vector<std::wstring> texts = ChildTexts(info);
  for (const wchar_t* e : {L"400 x 300 px", L"12", L"8", L"None", L"Close"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), e), texts.end()) << std::wstring(e).size();
  PostMessageW(info, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(wnd) != FALSE; }));
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
}

TEST_F(PlayerWindowProcess, EscapeLeavesFullScreenForASizeableWindow) {
  TPlayerSettings s = Titled("Full");
  s.WindowMode = 2;
  Package(s);
  TPlayerProcess player(Exe);
  HWND wnd = player.WaitForWindow(kFormClass, L"Full");
  ASSERT_TRUE(wnd);
  EXPECT_TRUE(Eventually([&] { return IsZoomed(wnd) != FALSE; }));
  EXPECT_FALSE(GetWindowLongW(wnd, GWL_STYLE) & WS_CAPTION);
  PostMessageW(wnd, WM_CHAR, 'x', 0);  // another key does nothing
  PostMessageW(wnd, WM_CHAR, VK_ESCAPE, 0);
  EXPECT_TRUE(Eventually([&] { return !IsZoomed(wnd); }));
  EXPECT_TRUE(GetWindowLongW(wnd, GWL_STYLE) & WS_THICKFRAME);
  PostMessageW(wnd, WM_CHAR, VK_ESCAPE, 0);  // out of full screen: nothing happens
  Sleep(200);
  EXPECT_FALSE(IsZoomed(wnd));
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
}

TEST_F(PlayerWindowProcess, RememberedPositionComesBackOnTheNextRun) {
  TPlayerSettings s = Titled("Remember");
  s.RememberPosition = 1;
  s.Placement = 8;  // ignored while a position is remembered
  Package(s);
  const std::wstring exePath = Exe.wstring();
  {
    TPlayerProcess first(Exe);
    HWND wnd = first.WaitForWindow(kFormClass, L"Remember");
    ASSERT_TRUE(wnd);
    SetWindowPos(wnd, nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(Eventually([&] { return Bounds(wnd).left == 123; }));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), 0u);
  }
  EXPECT_EQ(LoadWindowPosition(exePath, {-1, -1}), (std::pair{123, 77}));
  {
    TPlayerProcess second(Exe);
    HWND wnd = second.WaitForWindow(kFormClass, L"Remember");
    ASSERT_TRUE(wnd);
    EXPECT_EQ(Bounds(wnd).left, 123);
    EXPECT_EQ(Bounds(wnd).top, 77);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(second.WaitForExit(), 0u);
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, WindowPositionKeyPath(exePath).c_str());
}

TEST_F(PlayerWindowProcess, AboutBoxShowsTitleCompanyAndVersion) {
  TPlayerSettings s = Titled("About Me");
  s.ShowMainMenu = 1;
  s.CommandMask = 0xFFFF;
  WriteSettingsText(s.CompanyLine2, sizeof s.CompanyLine2, "Second line");
  s.VersionMajor = 2, s.VersionMinor = 5, s.VersionRelease = 0, s.VersionBuild = 17;
  Package(s);
  TPlayerProcess player(Exe);
  HWND wnd = player.WaitForWindow(kFormClass, L"About Me");
  ASSERT_TRUE(wnd);
  PostMessageW(wnd, WM_COMMAND, kAboutCommand, 0);
  HWND box = player.WaitForWindow(kFormClass, L"About...");
  ASSERT_TRUE(box);
  const std::vector<std::wstring> texts = ChildTexts(box);
  const std::vector<std::wstring> expected = {L"About Me", L" / Second line", L"2.5.0.17", L"Ok"};
  for (const auto& e : expected)
    EXPECT_NE(std::find(texts.begin(), texts.end(), e), texts.end()) << std::string(e.begin(), e.end());
  // Modal: the player window is disabled until the box closes.
  EXPECT_FALSE(IsWindowEnabled(wnd));
  PostMessageW(box, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(wnd) != FALSE; }));
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
}


TEST_F(PlayerWindowProcess, CommandMaskLeavesTheMenuBarOnlyWhileOneOfItsMenusHasAnEntry) {
  // Another process cannot read the items; it sees whether the bar takes its height.
  const int nonClient = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
  struct TCase {
    uint16_t Mask;
    uint8_t ShowMainMenu;
    bool Bar;
  } cases[] = {{0xFFFF, 1, true}, {0x2000, 1, true}, {0x0008, 1, true}, {0, 1, false}, {0xFFFF, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Mask << " menu " << int(c.ShowMainMenu));
    TPlayerSettings s = Titled("Mask");
    s.ShowMainMenu = c.ShowMainMenu;
    s.CommandMask = c.Mask;
    Package(s);
    TPlayerProcess player(Exe);
    HWND wnd = player.WaitForWindow(kFormClass, L"Mask");
    ASSERT_TRUE(wnd);
    const RECT outer = Bounds(wnd);
    const int barHeight = c.Bar ? GetSystemMetrics(SM_CYMENU) : 0;
    EXPECT_TRUE(Eventually([&] {
      RECT client{};
      GetClientRect(wnd, &client);
      return client.bottom == outer.bottom - outer.top - nonClient - barHeight;
    }));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0u);
  }
}

POINT ClientCentre(HWND wnd) {
  RECT c{};
  GetClientRect(wnd, &c);
  POINT p{c.right / 2, c.bottom / 2};
  ClientToScreen(wnd, &p);
  return p;
}

TEST_F(PlayerWindowProcess, TheClientAreaAnswersAsTheCaptionWhenDraggingByClientIsOn) {
  struct TCase {
    uint8_t DragByClient;
    LRESULT Client;
  } cases[] = {{0, HTCLIENT}, {1, HTCAPTION}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.DragByClient));
    TPlayerSettings s = Titled("Hit");
    s.DragByClient = c.DragByClient;
    s.Placement = 4;
    Package(s);
    TPlayerProcess player(Exe);
    HWND wnd = player.WaitForWindow(kFormClass, L"Hit");
    ASSERT_TRUE(wnd);
    const POINT centre = ClientCentre(wnd);
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), c.Client);
    // The caption stays the caption, the frame stays the frame.
    const RECT r = Bounds(wnd);
    const int captionY = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(centre.x, captionY)), HTCAPTION);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0u);
  }
}


// Wine's desktop process keeps a stand-alone notification area when no system tray is
// docked on the X display: a "Wine System Tray" window with one child per icon, the
// icons' tips and balloons in tooltip windows of that process.
constexpr wchar_t kTrayIconClass[] = L"__winex11_tray_icon";

BOOL CALLBACK CollectTop(HWND wnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(wnd);
  return TRUE;
}

std::vector<HWND> TrayIcons() {
  std::vector<HWND> top, icons;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&top));
  for (HWND t : top)
    for (HWND c : Children(t))
      if (WindowClass(c) == kTrayIconClass && IsWindowVisible(c))
        icons.push_back(c);
  return icons;
}

std::vector<HWND> VisibleBalloons(DWORD process) {
  std::vector<HWND> top, balloons;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&top));
  for (HWND t : top) {
    DWORD pid = 0;
    GetWindowThreadProcessId(t, &pid);
    if (pid == process && WindowClass(t) == TOOLTIPS_CLASSW && IsWindowVisible(t) &&
        (GetWindowLongW(t, GWL_STYLE) & TTS_BALLOON))
      balloons.push_back(t);
  }
  return balloons;
}

// The texts of the tools of a tooltip window of another process, read through memory
// lent in that process (the messages carry pointers). Wine answers no balloon title.
std::vector<std::wstring> ReadTooltip(HWND tip) {
  std::vector<std::wstring> out;
  DWORD pid = 0;
  GetWindowThreadProcessId(tip, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process)
    return out;
  constexpr size_t kChars = 512;
  struct TBlock {
    TOOLINFOW Info;
    wchar_t Text[kChars];
  };
  auto* remote = static_cast<TBlock*>(VirtualAllocEx(process, nullptr, sizeof(TBlock), MEM_COMMIT, PAGE_READWRITE));
  if (remote) {
    const LRESULT count = SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      TBlock local{};
      local.Info.cbSize = sizeof local.Info;
      local.Info.lpszText = remote->Text;
      WriteProcessMemory(process, remote, &local, sizeof local, nullptr);
      if (SendMessageW(tip, TTM_ENUMTOOLSW, WPARAM(i), LPARAM(&remote->Info)) &&
          ReadProcessMemory(process, remote, &local, sizeof local, nullptr)) {
        local.Text[kChars - 1] = 0;
        out.emplace_back(local.Text);
      }
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return out;
}

TEST_F(PlayerWindowProcess, TheTrayIconComesWithItsTipAndBalloonAndGoesAtExit) {
  const size_t before = TrayIcons().size();
  TPlayerSettings s = Titled("Tray");
  s.TrayIcon = 1;
  s.TrayBalloon = 1;
  WriteSettingsText(s.TrayTip, sizeof s.TrayTip, "The tray tip");
  WriteSettingsText(s.BalloonTitle, sizeof s.BalloonTitle, "Balloon title");
  WriteSettingsText(s.BalloonText, sizeof s.BalloonText, "The balloon's text");
  Package(s);
  TPlayerProcess player(Exe);
  HWND wnd = player.WaitForWindow(kFormClass, L"Tray");
  ASSERT_TRUE(wnd);
  std::vector<HWND> icons;
  ASSERT_TRUE(Eventually([&] { return (icons = TrayIcons()).size() == before + 1; })) << icons.size();
  DWORD trayProcess = 0;
  GetWindowThreadProcessId(icons.back(), &trayProcess);
  // The tip is a tool of one of the tray process's tooltips.
  std::vector<HWND> top;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&top));
  bool tipFound = false;
  for (HWND t : top) {
    DWORD pid = 0;
    GetWindowThreadProcessId(t, &pid);
    if (pid == trayProcess && WindowClass(t) == TOOLTIPS_CLASSW)
      for (const auto& text : ReadTooltip(t))
        tipFound |= text == L"The tray tip";
  }
  EXPECT_TRUE(tipFound);
  std::vector<HWND> balloons;
  ASSERT_TRUE(Eventually([&] { return !(balloons = VisibleBalloons(trayProcess)).empty(); }));
  const std::vector<std::wstring> balloon = ReadTooltip(balloons.front());
  EXPECT_NE(std::find(balloon.begin(), balloon.end(), L"The balloon's text"), balloon.end());

  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
  EXPECT_TRUE(Eventually([&] { return TrayIcons().size() == before; })) << "the icon stayed after exit";
}

TEST_F(PlayerWindowProcess, WithoutTheSettingNoTrayIconAppears) {
  const size_t before = TrayIcons().size();
  Package(Titled("No tray"));
  TPlayerProcess player(Exe);
  HWND wnd = player.WaitForWindow(kFormClass, L"No tray");
  ASSERT_TRUE(wnd);
  Sleep(500);
  EXPECT_EQ(TrayIcons().size(), before);
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
}

}  // namespace
