// The adopted window: message routing to the component, mouse events and their order,
// the context-menu policy, keys, painting, palette, ambient notices, UI activation and
// the answers of the container-side interfaces.
#include "tests/flashhost/HostTestSupport.h"

#include <olectl.h>

#include "framework/Menus.h"

namespace {

// Shows where it would pop up instead of running a modal menu.
class TRecordingPopup : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  // One screen point per Popup call, so the size counts how often the menu would have opened and
  // the entry tells where.
  std::vector<POINT> Shown;
  void Popup(int x, int y) override { Shown.push_back(POINT{x, y}); }
};

// Puts the control's events into the shared log, beside the component's messages.
void RecordEvents(TFlashPlayer3& host, TCallLog& log) {
  // Copied into the handlers below rather than captured by reference, because they stay on the
  // host after RecordEvents has returned. The log is captured by reference and so has to outlive
  // the host's last event.
  auto button = [](TMouseButton b) {
    return b == TMouseButton::mbLeft ? L"left" : b == TMouseButton::mbRight ? L"right" : L"middle";
  };
  host.OnMouseDown = [&log, button](TComponent*, TMouseButton b, TShiftState s, int x, int y) {
    log.Add(std::wstring(L"event:MouseDown(") + button(b) + ((s & ssDouble) ? L",double" : L"") + L"," +
            std::to_wstring(x) + L"," + std::to_wstring(y) + L")");
  };
  host.OnMouseUp = [&log, button](TComponent*, TMouseButton b, TShiftState, int x, int y) {
    log.Add(std::wstring(L"event:MouseUp(") + button(b) + L"," + std::to_wstring(x) + L"," + std::to_wstring(y) + L")");
  };
  host.OnMouseMove = [&log](TComponent*, TShiftState, int x, int y) {
    log.Add(L"event:MouseMove(" + std::to_wstring(x) + L"," + std::to_wstring(y) + L")");
  };
  host.OnClick = [&log](TComponent*) { log.Add(L"event:Click"); };
  host.OnDblClick = [&log](TComponent*) { log.Add(L"event:DblClick"); };
}

// Adds a ready, windowed host to the shared fixture. Its tests send Win32 messages to that window
// and compare the single log, in which the component's messages, its interface calls and the
// control's events stand in the order they happened.
class WindowTest : public HostTest {
protected:
  // The 200 by 100 bounds matter to the click tests, which release inside and outside them. Focus,
  // paint and erase messages are filtered out because Windows sends them depending on the state of
  // the desktop, and exact comparisons would then vary. The log is cleared last, so a test starts
  // without the entries of activation and sizing.
  HWND MakeWindowedHost(TFakeFlashConfig config = {}) {
    MakeActiveHost(std::move(config));
    Host->SetBounds(0, 0, 200, 100);
    RecordEvents(*Host, Log);
    Log.Ignore(L"window:WM_SETFOCUS");
    Log.Ignore(L"window:WM_KILLFOCUS");
    Log.Ignore(L"window:WM_PAINT");
    Log.Ignore(L"window:WM_ERASEBKGND");
    Log.Clear();
    return Host->WindowHandle();
  }
};

