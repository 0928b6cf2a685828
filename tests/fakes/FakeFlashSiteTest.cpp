// In-place activation against a recording site, the in-place object's answers and
// the window's record of its messages and its painting.
#include "tests/fakes/FakeFlashTestSupport.h"

using namespace fake_flash_test;

TEST_F(FakeFlash, InPlaceActivationCallsTheSiteInOrder) {
  struct TCase {
    const char* Name;
    bool CallsOnInPlaceActivate;
    bool CallsShowObject;
    std::vector<std::wstring> Expected;
  } cases[] = {
      {"full",
       true,
       true,
       {L"IOleObject::DoVerb(-5)", L"got:CanInPlaceActivate", L"got:OnInPlaceActivate",
        L"IUnknown::QueryInterface(IOleInPlaceObject)", L"got:GetWindowContext", L"window:WM_SIZE(200,100)",
        L"got:ShowObject"}},
      {"without OnInPlaceActivate",
       false,
       true,
       {L"IOleObject::DoVerb(-5)", L"got:CanInPlaceActivate", L"got:GetWindowContext", L"window:WM_SIZE(200,100)",
        L"got:ShowObject"}},
      {"without ShowObject",
       true,
       false,
       {L"IOleObject::DoVerb(-5)", L"got:CanInPlaceActivate", L"got:OnInPlaceActivate",
        L"IUnknown::QueryInterface(IOleInPlaceObject)", L"got:GetWindowContext", L"window:WM_SIZE(200,100)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeFlashConfig config;
    config.CallsOnInPlaceActivate = c.CallsOnInPlaceActivate;
    config.CallsShowObject = c.CallsShowObject;
    TActivationFixture f(config);
    ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
    EXPECT_TRUE(CallsAre(f.Fake->Log(), c.Expected));

    HWND window = f.Fake->Window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(f.Parent.Handle(), GetParent(window));
    f.Fake->Log().Clear();
    EXPECT_EQ(S_OK, f.Fake->Close(OLECLOSE_NOSAVE));
    if (c.CallsOnInPlaceActivate)
      EXPECT_TRUE(CallsAre(f.Fake->Log(), {L"IOleObject::Close(1)", L"got:OnInPlaceDeactivate"}));
    else
      EXPECT_TRUE(CallsAre(f.Fake->Log(), {L"IOleObject::Close(1)"})) << "no end without a start";
    EXPECT_FALSE(IsWindow(window));
    f.Fake->Log().Clear();
    ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE)) << "activates anew after Close";
    EXPECT_TRUE(CallsAre(f.Fake->Log(), c.Expected));
    window = f.Fake->Window();
    const RECT given = {10, 20, 210, 120};
    EXPECT_TRUE(EqualRect(&f.Fake->LastDoVerb().PosRect, &given));
    RECT placed = WindowRectInParent(window);
    EXPECT_TRUE(EqualRect(&placed, &given));
    EXPECT_EQ(S_OK, f.Fake->LastWindowContext().Result);
    EXPECT_EQ(f.Parent.Handle(), f.Fake->LastWindowContext().FrameInfo.hwndFrame);
    EXPECT_EQ(sizeof(OLEINPLACEFRAMEINFO), f.Fake->LastWindowContext().FrameInfo.cb);
  }
}

TEST_F(FakeFlash, UIActivationDeactivationAndClose) {
  TActivationFixture f;
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  HWND window = f.Fake->Window();
  f.Fake->Log().Clear();

  // Re-activation with the same bounds moves nothing and activates nothing again.
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  // New bounds move the window.
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE, RECT{0, 0, 300, 150}));
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_UIACTIVATE, RECT{0, 0, 300, 150}));
  EXPECT_TRUE(f.Fake->UIActive());
  EXPECT_EQ(S_OK, f.Site.InPlaceObject->UIDeactivate());
  EXPECT_FALSE(f.Fake->UIActive());
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_UIACTIVATE, RECT{0, 0, 300, 150}));
  EXPECT_EQ(S_OK, f.Fake->Close(OLECLOSE_NOSAVE));
  EXPECT_FALSE(IsWindow(window)) << "Close destroys the window";
  EXPECT_EQ(nullptr, f.Fake->Window());
  EXPECT_FALSE(f.Fake->InPlaceActive());

  EXPECT_TRUE(CallsAre(f.Fake->Log(), {
                                          L"IOleObject::DoVerb(-5)",
                                          L"got:GetWindowContext",
                                          L"got:ShowObject",
                                          L"IOleObject::DoVerb(-5)",
                                          L"got:GetWindowContext",
                                          L"window:WM_SIZE(300,150)",
                                          L"got:ShowObject",
                                          L"IOleObject::DoVerb(-4)",
                                          L"got:GetWindowContext",
                                          L"got:ShowObject",
                                          L"got:OnUIActivate",
                                          L"IOleInPlaceObject::UIDeactivate()",
                                          L"got:OnUIDeactivate(0)",
                                          L"IOleObject::DoVerb(-4)",
                                          L"got:GetWindowContext",
                                          L"got:ShowObject",
                                          L"got:OnUIActivate",
                                          L"IOleObject::Close(1)",
                                          L"got:OnUIDeactivate(0)",
                                          L"got:OnInPlaceDeactivate",
                                      }));
}

