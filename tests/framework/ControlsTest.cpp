#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "tests/framework/MessageRecorder.h"

namespace {

// A form with one recording child, shown, for tests that need real windows.
struct TFormFixture : testing::Test {
  TComponentPtr<TForm> Form = MakeComponent<TForm>();
  TRecordingControl* Child = nullptr;
  void SetUp() override {
    Form->SetBounds(100, 100, 300, 200);
    Form->SetPosition(TPosition::poDesigned);
    Child = TComponent::Create<TRecordingControl>(Form.get());
    Child->SetBounds(10, 10, 100, 50);
    Child->SetParent(Form.get());
    Form->Show();
    PumpMessages();
    Child->Log.clear();
  }
};

using ControlChain = TFormFixture;

TEST_F(ControlChain, FirstLookThenHandlerThenDefaultThenEvent) {
  SendMessageW(Child->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  TMessageLog expected = {{"first", WM_LBUTTONDOWN}, {"handler", WM_LBUTTONDOWN},
                          {"default", WM_LBUTTONDOWN}, {"event:down", WM_LBUTTONDOWN}};
  TMessageLog got = Filter(Child->Log, {WM_LBUTTONDOWN});
  EXPECT_EQ(got, expected) << Describe(Child->Log);
  SendMessageW(Child->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
}

TEST_F(ControlChain, ReleaseInsideClicksBeforeMouseUpOutsideDoesNot) {
  struct Case {
    int x, y;
    TMessageLog events;
  } cases[] = {
      {5, 6, {{"event:down", WM_LBUTTONDOWN}, {"event:click", WM_LBUTTONUP}, {"event:up", WM_LBUTTONUP}}},
      {500, 6, {{"event:down", WM_LBUTTONDOWN}, {"event:up", WM_LBUTTONUP}}},
  };
  for (const Case& c : cases) {
    Child->Log.clear();
    SendMessageW(Child->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    EXPECT_EQ(GetCapture(), Child->Handle());
    SendMessageW(Child->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(GetCapture(), nullptr);
    TMessageLog events;
    for (auto& e : Child->Log)
      if (e.Stage.rfind("event:", 0) == 0) events.push_back(e);
    EXPECT_EQ(events, c.events) << "release at " << c.x << ": " << Describe(events);
  }
}

TEST_F(ControlChain, NoStdEventsStyleRaisesNothing) {
  Child->SetControlStyle(csNoStdEvents);
  SendMessageW(Child->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  SendMessageW(Child->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  for (auto& e : Child->Log) EXPECT_NE(e.Stage.rfind("event:", 0), 0u) << Describe(Child->Log);
}

TEST_F(ControlChain, DoubleClickBecomesPressWithoutDoubleClickStyle) {
  Child->SetControlStyle(0);
  SendMessageW(Child->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  // Only the first look sees the double click; from the handler on it is a press.
  EXPECT_EQ(Filter(Child->Log, {WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}),
            (TMessageLog{{"first", WM_LBUTTONDBLCLK}, {"handler", WM_LBUTTONDOWN},
                         {"default", WM_LBUTTONDOWN}, {"event:down", WM_LBUTTONDOWN}}))
      << Describe(Child->Log);
}

TEST_F(ControlChain, RecreatedHandleKeepsState) {
  Child->SetCaption(L"keep me");
  Child->SetBounds(20, 30, 60, 40);
  auto* grandChild = TComponent::Create<TRecordingControl>(Form.get());
  grandChild->SetParent(Child);
  grandChild->SetBounds(1, 2, 10, 11);
  Child->Hide();
  HWND before = Child->Handle();
  HWND grandBefore = grandChild->Handle();

  Child->RecreateWnd();

  HWND after = Child->WindowHandle();
  ASSERT_TRUE(after);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_FALSE(IsWindow(grandBefore));
  EXPECT_EQ(TWinControl::FromHandle(after), Child);
  wchar_t text[32] = {};
  GetWindowTextW(after, text, 32);
  EXPECT_STREQ(text, L"keep me");
  RECT r;
  GetWindowRect(after, &r);
  MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 60);
  EXPECT_FALSE(IsWindowVisible(after));
  ASSERT_TRUE(grandChild->HandleAllocated());
  EXPECT_EQ(GetParent(grandChild->WindowHandle()), after);
}

// A control made hidden before its window has only its own window; its children get
// theirs when it shows, or one of them when that one's handle is asked for.
TEST(HiddenControlWindows, ChildrenGetWindowsWhenShownOrAskedFor) {
  for (const bool askFirst : {false, true}) {
    TComponentPtr<TForm> form = MakeComponent<TForm>();
    form->SetBounds(100, 100, 300, 200);
    auto* panel = TComponent::Create<TRecordingControl>(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 200, 100);
    panel->Hide();
    TRecordingControl* kids[2];
    for (auto*& kid : kids) {
      kid = TComponent::Create<TRecordingControl>(form.get());
      kid->SetParent(panel);
      kid->SetBounds(5, 5, 20, 20);
    }
    form->HandleNeeded();
    ASSERT_TRUE(panel->HandleAllocated());
    EXPECT_FALSE(IsWindowVisible(panel->WindowHandle()));
    EXPECT_FALSE(kids[0]->HandleAllocated());
    EXPECT_FALSE(kids[1]->HandleAllocated());
    if (askFirst) {
      EXPECT_EQ(GetParent(kids[1]->Handle()), panel->WindowHandle());
      EXPECT_FALSE(kids[0]->HandleAllocated()) << "asking for one made the other's window";
    }
    panel->Show();
    for (auto* kid : kids) {
      ASSERT_TRUE(kid->HandleAllocated()) << "ask first: " << askFirst;
      EXPECT_EQ(GetParent(kid->WindowHandle()), panel->WindowHandle());
      EXPECT_TRUE(GetWindowLongW(kid->WindowHandle(), GWL_STYLE) & WS_VISIBLE);
    }
  }
}

TEST_F(ControlChain, DestroyedHandleIsMadeAgainOnDemand) {
  HWND first = Child->Handle();
  Child->DestroyHandle();
  EXPECT_FALSE(Child->HandleAllocated());
  EXPECT_EQ(TWinControl::FromHandle(first), nullptr);
  HWND second = Child->Handle();
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(GetParent(second), Form->Handle());
}

// A window someone else created, with a procedure that logs what reaches it.
TMessageLog ForeignLog;
LRESULT CALLBACK ForeignProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ForeignLog.push_back({"foreign", msg, wp});
  if (msg == WM_USER + 7) return 0x77;
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(ControlChain, AdoptedWindowSeesFrameworkFirstThenItsOwnProcedure) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ForeignProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ForeignTestWindow";
  RegisterClassW(&wc);
  HWND foreign = CreateWindowExW(0, L"ForeignTestWindow", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                                 Form->Handle(), nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(foreign);

  auto* host = TComponent::Create<TRecordingControl>(Form.get());
  ForeignLog.clear();
  WNDPROC old = host->AdoptWindow(foreign);
  EXPECT_EQ(old, &ForeignProc);
  EXPECT_EQ(host->WindowHandle(), foreign);
  EXPECT_EQ(TWinControl::FromHandle(foreign), host);
  // The binding WM_NULL went through the chain and on to the foreign procedure.
  EXPECT_EQ(Filter(host->Log, {WM_NULL}), (TMessageLog{{"first", WM_NULL}, {"default", WM_NULL}}));
  EXPECT_EQ(Filter(ForeignLog, {WM_NULL}).size(), 1u);

  host->Log.clear();
  ForeignLog.clear();
  EXPECT_EQ(SendMessageW(foreign, WM_USER + 7, 1, 2), 0x77);
  EXPECT_EQ(host->Log, (TMessageLog{{"first", WM_USER + 7}, {"default", WM_USER + 7}}));
  EXPECT_EQ(ForeignLog, (TMessageLog{{"foreign", WM_USER + 7}}));

  // Giving the handle up returns the window to its owner, undestroyed.
  host->DestroyHandle();
  EXPECT_TRUE(IsWindow(foreign));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(foreign, GWLP_WNDPROC)), &ForeignProc);
  EXPECT_EQ(TWinControl::FromHandle(foreign), nullptr);
  DestroyWindow(foreign);
}

TEST_F(ControlChain, NotificationsAreReflectedToTheChild) {
  HWND child = Child->Handle();
  SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(child));
  NMHDR hdr{child, 9, static_cast<UINT>(-2)};  // NM_CLICK
  SendMessageW(Form->Handle(), WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&hdr));
  SendMessageW(Form->Handle(), WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(child));
  TMessageLog got = Filter(Child->Log, {CN_COMMAND, CN_NOTIFY, CN_HSCROLL});
  EXPECT_EQ(got, (TMessageLog{{"first", CN_COMMAND}, {"default", CN_COMMAND},
                              {"first", CN_NOTIFY}, {"default", CN_NOTIFY},
                              {"first", CN_HSCROLL}, {"default", CN_HSCROLL}}))
      << Describe(Child->Log);
}

TEST_F(ControlChain, ButtonClickArrivesThroughReflection) {
  auto* button = TComponent::Create<TButton>(Form.get());
  button->SetParent(Form.get());
  int clicks = 0;
  button->OnClick = [&](TComponent*) { ++clicks; };
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlChain, ParentColourAndFontReachChildrenThatFollow) {
  auto* follower = TComponent::Create<TRecordingControl>(Form.get());
  follower->SetParent(Child);
  follower->SetParentColor(true);
  auto* own = TComponent::Create<TRecordingControl>(Form.get());
  own->SetParent(Child);
  own->SetColor(clRed);
  Child->SetColor(0x123456);
  EXPECT_EQ(follower->Color(), 0x123456);
  EXPECT_EQ(own->Color(), clRed);
  EXPECT_EQ(Filter(follower->Log, {CM_PARENTCOLORCHANGED}).front().Stage, "first");
  EXPECT_EQ(Filter(own->Log, {CM_PARENTCOLORCHANGED}).size(), 2u);  // notice seen, ignored

  TFont f = Child->Font();
  f.SetHeight(17);
  Child->SetFont(f);
  EXPECT_FALSE(Child->ParentFont());
  EXPECT_EQ(follower->Font().Height(), 17);
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_EQ(Filter(follower->Log, {CM_PARENTFONTCHANGED}).size(), 1u);
}

TEST_F(ControlChain, AlignBottomAndClientShareTheParent) {
  auto* panel = TComponent::Create<TRecordingControl>(Form.get());
  panel->SetHeight(40);
  panel->SetAlign(TAlign::alBottom);
  panel->SetParent(Form.get());
  auto* rest = TComponent::Create<TRecordingControl>(Form.get());
  rest->SetAlign(TAlign::alClient);
  rest->SetParent(Form.get());
  RECT c;
  GetClientRect(Form->Handle(), &c);
  EXPECT_EQ(panel->Top(), c.bottom - 40);
  EXPECT_EQ(panel->Width(), c.right);
  EXPECT_EQ(rest->Top(), 0);
  EXPECT_EQ(rest->Height(), c.bottom - 40);
  panel->Hide();
  EXPECT_EQ(rest->Height(), c.bottom);
}

TEST_F(ControlChain, CursorNumberComesFromTheScreenTable) {
  HCURSOR custom = CopyCursor(LoadCursorW(nullptr, IDC_CROSS));
  Screen->SetCursors(1, custom);
  Child->SetCursor(1);
  SendMessageW(Child->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Child->Handle()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), custom);
  Screen->SetCursors(1, nullptr);
  EXPECT_EQ(Screen->Cursors(1), LoadCursorW(nullptr, IDC_ARROW));  // empty: the default arrow
  Child->SetCursor(0);
}

TEST_F(ControlChain, ExceptionInAHandlerReachesTheApplicationHandler) {
  std::wstring reported;
  Application->OnException = [&](TComponent*, const std::wstring& text) { reported = text; };
  Child->OnMouseDown = [](TComponent*, TMouseButton, TShiftState, int, int) {
    throw std::runtime_error("boom in handler");
  };
  SendMessageW(Child->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageW(Child->Handle(), WM_LBUTTONUP, 0, 0);
  Application->OnException = nullptr;
  EXPECT_EQ(reported, L"boom in handler");
}

TEST(ComponentTree, OwnerFreesWhatItOwnsAndFindsByName) {
  struct TProbe : TComponent {
    TProbe(TComponent* o, std::vector<std::wstring>* log) : TComponent(o), Log(log) {}
    ~TProbe() override { Log->push_back(Name()); }
    std::vector<std::wstring>* Log;
  };
  std::vector<std::wstring> freed;
  {
    auto root = MakeComponent<TComponent>();
    auto* a = TComponent::Create<TProbe>(root.get(), &freed);
    a->SetName(L"a");
    auto* b = TComponent::Create<TProbe>(root.get(), &freed);
    b->SetName(L"b");
    auto* inner = TComponent::Create<TProbe>(a, &freed);
    inner->SetName(L"a.inner");
    EXPECT_EQ(root->FindComponent(L"B"), b);
    EXPECT_EQ(root->FindComponent(L"a.inner"), nullptr);  // only direct children
    root->SetDesigning(true);
    EXPECT_TRUE(inner->Designing());
    TComponent::Free(b);
    EXPECT_EQ(root->ComponentCount(), 1);
  }
  EXPECT_EQ(freed, (std::vector<std::wstring>{L"b", L"a", L"a.inner"}));
}

}  // namespace