// Each row is compared with the whole log, so a repeated event or a second delivery fails as
// surely as a wrong order. The plain middle press is the one row whose event comes before the
// component's message. A left double click raises DblClick and then MouseDown, while the right and
// middle ones raise MouseDown alone.
TEST_F(WindowTest, MouseEventsComeOncePerMessageInTheirOrder) {
  HWND w = MakeWindowedHost();
  struct Case {
    const char* Name;
    UINT Msg;
    // Client coordinates packed into two 16-bit words. In the move row -2 is stored as 0xFFFE and
    // has to be read back with its sign, otherwise the log would show 65534.
    LPARAM Point;
    std::vector<std::wstring> Expected;
  } cases[] = {
      {"middle press: event first", WM_MBUTTONDOWN, MAKELPARAM(3, 4),
       {L"event:MouseDown(middle,3,4)", L"window:WM_MBUTTONDOWN(3,4)"}},
      {"left press: component first", WM_LBUTTONDOWN, MAKELPARAM(3, 4),
       {L"window:WM_LBUTTONDOWN(3,4)", L"event:MouseDown(left,3,4)"}},
      {"left double click", WM_LBUTTONDBLCLK, MAKELPARAM(3, 4),
       {L"window:WM_LBUTTONDBLCLK(3,4)", L"event:DblClick", L"event:MouseDown(left,double,3,4)"}},
      {"right double click", WM_RBUTTONDBLCLK, MAKELPARAM(3, 4),
       {L"window:WM_RBUTTONDBLCLK(3,4)", L"event:MouseDown(right,double,3,4)"}},
      {"middle double click", WM_MBUTTONDBLCLK, MAKELPARAM(3, 4),
       {L"window:WM_MBUTTONDBLCLK(3,4)", L"event:MouseDown(middle,double,3,4)"}},
      {"move, signed", WM_MOUSEMOVE, MAKELPARAM(-2, 7), {L"window:WM_MOUSEMOVE(-2,7)", L"event:MouseMove(-2,7)"}},
      {"middle release", WM_MBUTTONUP, MAKELPARAM(3, 4),
       {L"window:WM_MBUTTONUP(3,4)", L"event:MouseUp(middle,3,4)"}},
      {"right release without menu", WM_RBUTTONUP, MAKELPARAM(3, 4),
       {L"window:WM_RBUTTONUP(3,4)", L"event:MouseUp(right,3,4)"}},
  };
  for (const Case& c : cases) {
    Log.Clear();
    // The wParam is zero for every row, so the "double" mark in the expected events can only come
    // from the kind of message, not from key flags.
    SendMessageW(w, c.Msg, 0, c.Point);
    EXPECT_TRUE(CallSequenceIs(Log.Entries(), c.Expected)) << c.Name;
  }
  // The table presses the left button but never releases it, so any capture left by the press is
  // dropped here rather than carried into the next test.
  ReleaseCapture();
}

TEST_F(WindowTest, ClickNeedsTheReleaseInsideAndComesBeforeMouseUp) {
  HWND w = MakeWindowedHost();
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  Log.Clear();
  // SendMessageW skips hit testing, so x = -5 arrives here just as it would for a captured mouse
  // that left the window. The point is outside the 200 by 100 area: MouseUp fires, Click does not.
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(-5, 10));
  EXPECT_TRUE(CallsAre(Log, {L"window:WM_LBUTTONUP(-5,10)", L"event:MouseUp(left,-5,10)"}));
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  Log.Clear();
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
  EXPECT_TRUE(CallsAre(Log, {L"window:WM_LBUTTONUP(20,10)", L"event:Click", L"event:MouseUp(left,20,10)"}));
  // The release also has to give the mouse capture back, or later input would keep going to this
  // window.
  EXPECT_NE(GetCapture(), w);
}

TEST_F(WindowTest, StandartMenuDecidesWhetherContextMenuInputsReachTheComponent) {
  for (VARIANT_BOOL standard : {VARIANT_FALSE, VARIANT_TRUE}) {
    HWND w = MakeWindowedHost();
    // With VARIANT_FALSE the component sees neither the menu key nor the right press, yet
    // OnMouseDown still fires. With VARIANT_TRUE both reach it: VK_APPS is logged as key 93, and
    // the press comes ahead of the event.
    Host->SetStandartMenu(standard);
    SendMessageW(w, WM_KEYDOWN, VK_APPS, 0);
    SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20));
    if (standard)
      EXPECT_TRUE(CallsAre(Log, {L"window:WM_KEYDOWN(93)", L"window:WM_RBUTTONDOWN(10,20)",
                                 L"event:MouseDown(right,10,20)"}));
    else
      EXPECT_TRUE(CallsAre(Log, {L"event:MouseDown(right,10,20)"}));
    // Other keys always reach it.
    Log.Clear();
    SendMessageW(w, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(CallsAre(Log, {L"window:WM_KEYDOWN(65)"}));
    // The setting is tried on a fresh host each round, so this one goes before the loop builds the
    // next.
    FreeHost();
  }
}

TEST_F(WindowTest, APopupMenuTakesTheRightButtonReleaseOutsideTheDesignState) {
  HWND w = MakeWindowedHost();
  auto* menu = TComponent::Create<TRecordingPopup>(Form.get());
  Host->SetPopupMenu(menu);
  SendMessageW(w, WM_RBUTTONUP, 0, MAKELPARAM(10, 20));
  POINT expected{10, 20};
  // Mouse messages carry client coordinates but a popup menu is placed in screen coordinates, so
  // the host has to convert (10,20) before it calls Popup.
  ClientToScreen(w, &expected);
  ASSERT_EQ(menu->Shown.size(), 1u);
  EXPECT_EQ(menu->Shown[0].x, expected.x);
  EXPECT_EQ(menu->Shown[0].y, expected.y);
  EXPECT_TRUE(CallsAre(Log, {}));  // neither the component nor OnMouseUp saw it
  EXPECT_EQ(menu->PopupComponent(), Host);

  // At design time the same release goes the ordinary way: the count stays at 1 and both the
  // component and OnMouseUp get it. The log needs no clearing in between, as it was just shown to
  // be empty.
  Host->SetDesigning(true);
  SendMessageW(w, WM_RBUTTONUP, 0, MAKELPARAM(10, 20));
  EXPECT_EQ(menu->Shown.size(), 1u);
  EXPECT_TRUE(CallsAre(Log, {L"window:WM_RBUTTONUP(10,20)", L"event:MouseUp(right,10,20)"}));
}