// The fake's own record of its calls to the site matches what the site received.
TEST_F(FakeFlash, OutgoingCallsAreLoggedAsTheSiteReceivesThem) {
  TActivationFixture f;
  f.Fake->Log().ClearIgnored();
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_UIACTIVATE));
  VARIANT userMode;
  VariantInit(&userMode);
  EXPECT_EQ(S_OK, f.Fake->QueryAmbient(DISPID_AMBIENT_USERMODE, &userMode));
  EXPECT_EQ(VT_BOOL, userMode.vt);
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, f.Fake->QueryAmbient(-713, &userMode));
  EXPECT_EQ(S_OK, f.Fake->RequestNewObjectLayout());
  EXPECT_EQ(S_OK, f.Fake->OnPosRectChange(RECT{1, 2, 3, 4}));
  EXPECT_EQ(S_OK, f.Fake->Close(OLECLOSE_NOSAVE));
  f.Fake->Log().Ignore(L"IOleObject::");
  f.Fake->Log().Ignore(L"IUnknown::");
  f.Fake->Log().Ignore(L"window:");
  EXPECT_TRUE(CallsAre(f.Fake->Log(), {
                                          L"site:IOleClientSite::QueryInterface(IOleInPlaceSite)",
                                          L"site:IOleInPlaceSite::CanInPlaceActivate()",
                                          L"got:CanInPlaceActivate",
                                          L"site:IOleInPlaceSite::OnInPlaceActivate()",
                                          L"got:OnInPlaceActivate",
                                          L"site:IOleInPlaceSite::GetWindowContext()",
                                          L"got:GetWindowContext",
                                          L"site:IOleClientSite::ShowObject()",
                                          L"got:ShowObject",
                                          L"site:IOleInPlaceSite::OnUIActivate()",
                                          L"got:OnUIActivate",
                                          L"site:IDispatch::Invoke(-709)",
                                          L"got:Invoke(-709)",
                                          L"site:IDispatch::Invoke(-713)",
                                          L"got:Invoke(-713)",
                                          L"site:IOleClientSite::RequestNewObjectLayout()",
                                          L"got:RequestNewObjectLayout",
                                          L"site:IOleInPlaceSite::OnPosRectChange((1,2,3,4))",
                                          L"got:OnPosRectChange",
                                          L"site:IOleInPlaceSite::OnUIDeactivate(0)",
                                          L"got:OnUIDeactivate(0)",
                                          L"site:IOleInPlaceSite::OnInPlaceDeactivate()",
                                          L"got:OnInPlaceDeactivate",
                                      }));
}

