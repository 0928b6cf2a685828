// The player window in this process over a simulated component: its actions and menus,
// what each command asks of the control, the refresh timer's loop, the preview's
// selection and glide, the tray record and the dialogs' texts.
#include "player/AboutDialog.h"
#include "player/ByteSizeText.h"
#include "player/FileInfoDialog.h"
#include "player/PlayerState.h"
#include "player/PlayerWindow.h"
#include "player/TrayIcon.h"
#include "payload/SettingsFields.h"
#include "tests/fakes/FakeFlashCodeProvider.h"
#include "tests/player/SwfForTests.h"

#include "base/MemoryStream.h"
#include "framework/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class PlayerWindow : public testing::Test {
protected:
  PlayerWindow() {
    PlayerSettings = {};
    MovieSize = {};
    UseCustomCursor = 0;
    SetMovieSoundEnabled(true);
    Log.Ignore(L"IShockwaveFlash::FlashVersion");
    Log.Ignore(L"IUnknown::QueryInterface");
    Log.Ignore(L"IShockwaveFlash::get_");
    Log.Ignore(L"window:");
    Log.Ignore(L"site:");
    Log.Ignore(L"IOle");
    Log.Ignore(L"sink:");
  }
  ~PlayerWindow() override {
    Form.reset();
    Provider.reset();
  }
  TfrmPlr& Make(TFakeFlashConfig config = {}, bool clearLog = true) {
    config.Log = SharedLog;
    // The old installer goes first: it puts back the provider it found.
    Form.reset();
    Provider.reset();
    Provider = std::make_unique<TScopedFakeFlashProvider>(config);
    Form = MakeComponent<TfrmPlr>();
    if (clearLog)
      Log.Clear();
    return *Form;
  }
  TFakeFlashComponent& Fake() { return *Provider->Provider().LastFake(); }

  std::shared_ptr<TCallLog> SharedLog = std::make_shared<TCallLog>();
  TCallLog& Log = *SharedLog;
  std::unique_ptr<TScopedFakeFlashProvider> Provider;
  TComponentPtr<TfrmPlr> Form;
};

TEST_F(PlayerWindow, ActionsCarryTheirCaptionCategoryTickAndGroup) {
  TfrmPlr& w = Make();
  struct TCase {
    TAction* Action;
    const wchar_t *Category, *Caption;
    bool AutoCheck;
    int Group;
  } cases[] = {
      {w.actClose, L"File", L"Close", false, 0},
      {w.actPrint, L"File", L"Print...", false, 0},
      {w.actZoomIn, L"Zoom", L"Zoom In", false, 0},
      {w.actZoomOut, L"Zoom", L"Zoom Out", false, 0},
      {w.actZoomAll, L"Zoom", L"Show All", false, 0},
      {w.actLowQ, L"Quality", L"Low", true, 34},
      {w.actHighQ, L"Quality", L"High Quality", true, 34},
      {w.actPlay, L"Playing", L"Play", true, 0},
      {w.actMuteSound, L"Playing", L"Mute sound", true, 0},
      {w.actLoop, L"Playing", L"Loop", true, 0},
      {w.actRewind, L"Playing", L"Rewind", false, 0},
      {w.actForward, L"Playing", L"Forward", false, 0},
      {w.actBack, L"Playing", L"Back", false, 0},
      {w.actAbout, L"File", L"About Zelkor Flash Player...", false, 0},
      {w.actStop, L"Playing", L"", false, 0},
      {w.actEnd, L"Playing", L"", false, 0},
      {w.actFileInfo, L"File", L"Show file info...", false, 0},
  };
  EXPECT_EQ(w.ActionList1->ActionCount(), int(std::size(cases)));
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.Caption, c.Caption + wcslen(c.Caption)));
    EXPECT_EQ(c.Action->Category(), c.Category);
    EXPECT_EQ(c.Action->Caption(), c.Caption);
    EXPECT_EQ(c.Action->AutoCheck(), c.AutoCheck);
    EXPECT_EQ(c.Action->GroupIndex(), c.Group);
  }
  EXPECT_TRUE(w.actHighQ->Checked());
  EXPECT_EQ(w.tmrRefresher->Interval(), 333u);
  EXPECT_TRUE(w.tmrRefresher->Enabled());
}