TEST_F(WindowTest, ResizingReactivatesInPlaceInsteadOfForwardingTheSize) {
  HWND w = MakeWindowedHost();
  SetWindowPos(w, nullptr, 4, 5, 300, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  // Verb -5 is OLEIVERB_INPLACEACTIVATE. The component learns its new size from the rectangle
  // passed with that verb, which is why no WM_SIZE may show up in its log.
  EXPECT_TRUE(Log.Contains(L"IOleObject::DoVerb(-5)")) << Narrow(Log.Dump());
  EXPECT_FALSE(Log.Contains(L"window:WM_SIZE"));
  // The rectangle holds edges, not a size: left 4 plus width 300 gives right 304, and top 5 plus
  // height 150 gives bottom 155. The control's own Width has to follow the window as well.
  RECT r = Fake().LastDoVerb().PosRect;
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 304);
  EXPECT_EQ(r.bottom, 155);
  EXPECT_EQ(Host->Width(), 300);
}

TEST_F(WindowTest, ReflectedNotificationsReachTheComponentInTheOleRange) {
  TFakeFlashConfig config;
  // OLE controls expect reflected messages from 0x2000 upwards (OCM__BASE), so WM_COMMAND, 0x0111,
  // must arrive as 0x2111. The answer 77 is tied to that number and comes back only if the host
  // moves the message from CN_BASE to this range.
  config.MessageResults[0x2111] = 77;
  HWND w = MakeWindowedHost(config);
  EXPECT_EQ(SendMessageW(w, CN_BASE + WM_COMMAND, 5, 6), 77);
  EXPECT_TRUE(CallsAre(Log, {L"window:0x2111(5,6)"}));
  // The component erases its own background.
  Log.ClearIgnored();
  // The fixture's filter hides WM_ERASEBKGND, so it had to be lifted before this message could be
  // checked.
  Log.Clear();
  HDC dc = GetDC(w);
  SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(w, dc);
  EXPECT_TRUE(CallsAre(Log, {L"window:WM_ERASEBKGND()"}));
  // Other messages pass unchanged, with the component's answer.
  Log.Clear();
  EXPECT_EQ(SendMessageW(w, WM_COMMAND, FLASH_CMD_SHOWALL, 0), 0);
  EXPECT_TRUE(CallsAre(Log, {L"window:WM_COMMAND(20034)"}));
}

TEST_F(WindowTest, ReflectedKeysGoToTheComponentsAcceleratorsFirst) {
  struct Case {
    HRESULT Answer;
    // S_OK means the component used the key, and the reflected message answers 1. S_FALSE means it
    // did not, and the answer is 0.
    LRESULT Result;
  } cases[] = {{S_OK, 1}, {S_FALSE, 0}};
  for (const Case& c : cases) {
    TFakeFlashConfig config;
    config.TranslateAcceleratorResult = c.Answer;
    HWND w = MakeWindowedHost(config);
    int keysSeen = 0;
    Host->OnKeyDown = [&](TComponent*, WORD&, TShiftState) { ++keysSeen; };
    EXPECT_EQ(SendMessageW(w, CN_KEYDOWN, 'A', 0x001E0001), c.Result) << c.Answer;
    EXPECT_TRUE(CallsAre(Log, {L"IOleInPlaceActiveObject::TranslateAccelerator(WM_KEYDOWN,65)"})) << c.Answer;
    // The component gets an ordinary WM_KEYDOWN rebuilt from the reflected one, with the host's
    // window and the untouched lParam, here repeat count 1 and scan code 0x1E. Both point
    // coordinates hold one fixed value instead of a cursor position.
    MSG msg = Fake().LastAcceleratorMessage();
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.lParam, 0x001E0001);
    EXPECT_EQ(msg.pt.x, 0x115DE1F1);
    EXPECT_EQ(msg.pt.y, 0x115DE1F1);
    // A reflected character is offered too.
    Log.Clear();
    SendMessageW(w, CN_CHAR, 'a', 0);
    EXPECT_TRUE(CallsAre(Log, {L"IOleInPlaceActiveObject::TranslateAccelerator(WM_CHAR,97)"})) << c.Answer;
    // Offering a reflected key does not raise OnKeyDown, whichever answer the component gives.
    EXPECT_EQ(keysSeen, 0);
    FreeHost();
  }
}