TEST_F(FakeFlash, InPlaceObjectAnswersWindowRectsAndKeys) {
  HACCEL accelerators;
  {
    ACCEL table[] = {{FVIRTKEY | FCONTROL, 'P', 1}};
    accelerators = CreateAcceleratorTableW(table, 1);
  }
  TFakeFlashConfig config;
  config.Accelerators = accelerators;
  config.AcceleratorCount = 1;
  config.TranslateAcceleratorResult = S_OK;
  TActivationFixture f(config);
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  ComPtr<IOleInPlaceObject> inPlace = f.Site.InPlaceObject;
  ASSERT_TRUE(inPlace);
  HWND window = nullptr;
  EXPECT_EQ(S_OK, inPlace->GetWindow(&window));
  EXPECT_EQ(f.Fake->Window(), window);

  RECT pos = {5, 6, 105, 56}, clip = {0, 0, 32767, 32767};
  f.Fake->Log().Clear();
  EXPECT_EQ(S_OK, inPlace->SetObjectRects(&pos, &clip));
  RECT placed = WindowRectInParent(window);
  EXPECT_TRUE(EqualRect(&placed, &pos));

  ComPtr<IOleControl> control;
  ASSERT_EQ(S_OK, f.Fake->QueryInterface(IID_IOleControl, &control));
  CONTROLINFO info = {};
  info.cb = 16;
  EXPECT_EQ(S_OK, control->GetControlInfo(&info));
  EXPECT_EQ(accelerators, info.hAccel);
  EXPECT_EQ(1, info.cAccel);
  MSG key = {window, WM_KEYDOWN, 'P', 0x00190001, 1234, {0x115DE1F1, 0x115DE1F1}};
  EXPECT_EQ(S_OK, control->OnMnemonic(&key));
  EXPECT_EQ(0x00190001, f.Fake->LastMnemonicMessage().lParam);

  ComPtr<IOleInPlaceActiveObject> active;
  ASSERT_EQ(S_OK, f.Fake->QueryInterface(IID_IOleInPlaceActiveObject, &active));
  EXPECT_EQ(S_OK, active->TranslateAccelerator(&key));
  EXPECT_EQ(1234u, f.Fake->LastAcceleratorMessage().time);
  EXPECT_EQ(0x115DE1F1, f.Fake->LastAcceleratorMessage().pt.x);
  f.Fake->Config().GetWindowAnswersNull = true;
  window = reinterpret_cast<HWND>(0xdeadbeef);
  EXPECT_EQ(S_OK, active->GetWindow(&window));
  EXPECT_EQ(nullptr, window);

  EXPECT_TRUE(CallsAre(f.Fake->Log(), {
                                          L"IOleInPlaceObject::SetObjectRects((5,6,105,56),(0,0,32767,32767))",
                                          L"window:WM_SIZE(100,50)",
                                          L"IUnknown::QueryInterface(IOleControl)",
                                          L"IOleControl::GetControlInfo(16)",
                                          L"IOleControl::OnMnemonic(WM_KEYDOWN,80)",
                                          L"IUnknown::QueryInterface(IOleInPlaceActiveObject)",
                                          L"IOleInPlaceActiveObject::TranslateAccelerator(WM_KEYDOWN,80)",
                                          L"IOleInPlaceActiveObject::GetWindow()",
                                      }));
  DestroyAcceleratorTable(accelerators);
}

// --- the window -------------------------------------------------------------------------------

TEST_F(FakeFlash, WindowRecordsItsMessagesAndAnswersAsConfigured) {
  TFakeFlashConfig config;
  config.QueryNewPaletteResult = 1;
  config.MessageResults[0x2111] = 42;
  TActivationFixture f(config);
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  HWND window = f.Fake->Window();
  f.Fake->Log().Clear();
  struct TCase {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    const wchar_t* Entry;
    LRESULT Result;
  } cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), L"window:WM_LBUTTONDOWN(10,20)", 0},
      {WM_RBUTTONUP, 0, MAKELPARAM(-5, 7), L"window:WM_RBUTTONUP(-5,7)", 0},
      {WM_MBUTTONDBLCLK, 0, MAKELPARAM(1, 2), L"window:WM_MBUTTONDBLCLK(1,2)", 0},
      {WM_MOUSEMOVE, 0, MAKELPARAM(3, 4), L"window:WM_MOUSEMOVE(3,4)", 0},
      {WM_KEYDOWN, VK_APPS, 0, L"window:WM_KEYDOWN(93)", 0},
      {WM_SYSKEYUP, VK_MENU, 0, L"window:WM_SYSKEYUP(18)", 0},
      {WM_COMMAND, FLASH_CMD_PRINT, 0, L"window:WM_COMMAND(20054)", 0},
      {WM_COMMAND, FLASH_CMD_SHOWALL, 0, L"window:WM_COMMAND(20034)", 0},
      {WM_USER + 5, 1, 2, L"window:WM_USER+5(1,2)", 0},
      {0x2111, 3, 4, L"window:0x2111(3,4)", 42},
      {WM_QUERYNEWPALETTE, 0, 0, L"window:WM_QUERYNEWPALETTE()", 1},
  };
  for (const TCase& c : cases) {
    f.Fake->Log().Clear();
    EXPECT_EQ(c.Result, SendMessageW(window, c.Msg, c.WParam, c.LParam)) << c.Msg;
    EXPECT_TRUE(CallsAre(f.Fake->Log(), {c.Entry})) << c.Msg;
  }
}

TEST_F(FakeFlash, PaintFillsTheClientAreaWithTheConfiguredColour) {
  TFakeFlashConfig config;
  config.PaintColour = RGB(200, 10, 30);
  TActivationFixture f(config);
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  HWND window = f.Fake->Window();

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all = {0, 0, 200, 100};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  f.Fake->Log().Clear();
  SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(RGB(200, 10, 30), GetPixel(memory, 0, 0));
  EXPECT_EQ(RGB(200, 10, 30), GetPixel(memory, 199, 99));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  // Without a device context it paints between BeginPaint and EndPaint, which
  // validates the window.
  InvalidateRect(window, nullptr, FALSE);
  SendMessageW(window, WM_PAINT, 0, 0);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_TRUE(CallsInclude(f.Fake->Log(), {L"window:WM_PAINT(dc)", L"window:WM_PAINT()"}));
}