std::vector<std::wstring> Captions(TMenuItem* parent, bool visibleOnly = false) {
  std::vector<std::wstring> out;
  for (int i = 0; i < parent->Count(); ++i)
    if (!visibleOnly || parent->Items(i)->Visible())
      out.push_back(parent->Items(i)->Caption());
  return out;
}

TEST_F(PlayerWindow, MenusListTheirActionsInOrder) {
  PlayerSettings.CommandMask = 0xFFFF;
  TfrmPlr& w = Make();
  using V = std::vector<std::wstring>;
  EXPECT_EQ(Captions(w.mnMain->Items()), (V{L"File", L"View", L"Control", L"Help"}));
  EXPECT_EQ(Captions(w.mnFile), (V{L"Show file info...", L"-", L"Print...", L"-", L"Close"}));
  EXPECT_EQ(Captions(w.mnView), (V{L"Show All", L"Zoom In", L"Zoom Out", L"-", L"Quality"}));
  EXPECT_EQ(Captions(w.mnQuality), (V{L"Low", L"High Quality"}));
  EXPECT_EQ(Captions(w.mnControl), (V{L"Play", L"-", L"Rewind", L"Forward", L"Back", L"-", L"Loop"}));
  EXPECT_EQ(Captions(w.mnHelp), (V{L"About Zelkor Flash Player..."}));
  EXPECT_EQ(Captions(w.mnPopup->Items()),
            (V{L"Zoom In", L"Zoom Out", L"Show All", L"-", L"Quality", L"-", L"Play", L"Loop", L"-", L"Rewind",
               L"Forward", L"Back", L"-", L"Mute sound", L"Print...", L"-", L"About Zelkor Flash Player...",
               L"Close"}));
}

// Another process cannot read the menus under Wine; it sends these command numbers.
TEST_F(PlayerWindow, MenuCommandsAreNumberedInCreationOrder) {
  PlayerSettings.CommandMask = 0xFFFF;
  TfrmPlr& w = Make();
  const WORD root = w.mnMain->Items()->Command();
  auto offset = [&](TMenuItem* menu, TAction* action) {
    for (int i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Action() == action)
        return int(menu->Items(i)->Command()) - int(root);
    return -1;
  };
  // Numbered from 1 in the packaged player: the root item is the process's first.
  EXPECT_EQ(offset(w.mnFile, w.actFileInfo) + 1, 3);
  EXPECT_EQ(offset(w.mnControl, w.actPlay) + 1, 17);
  EXPECT_EQ(offset(w.mnHelp, w.actAbout) + 1, 25);
  EXPECT_EQ(offset(w.mnPopup->Items(), w.actMuteSound) + 1, 42);
}