TEST_F(WindowTest, TheMessageLoopOffersQueuedKeysToTheComponentFirst) {
  struct Case {
    HRESULT Answer;
    std::vector<std::wstring> Expected;
  } cases[] = {
      {S_OK, {L"IOleInPlaceActiveObject::TranslateAccelerator(WM_KEYDOWN,65)"}},
      // Translated, the key also makes a character, offered the same way.
      {S_FALSE,
       {L"IOleInPlaceActiveObject::TranslateAccelerator(WM_KEYDOWN,65)", L"window:WM_KEYDOWN(65)",
        L"IOleInPlaceActiveObject::TranslateAccelerator(WM_CHAR,97)"}},
  };
  for (const Case& c : cases) {
    TFakeFlashConfig config;
    config.TranslateAcceleratorResult = c.Answer;
    HWND w = MakeWindowedHost(config);
    Log.Ignore(L"window:WM_MOUSEMOVE");
    // In the S_FALSE round the character is also dispatched to the window after it was offered.
    // That delivery is filtered out, so the expected list ends with the offer of WM_CHAR 97.
    Log.Ignore(L"window:WM_CHAR");
    // Messages left in the queue by creating the host are drained first, so that the log cleared
    // next holds nothing but the posted key's path.
    PumpMessages();
    Log.Clear();
    // Posted, not sent: a sent message goes straight to the window procedure and would bypass the
    // message loop that makes the offer. With S_OK the key stops there, neither dispatched nor
    // turned into a character.
    PostMessageW(w, WM_KEYDOWN, 'A', 0x001E0001);
    PumpMessages();
    EXPECT_TRUE(CallsAre(Log, c.Expected)) << c.Answer;
    FreeHost();
  }
}

TEST_F(WindowTest, DialogKeysMatchingTheComponentsAcceleratorsBecomeMnemonics) {
  // One entry, Tab without modifiers, which matches the VK_TAB that the dialog key below carries.
  ACCEL accel{FVIRTKEY, VK_TAB, 1};
  HACCEL table = CreateAcceleratorTableW(&accel, 1);
  struct Case {
    // Both rounds hand out the same table, so the count the component reports is what decides.
    // With 0 the host asks for the control info but finds no match; with 1 it calls OnMnemonic and
    // claims the key.
    USHORT Count;
    LRESULT Result;
    bool Mnemonic;
  } cases[] = {{0, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    Form->Show();
    TFakeFlashConfig config;
    config.Accelerators = table;
    config.AcceleratorCount = c.Count;
    MakeWindowedHost(config);
    EXPECT_EQ(Host->Perform(CM_DIALOGKEY, VK_TAB, 0), c.Result) << c.Count;
    std::vector<std::wstring> expected{L"IOleControl::GetControlInfo(16)"};
    if (c.Mnemonic) expected.push_back(L"IOleControl::OnMnemonic(WM_KEYDOWN,9)");
    EXPECT_TRUE(CallsAre(Log, expected)) << c.Count;
    FreeHost();
  }
  // Destroyed after the loop because the fakes of both rounds hand out this handle.
  DestroyAcceleratorTable(table);
  // Without a component nothing claims the key.
  MakeHostWithoutComponent();
  EXPECT_EQ(Host->Perform(CM_DIALOGKEY, VK_TAB, 0), 0);
}

TEST_F(WindowTest, PaletteQueryGoesStraightToTheComponent) {
  for (LRESULT answer : {LRESULT{1}, LRESULT{0}}) {
    TFakeFlashConfig config;
    config.QueryNewPaletteResult = answer;
    MakeWindowedHost(config);
    // The component's answer becomes the result: nonzero gives true, zero gives false.
    EXPECT_EQ(Host->PaletteChanged(true), answer != 0);
    EXPECT_TRUE(CallsAre(Log, {L"window:WM_QUERYNEWPALETTE()"}));
    // The same query sent to the form has to come down to the control and bring its answer back
    // up.
    EXPECT_EQ(SendMessageW(Form->Handle(), WM_QUERYNEWPALETTE, 0, 0) != 0, answer != 0);
    FreeHost();
  }
}

TEST_F(WindowTest, ParentFontAndColourChangesAreAmbientNotices) {
  struct Case {
    bool ParentFont, ParentColor;
    std::vector<std::wstring> Expected;
  } cases[] = {
      {true, true, {L"IOleControl::OnAmbientPropertyChange(-703)", L"IOleControl::OnAmbientPropertyChange(-704)",
                    L"IOleControl::OnAmbientPropertyChange(-701)"}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    MakeWindowedHost();
    Host->SetParentFont(c.ParentFont);
    Host->SetParentColor(c.ParentColor);
    // Cleared after the two Parent settings, so that only what the form's changes cause is
    // compared. The expected numbers are the standard ambient ids: -703 font, -704 foreground
    // colour, -701 background colour.
    Log.Clear();
    TFont font;
    font.SetHeight(15);
    Form->SetFont(font);
    // The form outlives the rounds, so the colour alternates between red and white. Setting red
    // twice would be no change in the second round, and the empty log would then prove nothing.
    Form->SetColor(Form->Color() == clRed ? clWhite : clRed);
    EXPECT_TRUE(CallsAre(Log, c.Expected)) << c.ParentFont;
    FreeHost();
  }
}

TEST_F(WindowTest, UIActivationFollowsTheFormsActiveOleControl) {
  MakeWindowedHost();
  // Verb -4 is OLEIVERB_UIACTIVATE. The component answers it by calling the site's OnUIActivate,
  // and after that the form names this host as its active OLE control.
  Host->Perform(CM_UIACTIVATE);
  EXPECT_TRUE(CallsInclude(Log, {L"IOleObject::DoVerb(-4)", L"site:IOleInPlaceSite::OnUIActivate()"}));
  EXPECT_TRUE(Fake().UIActive());
  EXPECT_EQ(Form->ActiveOleControl(), Host);
  Log.Clear();
  Host->Perform(CM_UIACTIVATE);  // already the active one: nothing
  EXPECT_TRUE(CallsAre(Log, {}));

  // A second control taking UI activation deactivates the first.
  TFakeFlashComponent& first = Fake();  // the host keeps it alive
  // Set before the second control is created, so its entries start with "B:" and can be told from
  // the first's. The reference to the first fake had to be taken earlier still, because from then
  // on Fake() answers for the second one.
  Provider->Provider().Config().LogPrefix = L"B:";
  auto* second = TComponent::Create<TFlashPlayer3>(Form.get());
  second->SetParent(Form.get());
  second->SetBounds(0, 200, 100, 50);
  Log.Clear();
  second->Perform(CM_UIACTIVATE);
  // The second's activation reaches the site, which deactivates the first on the way.
  EXPECT_TRUE(CallsInclude(Log, {L"B:IOleObject::DoVerb(-4)", L"B:site:IOleInPlaceSite::OnUIActivate()",
                                 L"IOleInPlaceObject::UIDeactivate()", L"site:IOleInPlaceSite::OnUIDeactivate(0)"}));
  EXPECT_EQ(Form->ActiveOleControl(), second);
  EXPECT_FALSE(first.UIActive());
  EXPECT_TRUE(Fake().UIActive());

  Log.Clear();
  second->Perform(CM_UIDEACTIVATE);
  EXPECT_TRUE(CallsInclude(Log, {L"B:IOleInPlaceObject::UIDeactivate()"}));
  // Nobody inherits the activation: the first control stays inactive and the form has no active
  // OLE control.
  EXPECT_EQ(Form->ActiveOleControl(), nullptr);
  TComponent::Free(second);
}

TEST_F(WindowTest, FocusMakesTheControlUIActive) {
  Form->Show();
  MakeWindowedHost();
  // This test uses real keyboard focus instead of CM_UIACTIVATE, so the form must be visible and
  // in the foreground before the host's window is focused.
  SetForegroundWindow(Form->Handle());
  SetFocus(Host->WindowHandle());
  EXPECT_TRUE(Log.Contains(L"IOleObject::DoVerb(-4)")) << Narrow(Log.Dump());
  EXPECT_EQ(Form->ActiveOleControl(), Host);
  // Focus elsewhere takes UI activation away; making it the active control gives it back.
  auto* other = TComponent::Create<TCustomControl>(Form.get());
  other->SetParent(Form.get());
  other->SetFocus();
  EXPECT_EQ(Form->ActiveOleControl(), nullptr);
  EXPECT_FALSE(Fake().UIActive());
  // No activation message is sent here. Making the host the form's active control is enough to
  // UI-activate the component again.
  Form->SetActiveControl(Host);
  EXPECT_EQ(Form->ActiveOleControl(), Host);
  EXPECT_TRUE(Fake().UIActive());
}

TEST_F(WindowTest, WithoutComponentTheWindowPaintsInTheWindowColour) {
  Form->Show();
  MakeHostWithoutComponent();
  HWND w = Host->Handle();
  EXPECT_EQ(GetParent(w), Form->Handle());
  COLORREF window = GetSysColor(COLOR_WINDOW);
  TGdiObject bitmap = Host->CreateFrameBitmap();
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(bitmap.Handle, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 100);
  EXPECT_EQ(info.bmHeight, 100);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap.Handle);
  // Both opposite corners and the middle are sampled; 99 is the last pixel of a 100-pixel side, so
  // a fill that stops one short is caught.
  for (POINT p : {POINT{0, 0}, POINT{50, 50}, POINT{99, 99}})
    EXPECT_EQ(GetPixel(dc, p.x, p.y), window) << p.x << "," << p.y;
  // The bitmap is selected out before the DC is deleted, since GDI will not delete a bitmap that
  // is still selected into a DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Painted for real, between BeginPaint and EndPaint.
  SetWindowPos(Form->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  InvalidateRect(w, nullptr, TRUE);
  // UpdateWindow sends WM_PAINT at once instead of waiting for the queue, so the pixel can be read
  // right after it.
  UpdateWindow(w);
  HDC screen = GetDC(w);
  EXPECT_EQ(GetPixel(screen, 50, 50), window);
  ReleaseDC(w, screen);
  // No update region may remain. Without the validation that BeginPaint does, Windows would go on
  // producing WM_PAINT messages.
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(WindowTest, FrameBitmapIsWhatTheComponentPaints) {
  TFakeFlashConfig config;
  config.PaintColour = RGB(0x20, 0x40, 0x80);
  // MakeHost is used instead of MakeWindowedHost because the window must not exist yet;
  // CreateFrameBitmap has to bring it about. The filter for WM_SIZE is therefore set before that
  // call.
  MakeHost(config);
  Host->SetBounds(0, 0, 64, 32);
  Log.Ignore(L"window:WM_SIZE");
  Log.Clear();
  TGdiObject bitmap = Host->CreateFrameBitmap();  // creates the window on the way
  EXPECT_TRUE(Host->HandleAllocated());
  EXPECT_TRUE(Log.Contains(L"window:WM_PAINT(dc)"));
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(bitmap.Handle, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 64);
  EXPECT_EQ(info.bmHeight, 32);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap.Handle);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0x20, 0x40, 0x80));
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(WindowTest, TransformCoordsConvertsAtScreenResolution) {
  // The numbers below hold at 96 pixels per inch only, so any other resolution ends the test here.
  ASSERT_EQ(ScreenPixelsPerInch(), 96);
  MakeHost();
  Microsoft::WRL::ComPtr<IOleControlSite> site;
  ASSERT_EQ(Host->QueryInterface(IID_IOleControlSite, &site), S_OK);
  POINTL himetric{0, 0};
  POINTF container{10.5f, 20.5f};
  EXPECT_EQ(site->TransformCoords(&himetric, &container, XFORMCOORDS_CONTAINERTOHIMETRIC | XFORMCOORDS_POSITION),
            S_OK);
  // An inch is 2540 HIMETRIC units: 10.5 * 2540 / 96 = 277.8, rounded to 278, and 20.5 * 2540 / 96
  // = 542.4, rounded to 542. The half pixels count, as a truncated 10 would give 265.
  EXPECT_EQ(himetric.x, 278);
  EXPECT_EQ(himetric.y, 542);
  himetric = POINTL{2540, 5093};
  EXPECT_EQ(site->TransformCoords(&himetric, &container, XFORMCOORDS_HIMETRICTOCONTAINER | XFORMCOORDS_SIZE),
            S_OK);
  EXPECT_EQ(container.x, 96.0f);
  EXPECT_EQ(container.y, 192.0f);  // MulDiv: 192.49 to nearest
}

TEST_F(WindowTest, ContainerInterfacesGiveTheirFixedAnswers) {
  MakeWindowedHost();
  Microsoft::WRL::ComPtr<IOleInPlaceSite> site;
  Microsoft::WRL::ComPtr<IOleInPlaceFrame> frame;
  Microsoft::WRL::ComPtr<IOleClientSite> client;
  Microsoft::WRL::ComPtr<IOleControlSite> control;
  ASSERT_EQ(Host->QueryInterface(IID_IOleInPlaceSite, &site), S_OK);
  ASSERT_EQ(Host->QueryInterface(IID_IOleInPlaceFrame, &frame), S_OK);
  ASSERT_EQ(Host->QueryInterface(IID_IOleClientSite, &client), S_OK);
  ASSERT_EQ(Host->QueryInterface(IID_IOleControlSite, &control), S_OK);
  HWND hwnd = nullptr;
  EXPECT_EQ(site->GetWindow(&hwnd), S_OK);
  // Site and frame both answer with the form's window, not with the window of the control itself.
  EXPECT_EQ(hwnd, Form->Handle());
  EXPECT_EQ(frame->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, Form->Handle());
  RECT border{};
  struct Case {
    const char* Name;
    // The calls run while the table is being built, in row order; the loop after it merely
    // compares the stored results.
    HRESULT Actual, Expected;
  } cases[] = {
      {"SaveObject", client->SaveObject(), S_OK},
      {"OnShowWindow", client->OnShowWindow(TRUE), S_OK},
      {"ContextSensitiveHelp", site->ContextSensitiveHelp(TRUE), S_OK},
      {"CanInPlaceActivate", site->CanInPlaceActivate(), S_OK},
      {"Scroll", site->Scroll(SIZE{1, 1}), E_NOTIMPL},
      {"DiscardUndoState", site->DiscardUndoState(), E_NOTIMPL},
      {"GetBorder", frame->GetBorder(&border), INPLACE_E_NOTOOLSPACE},
      {"RequestBorderSpace", frame->RequestBorderSpace(&border), INPLACE_E_NOTOOLSPACE},
      {"SetBorderSpace", frame->SetBorderSpace(&border), E_NOTIMPL},
      {"SetActiveObject", frame->SetActiveObject(nullptr, nullptr), S_OK},
      {"SetStatusText", frame->SetStatusText(L"x"), S_OK},
      {"EnableModeless", frame->EnableModeless(TRUE), S_OK},
      {"frame TranslateAccelerator", frame->TranslateAccelerator(nullptr, 0), S_FALSE},
      {"OnControlInfoChanged", control->OnControlInfoChanged(), E_NOTIMPL},
      {"LockInPlaceActive", control->LockInPlaceActive(TRUE), E_NOTIMPL},
      {"site TranslateAccelerator", control->TranslateAccelerator(nullptr, 0), E_NOTIMPL},
      {"OnFocus", control->OnFocus(TRUE), E_NOTIMPL},
      {"ShowPropertyFrame", control->ShowPropertyFrame(), E_NOTIMPL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Actual, c.Expected) << c.Name;
  // The out pointers start as garbage to show that a failing method still sets them to null, as
  // COM requires. A caller that releases any non-null result would otherwise crash.
  IMoniker* moniker = reinterpret_cast<IMoniker*>(0xdeadbeef);
  EXPECT_EQ(client->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &moniker), E_NOTIMPL);
  EXPECT_EQ(moniker, nullptr);
  IOleContainer* container = reinterpret_cast<IOleContainer*>(0xdeadbeef);
  EXPECT_EQ(client->GetContainer(&container), E_NOINTERFACE);
  EXPECT_EQ(container, nullptr);
  IDispatch* extended = reinterpret_cast<IDispatch*>(0xdeadbeef);
  EXPECT_EQ(control->GetExtendedControl(&extended), E_NOTIMPL);
  EXPECT_EQ(extended, nullptr);

  // Property notifications reach the control's handlers, which accept them.
  EXPECT_EQ(Fake().FirePropertyChanged(DISPID_READYSTATE), S_OK);
  // S_OK from a request-edit notification gives the component leave to change the property.
  EXPECT_EQ(Fake().FirePropertyRequestEdit(DISPID_READYSTATE), S_OK);

  // Position changes and undo reach the in-place object.
  Log.Clear();
  // The host hands the rectangle back through SetObjectRects with a clip of 32767 by 32767, large
  // enough not to cut this one.
  EXPECT_EQ(Fake().OnPosRectChange(RECT{1, 2, 30, 40}), S_OK);
  EXPECT_EQ(site->DeactivateAndUndo(), S_OK);
  EXPECT_TRUE(CallsInclude(Log, {L"IOleInPlaceObject::SetObjectRects((1,2,30,40),(0,0,32767,32767))",
                                 L"IOleInPlaceObject::UIDeactivate()"}));
}

TEST_F(WindowTest, ASiteWithoutParentWindowHasNoWindow) {
  InstallProvider();
  auto host = MakeComponent<TFlashPlayer3>();
  Microsoft::WRL::ComPtr<IOleInPlaceSite> site;
  ASSERT_EQ(host->QueryInterface(IID_IOleInPlaceSite, &site), S_OK);
  HWND hwnd = reinterpret_cast<HWND>(0x1234);
  // With no parent there is no window to report, so the call fails and also clears the preset
  // handle instead of leaving 0x1234 in it.
  EXPECT_EQ(site->GetWindow(&hwnd), E_FAIL);
  EXPECT_EQ(hwnd, nullptr);
}

TEST_F(WindowTest, AControlPlacedInAForeignWindowActivatesThere) {
  HWND top = CreateWindowExW(0, L"STATIC", L"foreign", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
  HWND inner = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, top, nullptr,
                               nullptr, nullptr);
  InstallProvider();
  auto host = MakeComponent<TFlashPlayer3>();
  // The parent is a bare window handle with no framework control behind it, so the site has to
  // work from that handle alone.
  host->SetParentWindow(inner);
  HWND w = host->Handle();
  EXPECT_EQ(GetParent(w), inner);
  EXPECT_EQ(Fake().LastDoVerb().Parent, inner);
  // The component is activated in the direct parent, but the frame it is told about is the
  // top-level window above that.
  EXPECT_EQ(Fake().LastWindowContext().FrameInfo.hwndFrame, top);
  Microsoft::WRL::ComPtr<IOleInPlaceSite> site;
  ASSERT_EQ(host->QueryInterface(IID_IOleInPlaceSite, &site), S_OK);
  HWND answer = nullptr;
  EXPECT_EQ(site->GetWindow(&answer), S_OK);
  EXPECT_EQ(answer, inner);
  // The host goes first, because DestroyWindow on the top window also destroys every child below
  // it, the host's window included.
  host.reset();
  DestroyWindow(top);
}

TEST_F(WindowTest, TheFormsMenuTakesPartInMenuMerging) {
  auto* menu = TComponent::Create<TMainMenu>(Form.get());
  struct Item {
    const wchar_t* Caption;
    // OLE menu merging gives groups 0, 2 and 4 to the container and 1, 3 and 5 to the object. Edit
    // and Help are therefore left out, and three of the five menus reach the shared one.
    int Group;
  } items[] = {{L"&File", 0}, {L"&Edit", 1}, {L"&View", 2}, {L"&Window", 4}, {L"&Help", 5}};
  for (const Item& i : items) {
    TMenuItem* top = menu->Items()->Add(i.Caption);
    top->SetGroupIndex(i.Group);
    top->Add(L"Entry");
  }
  Form->SetMenu(menu);
  Form->Show();
  MakeWindowedHost();
  Microsoft::WRL::ComPtr<IOleInPlaceFrame> frame;
  ASSERT_EQ(Host->QueryInterface(IID_IOleInPlaceFrame, &frame), S_OK);
  HMENU shared = CreateMenu();
  OLEMENUGROUPWIDTHS widths{};
  ASSERT_EQ(frame->InsertMenus(shared, &widths), S_OK);
  EXPECT_EQ(widths.width[0], 1);
  EXPECT_EQ(widths.width[2], 1);
  EXPECT_EQ(widths.width[4], 1);
  EXPECT_EQ(GetMenuItemCount(shared), 3);
  HOLEMENU descriptor = OleCreateMenuDescriptor(shared, &widths);
  // While the component is UI active the form shows the merged menu in place of its own.
  EXPECT_EQ(frame->SetMenu(shared, descriptor, Host->WindowHandle()), S_OK);
  EXPECT_EQ(GetMenu(Form->Handle()), shared);
  // UI deactivation puts the form's own menu back.
  Microsoft::WRL::ComPtr<IOleInPlaceSite> site;
  ASSERT_EQ(Host->QueryInterface(IID_IOleInPlaceSite, &site), S_OK);
  EXPECT_EQ(site->OnUIDeactivate(FALSE), S_OK);
  EXPECT_EQ(GetMenu(Form->Handle()), menu->Handle());
  // RemoveMenus has to take the form's popups out before DestroyMenu, which destroys whatever
  // submenus are still attached.
  EXPECT_EQ(frame->RemoveMenus(shared), S_OK);
  EXPECT_EQ(GetMenuItemCount(shared), 0);
  OleDestroyMenuDescriptor(descriptor);
  DestroyMenu(shared);
  EXPECT_GT(GetMenuItemCount(menu->Handle()), 0);  // the form's popups survived
}

}  // namespace