TEST_F(PlayerWindow, CommandMaskHidesMenuEntriesAndEmptyTopLevelMenusButNotPanelButtons) {
  using V = std::vector<std::wstring>;
  struct TCase {
    uint16_t Mask;
    V TopLevel, View, Popup;
  } cases[] = {
      {0, {}, {}, {}},
      {0x2000, {L"Help"}, {}, {L"About Zelkor Flash Player..."}},
      // Quality alone keeps View up through its submenu.
      {0x0008, {L"View"}, {L"Quality"}, {L"Quality"}},
      {0x0011, {L"View", L"Control"}, {L"Zoom In"}, {L"Zoom In", L"Play"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    PlayerSettings.CommandMask = c.Mask;
    PlayerSettings.ShowMainMenu = 1;
    TfrmPlr& w = Make();
    EXPECT_EQ(Captions(w.mnMain->Items(), true), c.TopLevel);
    V view;
    for (const auto& caption : Captions(w.mnView, true))
      if (caption != L"-")
        view.push_back(caption);
    EXPECT_EQ(view, c.View);
    V popup;
    for (const auto& caption : Captions(w.mnPopup->Items(), true))
      if (caption != L"-")
        popup.push_back(caption);
    EXPECT_EQ(popup, c.Popup);
    EXPECT_EQ(w.actStop->Visible(), w.actPlay->Visible());
    for (TPanelButton* b : {w.btnPlay, w.btnStop, w.btnRewind, w.btnEnd, w.btnSoundOn})
      EXPECT_TRUE(b->Visible());
    Form.reset();
  }
}

TEST_F(PlayerWindow, CommandsReachTheControl) {
  TFakeFlashConfig config;
  config.Properties[L"TotalFrames"] = LONG(12);
  TfrmPlr& w = Make(config);
  struct TCase {
    TAction* Action;
    std::vector<std::wstring> Calls;
  } cases[] = {
      {w.actLowQ, {L"IShockwaveFlash::put_Quality(0)"}},
      {w.actHighQ, {L"IShockwaveFlash::put_Quality(1)"}},
      {w.actRewind, {L"IShockwaveFlash::Rewind()", L"IShockwaveFlash::put_Playing(0)"}},
      {w.actStop, {L"IShockwaveFlash::Rewind()", L"IShockwaveFlash::put_Playing(0)"}},
      {w.actForward, {L"IShockwaveFlash::Forward()"}},
      {w.actBack, {L"IShockwaveFlash::Back()"}},
      // Frames count from 0, so End asks for one past the last.
      {w.actEnd, {L"IShockwaveFlash::GotoFrame(12)"}},
      {w.actLoop, {L"IShockwaveFlash::put_Loop(-1)"}},
      {w.actLoop, {L"IShockwaveFlash::put_Loop(0)"}},
      {w.actPlay, {L"IShockwaveFlash::put_Playing(-1)"}},
      {w.actPlay, {L"IShockwaveFlash::put_Playing(0)"}},
      // With the panel hidden the zoom commands go to the control.
      {w.actZoomIn, {L"IShockwaveFlash::Zoom(80)"}},
      {w.actZoomOut, {L"IShockwaveFlash::Zoom(120)"}},
      {w.actZoomAll, {L"IShockwaveFlash::SetZoomRect(0,0,0,0)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.Action->Name().begin(), c.Action->Name().end()));
    Log.Clear();
    c.Action->Execute();
    EXPECT_TRUE(CallsAre(Log, c.Calls));
  }
}

TEST_F(PlayerWindow, PrintAndShowAllAreTheComponentsWindowCommands) {
  TfrmPlr& w = Make();
  w.plr->HandleNeeded();
  Log.ClearIgnored();
  Log.Clear();
  w.actPrint->Execute();
  EXPECT_TRUE(CallsInclude(Log, {L"window:WM_COMMAND(20054)"}));
}

TEST_F(PlayerWindow, ZoomWithThePanelVisibleMovesTheSliderOnly) {
  PlayerSettings.ShowControls = 1;
  TfrmPlr& w = Make();
  for (int i = 0; i < 20; ++i)
    w.actZoomIn->Execute();
  EXPECT_EQ(w.zoom_slider->Position(), 300);
  w.actZoomOut->Execute();
  EXPECT_EQ(w.zoom_slider->Position(), 280);
  w.actZoomAll->Execute();
  EXPECT_EQ(w.zoom_slider->Position(), 0);
  EXPECT_FALSE(Log.Contains(L"IShockwaveFlash::Zoom"));
}

TEST_F(PlayerWindow, MutingSwitchesSoundAndItsButtons) {
  TfrmPlr& w = Make();
  w.actMuteSound->Execute();
  EXPECT_TRUE(w.actMuteSound->Checked());
  EXPECT_FALSE(MovieSoundEnabled());
  EXPECT_TRUE(w.btnSoundOff->Visible());
  EXPECT_FALSE(w.btnSoundOn->Visible());
  w.ttControlsThumbnailClick(3);  // the thumbnail button does the same, tick included
  EXPECT_FALSE(w.actMuteSound->Checked());
  EXPECT_TRUE(MovieSoundEnabled());
  EXPECT_TRUE(w.btnSoundOn->Visible());
}

TEST_F(PlayerWindow, IdleUpdateFollowsThePlayState) {
  TfrmPlr& w = Make();
  bool handled = false;
  w.plr->SetPlaying(true);
  w.ActionList1Update(handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(w.actPlay->Checked());
  EXPECT_TRUE(w.btnPause->Visible());
  EXPECT_FALSE(w.btnPlay->Visible());
  w.plr->SetPlaying(false);
  w.ActionList1Update(handled);
  EXPECT_FALSE(w.actPlay->Checked());
  EXPECT_TRUE(w.btnPlay->Visible());
}

TEST_F(PlayerWindow, SettingsStartLoopingAndPlaying) {
  PlayerSettings.LoopMovie = 1;
  PlayerSettings.AutoPlay = 1;
  TfrmPlr& w = Make({}, false);
  EXPECT_TRUE(w.actLoop->Checked());
  EXPECT_TRUE(w.actPlay->Checked());
  // Set-up ends by rewinding, looping as ticked and playing.
  EXPECT_TRUE(CallsInclude(Log, {L"IShockwaveFlash::Rewind()", L"IShockwaveFlash::put_Loop(-1)",
                                 L"IShockwaveFlash::Play()"}));
}

TEST_F(PlayerWindow, DraggingTheProgressSliderPausesAtTheFrame) {
  TFakeFlashConfig config;
  config.Properties[L"TotalFrames"] = LONG(40);
  PlayerSettings.ShowControls = 1;
  TfrmPlr& w = Make(config);
  // Set-up sized the slider to the movie without moving the movie.
  EXPECT_EQ(w.ProgressSlider->Max(), 39);
  EXPECT_FALSE(Log.Contains(L"IShockwaveFlash::put_FrameNum"));
  w.ProgressSlider->SetPosition(7);
  EXPECT_TRUE(CallsAre(Log, {L"IShockwaveFlash::put_FrameNum(7)", L"IShockwaveFlash::put_Playing(0)"}));
  // The timer moves the slider silently.
  Fake().SetProperty(L"FrameNum", LONG(3));
  Log.Clear();
  w.tmrRefresherTimer();
  EXPECT_EQ(w.ProgressSlider->Position(), 3);
  EXPECT_FALSE(Log.Contains(L"IShockwaveFlash::put_FrameNum"));
}

TEST_F(PlayerWindow, TimerRestartsALoopedMovieStoppedOnItsLastFrame) {
  TFakeFlashConfig config;
  config.Properties[L"TotalFrames"] = LONG(10);
  TfrmPlr& w = Make(config);
  struct TCase {
    LONG Frame, Loop;
    bool Restarts;
  } cases[] = {{9, -1, true}, {8, -1, false}, {9, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Frame);
    w.plr->SetPlaying(false);
    Fake().SetProperty(L"FrameNum", c.Frame);
    Fake().SetProperty(L"Loop", c.Loop);
    Log.Clear();
    w.tmrRefresherTimer();
    EXPECT_EQ(Log.Contains(L"IShockwaveFlash::Play()"), c.Restarts) << Log.Dump().c_str();
    if (c.Restarts) {
      EXPECT_TRUE(CallsAre(Log, {L"IShockwaveFlash::Rewind()", L"IShockwaveFlash::Play()"}));
    }
  }
}

TEST_F(PlayerWindow, EscapeLeavesFullScreenOnly) {
  TfrmPlr& w = Make();
  wchar_t key = 27;
  w.FormKeyPress(key);  // not in full screen: nothing
  EXPECT_EQ(w.BorderStyle(), TFormBorderStyle::bsSingle);
  w.FFulScreen = true;
  w.FormKeyPress(key);
  EXPECT_FALSE(w.FFulScreen);
  EXPECT_EQ(w.BorderStyle(), TFormBorderStyle::bsSizeable);
}

TEST_F(PlayerWindow, CloseQueryStopsTheTimer) {
  TfrmPlr& w = Make();
  bool can = false;
  w.FormCloseQuery(can);
  EXPECT_TRUE(can);
  EXPECT_FALSE(w.tmrRefresher->Enabled());
}

TEST_F(PlayerWindow, LoadedMovieFillsTheFileInformation) {
  TfrmPlr& w = Make();
  TMemoryStream movie;
  const std::string swf = MinimalSwf(550, 400, 12.5, 3);
  movie.Write(swf.data(), int64_t(swf.size()));
  movie.Seek(0, TSeekOrigin::soBeginning);
  w.LoadMovie(movie);
  EXPECT_TRUE(CallsInclude(Log, {L"IShockwaveFlash::put_Movie(*", L"IShockwaveFlash::Rewind()"}));
  TComponentPtr<TfrmFileInfo> info = MakeComponent<TfrmFileInfo>();
  info->Fill(*w.plr);
  EXPECT_EQ(info->lblSizeVal->Caption(), L"550 x 400 px");
  EXPECT_EQ(info->lblFpsVal->Caption(), L"12" + LocaleDecimalSeparator() + L"5");
  EXPECT_EQ(info->lblVersionVal->Caption(), L"8");
  EXPECT_EQ(info->lblCompressionVal->Caption(), L"None");
  EXPECT_EQ(info->lblFileSizeVal->Caption(), std::to_wstring(swf.size()) + L" Byte(s)");
}

TEST(FileInfo, FrameRateInGeneralFormat) {
  EXPECT_EQ(FormatFrameRate(12.5, L","), L"12,5");
  EXPECT_EQ(FormatFrameRate(30, L","), L"30");
  EXPECT_EQ(FormatFrameRate(29.97002997002997, L"."), L"29.97002997003");
}

TEST(AboutBox, CompanyAndVersionLines) {
  EXPECT_EQ(AboutCompanyLine(L"", L""), L"");
  EXPECT_EQ(AboutCompanyLine(L"", L"Two"), L" / Two");
  EXPECT_EQ(AboutCompanyLine(L"One", L""), L"One / ");
  EXPECT_EQ(AboutCompanyLine(L"One", L"Two"), L"One / Two");
  EXPECT_EQ(AboutVersionLine(0, 0, 0, 0), L"0.0.0.0");
  EXPECT_EQ(AboutVersionLine(1, 22, 333, 4444), L"1.22.333.4444");
}

TEST(TrayIcon, RecordHoldsTheTipAndTheBalloonOnlyWithBothTexts) {
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  const HICON icon = reinterpret_cast<HICON>(0x5678);
  TTrayIconData d = MakeTrayIconData(owner, icon, std::string(200, 't'), true, "Title", "");
  EXPECT_EQ(d.cbSize, 504u);
  EXPECT_EQ(d.hWnd, owner);
  EXPECT_EQ(d.uID, 57051u);
  EXPECT_EQ(d.uFlags, 7u);
  EXPECT_EQ(d.uCallbackMessage, 0x464u);
  EXPECT_EQ(d.hIcon, icon);
  EXPECT_EQ(std::string(d.szTip), std::string(127, 't'));
  EXPECT_EQ(d.szInfoTitle[0], '\0');
  EXPECT_EQ(d.dwInfoFlags, 0u);

  d = MakeTrayIconData(owner, icon, "tip", true, std::string(80, 'T'), std::string(300, 'x'));
  EXPECT_EQ(d.uFlags, 0x17u);
  EXPECT_EQ(std::string(d.szInfoTitle), std::string(63, 'T'));
  EXPECT_EQ(std::string(d.szInfo), std::string(255, 'x'));
  EXPECT_EQ(d.dwInfoFlags, 1u);
  EXPECT_EQ(d.uTimeout, 0u);

  d = MakeTrayIconData(owner, icon, "tip", false, "Title", "Text");
  EXPECT_EQ(d.uFlags, 7u);
}

TEST_F(PlayerWindow, TrayTipFallsBackToTheApplicationTitle) {
  PlayerSettings.TrayIcon = 1;
  TfrmPlr& w = Make();
  EXPECT_EQ(std::string(w.FIconData.szTip), "player window tests");
  EXPECT_EQ(w.FIconData.hWnd, w.Handle());
}

// The preview with a 230 x 100 picture in its 115 x 65 image: shown 115 x 50,
// letterboxed, the selection sized by the zoom slider.
class Preview : public PlayerWindow {
protected:
  TfrmPlr& MakePreview() {
    PlayerSettings.ShowControls = 1;
    TfrmPlr& w = Make();
    w.OrigRect = {0, 0, 4600, 2000};
    w.bmp->SetSize(230, 100);
    w.bmp->Clear(0xFF336699);
    w.image->SetBounds(0, 0, 115, 65);
    w.UpdatePreview(*w.bmp);
    return w;
  }
};

TEST_F(Preview, SelectionFollowsTheZoomSlider) {
  TfrmPlr& w = MakePreview();
  ASSERT_EQ(w.PreviewRect.Width, 115);
  ASSERT_EQ(w.PreviewRect.Height, 50);
  EXPECT_EQ(w.SelWidth, w.PreviewRect.Width);
  EXPECT_EQ(w.SelHeight, w.PreviewRect.Height);
  w.UpdateMovieRect();
  EXPECT_EQ(w.MovieRect, w.OrigRect);
  w.zoom_slider->SetPosition(300);
  w.UpdatePreview(*w.bmp);
  EXPECT_EQ(w.SelWidth, w.PreviewRect.Width / 4);
  // The selection kept its centre.
  const TIntRect sel = w.SelectionLayer->Location();
  EXPECT_NEAR(sel.Left + w.SelWidth / 2.0, w.PreviewRect.Left + w.PreviewRect.Width / 2.0, 1.0);
}

TEST_F(Preview, DraggingStopsFlushWithTheEdges) {
  TfrmPlr& w = MakePreview();
  w.zoom_slider->SetPosition(100);
  w.UpdatePreview(*w.bmp);
  const TIntRect sel = w.SelectionLayer->Location();
  w.imageMouseDown(TMouseButton::mbLeft, sel.Left + 2, sel.Top + 2);
  EXPECT_TRUE(w.FMousePressed);
  w.imageMouseMove(-500, -500);
  EXPECT_EQ(w.SelectionLayer->Location().Left, w.PreviewRect.Left);
  EXPECT_EQ(w.SelectionLayer->Location().Top, w.PreviewRect.Top);
  w.imageMouseMove(5000, 5000);
  EXPECT_EQ(w.SelectionLayer->Location().Right, w.PreviewRect.Left + w.PreviewRect.Width);
  EXPECT_EQ(w.SelectionLayer->Location().Bottom, w.PreviewRect.Top + w.PreviewRect.Height);
  w.imageMouseUp();
  EXPECT_FALSE(w.FMousePressed);
  w.UpdateMovieRect();
  EXPECT_EQ(w.MovieRect.Right, 4600);
  EXPECT_EQ(w.MovieRect.Bottom, 2000);
  // The shade has its hole where the selection is.
  const TIntRect s = w.SelectionLayer->Location();
  EXPECT_EQ(AlphaOf(w.ShadeLayer->Bitmap().Pixel(s.Left - w.PreviewRect.Left + 1, s.Top - w.PreviewRect.Top + 1)), 0);
  EXPECT_EQ(AlphaOf(w.ShadeLayer->Bitmap().Pixel(0, 0)), 255);
}

TEST_F(Preview, AClickGlidesTheSelectionThereOnItsThread) {
  TfrmPlr& w = MakePreview();
  w.zoom_slider->SetPosition(300);
  w.UpdatePreview(*w.bmp);
  const int targetX = w.PreviewRect.Left + w.PreviewRect.Width - 5, targetY = w.PreviewRect.Top + 10;
  w.imageMouseDown(TMouseButton::mbLeft, targetX, targetY);
  EXPECT_TRUE(w.FMoving);
  ASSERT_NE(w.MoveThread, nullptr);
  const DWORD start = GetTickCount();
  while (w.MoveThread && GetTickCount() - start < 10000) {
    if (!CheckSynchronize())
      Sleep(1);
  }
  EXPECT_EQ(w.MoveThread, nullptr);
  // The centre arrived; clamped where the target lies nearer the edge than half a
  // selection.
  const TIntRect sel = w.SelectionLayer->Location();
  EXPECT_EQ(sel.Right, w.PreviewRect.Left + w.PreviewRect.Width);
  EXPECT_EQ(sel.Top, targetY - w.SelHeight / 2);
  w.imageMouseUp();
}

TEST_F(Preview, APressOnTheLetterboxDoesNothing) {
  TfrmPlr& w = MakePreview();
  ASSERT_GT(w.PreviewRect.Top, 0);
  const TIntRect before = w.SelectionLayer->Location();
  w.imageMouseDown(TMouseButton::mbLeft, 3, 0);
  EXPECT_FALSE(w.FMoving);
  EXPECT_FALSE(w.FMousePressed);
  EXPECT_EQ(w.MoveThread, nullptr);
  EXPECT_EQ(w.SelectionLayer->Location(), before);
}

}  // namespace

namespace {

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

LRESULT HitTestAtClientCentre(HWND wnd) {
  RECT r{};
  GetClientRect(wnd, &r);
  POINT p{r.right / 2, r.bottom / 2};
  ClientToScreen(wnd, &p);
  return SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
}

}  // namespace

// The window's own settings, seen on the real window once it is shown and active:
// on top of other windows, without its taskbar button, dragged by its client area.
TEST_F(PlayerWindow, ShownWindowTakesItsStackingTaskbarAndDraggingSettings) {
  struct TCase {
    uint8_t StayOnTop, HideTaskbarButton, DragByClient;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // As the player starts: the application window carries the taskbar button.
  const bool onTaskBar = Application->MainFormOnTaskBar();
  Application->SetMainFormOnTaskBar(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "on top " << int(c.StayOnTop) << ", hidden button " << int(c.HideTaskbarButton)
                                    << ", drag " << int(c.DragByClient));
    PlayerSettings = {};
    PlayerSettings.StayOnTop = c.StayOnTop;
    PlayerSettings.HideTaskbarButton = c.HideTaskbarButton;
    PlayerSettings.DragByClient = c.DragByClient;
    TfrmPlr& w = Make();
    // The application window shows with the main form (this one is not the test's).
    ASSERT_TRUE(Application->Handle());
    ShowWindow(Application->Handle(), SW_SHOWNOACTIVATE);
    w.SetVisible(true);
    SetForegroundWindow(w.Handle());
    SetActiveWindow(w.Handle());
    PumpMessages();
    const bool topmost = (GetWindowLongW(w.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    EXPECT_EQ(topmost, c.StayOnTop != 0);
    EXPECT_EQ(IsWindowVisible(Application->Handle()) != FALSE, c.HideTaskbarButton == 0);
    // The movie covers the client area; the hit test of the window itself decides.
    w.plr->SetVisible(false);
    EXPECT_EQ(HitTestAtClientCentre(w.Handle()), c.DragByClient ? HTCAPTION : HTCLIENT);
    w.SetVisible(false);
  }
  Application->SetMainFormOnTaskBar(onTaskBar);
}

// The notification-area icon's callback message: a double click brings the window to
// the front from behind another.
TEST_F(PlayerWindow, TrayIconDoubleClickBringsTheWindowToTheFront) {
  PlayerSettings.TrayIcon = 1;
  TfrmPlr& w = Make();
  w.SetVisible(true);
  HWND other = CreateWindowExW(0, L"STATIC", L"another window", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  SetForegroundWindow(other);
  PumpMessages();
  ASSERT_EQ(GetForegroundWindow(), other);
  SendMessageW(w.Handle(), WM_TRAYICON, 0, WM_MOUSEMOVE);
  EXPECT_EQ(GetForegroundWindow(), other) << "a mouse move over the icon does nothing";
  SendMessageW(w.Handle(), WM_TRAYICON, 0, WM_LBUTTONDBLCLK);
  PumpMessages();
  EXPECT_EQ(GetForegroundWindow(), w.Handle());
  DestroyWindow(other);
  w.SetVisible(false);
}
