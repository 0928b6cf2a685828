/*
 * Keeps a tree of controls in step with the native windows behind the windowed ones. A message
 * enters at FrameworkWndProc, which finds the control through a window property and sends it
 * through the control's own handlers before the window's previous procedure; what a child window
 * reports to its parent is turned back to the child with CN_BASE added. Handles are made on
 * demand, parent first, and can be dropped and remade because bounds, caption and flags live in
 * the control. Changes of bounds, alignment or visibility lead to Realign, and font and colour
 * changes travel down to children that still take their parent's. ControlsUnitInit has to run
 * before a window of the framework's own class is created.
 */
#include "framework/Controls.h"

#include <algorithm>
#include <stdexcept>

#include "framework/Forms.h"
#include "framework/Menus.h"

namespace {
constexpr wchar_t kWindowClass[] = L"KavrinWindow";
// A property can be set on a window of any class, so system and adopted windows carry the control
// pointer without their user data being touched.
constexpr wchar_t kControlProp[] = L"KavrinControl";
HINSTANCE GInstance = nullptr;
// The control whose window is being made or adopted: the first message the new
// window sends binds it (CreateWindowEx sends several before it returns).
thread_local TWinControl* CreationControl = nullptr;

void IgnoreException() {}
}  // namespace

// Called from inside a catch block, so a handler can still examine the exception in flight. It
// points at a no-op by default because FrameworkWndProc calls it without a null test.
void (*ControlsExceptionHandler)() = IgnoreException;

HINSTANCE FrameworkInstance() { return GInstance; }

void ControlsUnitInit(HINSTANCE instance) {
  // A null instance falls back to the module of the running executable.
  GInstance = instance ? instance : GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // Without this style Windows sends no double-click messages to the class; TControl::WndProc then
  // decides per control whether they count as such.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TWinControl::FrameworkWndProc;
  wc.hInstance = GInstance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
}

void ControlsUnitFinal() {
  UnregisterClassW(kWindowClass, GInstance);
  ControlsExceptionHandler = IgnoreException;
}

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  // The key flags of a mouse message have no bit for Alt, so it is read from the key state, which
  // is negative while a key is down.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  // Bit 29 of a keystroke's lParam is the context code, set while Alt is held.
  if (keyData & (1 << 29)) s |= ssAlt;
  return s;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // A font change that does not come from the parent ends ParentFont. Code that copies the
  // parent's font sets FTakingParentFont around the Assign so that this callback can tell the two
  // apart.
  FFont.OnChange = [this] {
    if (!FTakingParentFont) FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // A windowed control has already left its parent in ~TWinControl. Here the derived part is gone,
  // so the dynamic_cast in RemoveControl would no longer see it as a TWinControl and would leave
  // its window alone.
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  bool changed = left != FLeft || top != FTop || width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (changed) {
    BoundsChanged();
    // When the change comes from the parent's own layout pass, this call returns at once because
    // FAligning is set.
    if (FParent && FAlign != TAlign::alNone) FParent->Realign();
  }
}

void TControl::SetAlign(TAlign align) {
  if (align == FAlign) return;
  FAlign = align;
  if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  VisibleChanged();
  // Realign passes over hidden controls, so the remaining aligned siblings take up or give back
  // the space.
  if (FParent) FParent->Realign();
}

void TControl::SetEnabled(bool enabled) {
  FEnabled = enabled;
  Invalidate();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (parent == this) throw std::invalid_argument("A control cannot be its own parent");
  // Leaving the old parent also destroys a windowed control's handle; InsertControl makes a new
  // one if the new parent has a window.
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

TForm* TControl::ParentForm() const {
  // Climbs to the root of the parent chain. The result is null when the root is not a form, and a
  // form without a parent gets itself, which is why callers compare the result with this.
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::ParentAttached(TWinControl* parent) {
  // FParent is set first because both setters below copy from it and do nothing while it is null.
  FParent = parent;
  if (FParentFont) SetParentFont(true);
  if (FParentColor) SetParentColor(true);
}

void TControl::ParentDetached() { FParent = nullptr; }

void TControl::SetPopupMenu(TPopupMenu* menu) {
  FPopupMenu = menu;
  // Pairs with Notification, which clears the pointer when the menu is removed, so that no
  // dangling menu is kept.
  if (menu) FreeNotification(menu);
}

void TControl::Notification(TComponent* component, bool removing) {
  if (removing && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetParentFont(bool on) {
  FParentFont = on;
  if (on && FParent) {
    FTakingParentFont = true;
    FFont.Assign(static_cast<TControl*>(FParent)->FFont);
    FTakingParentFont = false;
  }
}

void TControl::SetColor(TColor color) {
  // Cleared before the equality test: setting the colour the control already shows still detaches
  // it from later changes of the parent's colour.
  FParentColor = false;
  if (color == FColor) return;
  FColor = color;
  ColorChanged();
}

void TControl::SetParentColor(bool on) {
  FParentColor = on;
  if (on && FParent && static_cast<TControl*>(FParent)->FColor != FColor) {
    FColor = static_cast<TControl*>(FParent)->FColor;
    ColorChanged();
  }
}

void TControl::SetCaption(const std::wstring& text) {
  FText = text;
  Invalidate();
}

// Runs synchronously and bypasses FrameworkWndProc, so it works without a window handle and an
// exception reaches the caller.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

POINT TControl::ClientToScreen(POINT p) const {
  if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->WindowHandle()) {
    ::ClientToScreen(w->WindowHandle(), &p);
    return p;
  }
  // Without a window the point is shifted into the parent's coordinates and the parent carries on.
  // A control at (10, 5) turns its point (3, 4) into (13, 9) for the parent.
  POINT q{p.x + FLeft, p.y + FTop};
  return FParent ? static_cast<TControl*>(FParent)->ClientToScreen(q) : q;
}

POINT TControl::ScreenToClient(POINT p) const {
  if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->WindowHandle()) {
    ::ScreenToClient(w->WindowHandle(), &p);
    return p;
  }
  POINT origin = ClientToScreen(POINT{0, 0});
  return POINT{p.x - origin.x, p.y - origin.y};
}

void TControl::WndProc(TMessage& m) {
  // Without double clicks a second press is just a press.
  if (!(FControlStyle & csDoubleClicks)) {
    // The message itself is rewritten, so the handlers and the window's previous procedure both
    // see a plain press. This is the default, as FControlStyle starts without csDoubleClicks.
    switch (m.Msg) {
      case WM_LBUTTONDBLCLK: m.Msg = WM_LBUTTONDOWN; break;
      case WM_RBUTTONDBLCLK: m.Msg = WM_RBUTTONDOWN; break;
      case WM_MBUTTONDBLCLK: m.Msg = WM_MBUTTONDOWN; break;
    }
  }
  Dispatch(m);
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE: WMMouseMove(m); return;
    case WM_LBUTTONDOWN: WMLButtonDown(m); return;
    case WM_RBUTTONDOWN: WMRButtonDown(m); return;
    case WM_MBUTTONDOWN: WMMButtonDown(m); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(m); return;
    case WM_RBUTTONDBLCLK: WMRButtonDblClk(m); return;
    case WM_MBUTTONDBLCLK: WMMButtonDblClk(m); return;
    case WM_LBUTTONUP: WMLButtonUp(m); return;
    case WM_RBUTTONUP: WMRButtonUp(m); return;
    case WM_MBUTTONUP: WMMButtonUp(m); return;
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); return;
    case CM_CANCELMODE: CMCancelMode(m); return;
  }
  // Framework notices nobody handled stay inside the framework.
  if (m.Msg >= CM_BASE && m.Msg < CN_BASE) return;
  DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage& m) { m.Result = 0; }

void TControl::ButtonDown(TMessage& m, TMouseButton button, bool dbl) {
  // The window's previous procedure reacts to the press before the control's own events are
  // raised.
  DefaultHandler(m);
  if (button == TMouseButton::mbLeft) {
    // Armed by a left press and used up by the next left release in ButtonUp; a release without a
    // press here makes no click.
    FClicked = true;
    // Capture brings the release to this window even if the mouse has left it by then. A control
    // whose CaptureWindow is null takes no capture.
    if ((FControlStyle & csCaptureMouse) && CaptureWindow()) SetCapture(CaptureWindow());
  }
  if (FControlStyle & csNoStdEvents) return;
  TShiftState shift = KeysToShiftState(m.WParam) | (dbl ? TShiftState{ssDouble} : TShiftState{0});
  // With csDoubleClicks set, two quick clicks give Click on the first release, DblClick and then
  // MouseDown on the second press, and Click again on the second release.
  if (dbl && button == TMouseButton::mbLeft) DblClick();
  MouseDown(button, shift, MessageX(m.LParam), MessageY(m.LParam));
}

void TControl::ButtonUp(TMessage& m, TMouseButton button) {
  DefaultHandler(m);
  // Read before FClicked is cleared below.
  bool clicked = FClicked && button == TMouseButton::mbLeft;
  if (button == TMouseButton::mbLeft) {
    FClicked = false;
    // Capture held by another window is left alone.
    if (CaptureWindow() && GetCapture() == CaptureWindow()) ReleaseCapture();
  }
  if (FControlStyle & csNoStdEvents) return;
  int x = MessageX(m.LParam), y = MessageY(m.LParam);
  RECT r = ClientRect();
  POINT p{x, y};
  // Releasing outside the client area cancels the click but still raises MouseUp. PtInRect
  // excludes the right and bottom edges, so in a control 75 wide x = 74 clicks and x = 75 does
  // not.
  if (clicked && PtInRect(&r, p)) Click();
  MouseUp(button, KeysToShiftState(m.WParam), x, y);
}

void TControl::WMMouseMove(TMessage& m) {
  DefaultHandler(m);
  if (!(FControlStyle & csNoStdEvents))
    MouseMove(KeysToShiftState(m.WParam), MessageX(m.LParam), MessageY(m.LParam));
}
void TControl::WMLButtonDown(TMessage& m) { ButtonDown(m, TMouseButton::mbLeft, false); }
void TControl::WMRButtonDown(TMessage& m) { ButtonDown(m, TMouseButton::mbRight, false); }
void TControl::WMMButtonDown(TMessage& m) { ButtonDown(m, TMouseButton::mbMiddle, false); }
void TControl::WMLButtonDblClk(TMessage& m) { ButtonDown(m, TMouseButton::mbLeft, true); }
void TControl::WMRButtonDblClk(TMessage& m) { ButtonDown(m, TMouseButton::mbRight, true); }
void TControl::WMMButtonDblClk(TMessage& m) { ButtonDown(m, TMouseButton::mbMiddle, true); }
void TControl::WMLButtonUp(TMessage& m) { ButtonUp(m, TMouseButton::mbLeft); }
void TControl::WMRButtonUp(TMessage& m) { ButtonUp(m, TMouseButton::mbRight); }
void TControl::WMMButtonUp(TMessage& m) { ButtonUp(m, TMouseButton::mbMiddle); }

void TControl::WMContextMenu(TMessage& m) {
  POINT p{MessageX(m.LParam), MessageY(m.LParam)};
  // A request from the keyboard carries -1 for both coordinates, so the middle of the control is
  // used: a control of 100 by 40 gives client point (50, 20).
  if (p.x == -1 && p.y == -1) p = ClientToScreen(POINT{FWidth / 2, FHeight / 2});  // keyboard
  if (!Designing() && ShowPopupMenu(p)) {
    m.Result = 1;
    return;
  }
  // With no menu of its own, a windowed control lets the default procedure act; DefWindowProc
  // passes the message to the parent window, whose menu can then appear.
  DefaultHandler(m);
}

bool TControl::ShowPopupMenu(POINT screen) {
  if (!FPopupMenu) return false;
  FPopupMenu->SetPopupComponent(this);
  FPopupMenu->Popup(screen.x, screen.y);
  return true;
}

void TControl::CMParentFontChanged(TMessage& m) {
  if (FParentFont && FParent) {
    FTakingParentFont = true;
    FFont.Assign(static_cast<TControl*>(FParent)->FFont);
    FTakingParentFont = false;
  }
}

// Sent by the parent's ColorChanged. A windowed child that takes the new colour runs its own
// ColorChanged and so passes the notice on; a child with a colour of its own stops it there.
void TControl::CMParentColorChanged(TMessage& m) {
  if (FParentColor && FParent) {
    TColor c = static_cast<TControl*>(FParent)->FColor;
    if (c != FColor) {
      FColor = c;
      ColorChanged();
    }
  }
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, s, x, y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::FontChanged() { Invalidate(); }

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  DestroyHandle();
  // The children are detached, not deleted. Clearing their parent pointer keeps their later
  // destructors from calling into this control.
  for (TControl* c : FControls) c->ParentDetached();
  FControls.clear();
  SetParent(nullptr);
}

TWinControl* TWinControl::FromHandle(HWND window) {
  if (!window) return nullptr;
  // Bind stores the pointer as a TWinControl, so casting back to exactly that type is valid for
  // derived controls too.
  return static_cast<TWinControl*>(GetPropW(window, kControlProp));
}

TWinControl* TWinControl::FindControl(HWND window) {
  // Climbing covers inner windows that have no control of their own, such as the edit field inside
  // a combo box. For an owned top-level window GetParent gives the owner, so the search can
  // continue there.
  for (HWND w = window; w; w = GetParent(w))
    if (TWinControl* c = FromHandle(w)) return c;
  return nullptr;
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  // The framework's window class has no background brush.
  if (FDefWndProc != DefWindowProcW) {
    DefaultHandler(m);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  RECT rc;
  GetClientRect(WindowHandle(), &rc);
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
  m.Result = 1;
}

void TWinControl::Bind(HWND hwnd) {
  FHandle = hwnd;
  SetPropW(hwnd, kControlProp, this);
}

void TWinControl::UnbindHandle() {
  // May run twice for one window, at WM_NCDESTROY and again from DestroyHandle; the second call
  // finds no handle.
  if (FHandle) RemovePropW(FHandle, kControlProp);
  FHandle = nullptr;
}

LRESULT CALLBACK TWinControl::FrameworkWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TWinControl* control = FromHandle(hwnd);
  if (!control) {
    control = CreationControl;
    if (!control) return DefWindowProcW(hwnd, msg, wp, lp);
    // Cleared before the message is handled, because the handler may create other windows whose
    // first message must not bind to this control.
    CreationControl = nullptr;
    control->Bind(hwnd);
  }
  TMessage m{msg, wp, lp, 0};
  // An exception must not unwind through the system code that called this procedure. After one,
  // whatever m.Result holds at that point is returned.
  try {
    control->WndProc(m);
  } catch (...) {
    ControlsExceptionHandler();
  }
  // WM_NCDESTROY is the last message a window gets. The property is looked up again because
  // handling the message may already have unbound the control.
  if (msg == WM_NCDESTROY && FromHandle(hwnd) == control) control->UnbindHandle();
  return m.Result;
}

WNDPROC TWinControl::AdoptWindow(HWND window) {
  if (!window) throw std::invalid_argument("No window to adopt");
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  // Stored before the procedure is swapped, since the first message through FrameworkWndProc
  // already needs somewhere to be passed on to.
  FDefWndProc = previous;
  FAdopted = true;
  CreationControl = this;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWndProc));
  SendMessageW(window, WM_NULL, 0, 0);
  CreationControl = nullptr;
  if (FHandle != window) Bind(window);  // a window that ignores WM_NULL still binds
  return previous;
}

void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = FText;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (Visible()) p.Style |= WS_VISIBLE;
  if (!Enabled()) p.Style |= WS_DISABLED;
  if (FTabStop) p.Style |= WS_TABSTOP;
  p.X = FLeft;
  p.Y = FTop;
  p.Width = FWidth;
  p.Height = FHeight;
  // Asking for the parent's Handle makes the parent's window if it has none yet.
  if (Parent())
    p.WndParent = Parent()->Handle();
  else
    p.WndParent = FParentWindow;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && !p.WndParent)
    throw std::runtime_error("Control '" + std::string(Name().begin(), Name().end()) +
                             "' has no parent window");
  bool own = p.WinClassName.empty();
  // Windows of the framework's class run FrameworkWndProc from their first message and bind there.
  // A system class starts with its own procedure and is taken over after CreateWindowExW returns,
  // so creation messages such as WM_CREATE do not reach the control.
  CreationControl = own ? this : nullptr;
  HWND hwnd = CreateWindowExW(p.ExStyle, own ? kWindowClass : p.WinClassName.c_str(),
                              p.Caption.c_str(), p.Style, p.X, p.Y, p.Width, p.Height,
                              p.WndParent, nullptr, GInstance, nullptr);
  // Still set if creation failed before any message arrived; left so, it would bind the next
  // unrelated window to this control.
  CreationControl = nullptr;
  if (!hwnd) throw std::runtime_error("Error creating window");
  if (!own) {
    // A system class: its procedure stays behind ours.
    FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWndProc)));
    Bind(hwnd);
  }
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  if (!FHandle) return;
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), 0);
  // A hidden child control's own children get their windows when it is shown (or
  // when one is asked for): a hidden panel costs one window, not all of its own.
  if (Visible() || !Parent()) CreateChildHandles();
  // Runs once the window exists, because ClientRect now reports the real client area, which
  // borders can make smaller than the bounds.
  Realign();
}

void TWinControl::CreateChildHandles() {
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    if (Parent()) Parent()->HandleNeeded();
    // Making the parent's window may already have made this one through CreateChildHandles;
    // CreateHandle then returns at once.
    CreateHandle();
  }
  return FHandle;
}

void TWinControl::DestroyWnd() {
  if (FAdopted) {
    // Not ours to destroy: give the window its own procedure back (unless its owner
    // destroyed it already).
    if (FHandle) SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
    UnbindHandle();
    FDefWndProc = DefWindowProcW;
    FAdopted = false;
    return;
  }
  // Sends WM_NCDESTROY before it returns, so FrameworkWndProc has normally unbound the handle by
  // then.
  DestroyWindow(FHandle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Windows would destroy the child windows along with this one, but going through the controls
  // lets each run its own DestroyWnd, and adopted windows get their procedure back.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
  UnbindHandle();
  // The next window may be of another class; a system procedure left here would receive its
  // messages.
  if (!FAdopted) FDefWndProc = DefWindowProcW;
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  // Children that had windows get them back, even in a hidden control.
  const bool childWindows = std::any_of(FControls.begin(), FControls.end(), [](TControl* c) {
    auto* w = dynamic_cast<TWinControl*>(c);
    return w && w->HandleAllocated();
  });
  // Clears the children's handles as well, which is why childWindows is worked out first.
  DestroyHandle();
  HandleNeeded();
  if (childWindows) CreateChildHandles();
}

void TWinControl::InsertControl(TControl* control) {
  FControls.push_back(control);
  // Attached before the handle is asked for, because CreateParams takes the parent window from
  // Parent().
  control->ParentAttached(this);
  if (auto* w = dynamic_cast<TWinControl*>(control); w && FHandle) w->HandleNeeded();
  Realign();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it == FControls.end()) return;
  if (auto* w = dynamic_cast<TWinControl*>(control)) w->DestroyHandle();
  FControls.erase(it);
  control->ParentDetached();
  Realign();
}

RECT TWinControl::ClientRect() const {
  // Until a window exists, the control's full size stands in for the client area.
  RECT r{0, 0, FWidth, FHeight};
  if (FHandle) GetClientRect(FHandle, &r);
  return r;
}

void TWinControl::Realign() {
  // SetBounds on an aligned child calls back into Realign; the flag stops that recursion.
  if (FAligning) return;
  FAligning = true;
  RECT r = ClientRect();
  auto place = [&](TAlign which) {
    // Children with the same alignment are placed in insertion order, each taking its strip from
    // what is left of r. In a 400 by 300 area, a top child 30 high gets the full width, a left
    // child 100 wide then gets (0, 30) at 100 by 270, and a client child gets (100, 30) at 300 by
    // 270.
    for (TControl* c : FControls) {
      if (!c->Visible() || c->Align() != which) continue;
      switch (which) {
        case TAlign::alTop:
          c->SetBounds(r.left, r.top, r.right - r.left, c->Height());
          // The height is read again after SetBounds, so an override that settles on another
          // height still leaves the right remainder.
          r.top += c->Height();
          break;
        case TAlign::alBottom:
          c->SetBounds(r.left, r.bottom - c->Height(), r.right - r.left, c->Height());
          r.bottom -= c->Height();
          break;
        case TAlign::alLeft:
          c->SetBounds(r.left, r.top, c->Width(), r.bottom - r.top);
          r.left += c->Width();
          break;
        case TAlign::alRight:
          c->SetBounds(r.right - c->Width(), r.top, c->Width(), r.bottom - r.top);
          r.right -= c->Width();
          break;
        case TAlign::alClient:
          // Strips can use up more than the area holds; the size then stops at zero instead of
          // going negative. r is not reduced here, so several client children share one rectangle.
          c->SetBounds(r.left, r.top, std::max<int>(0, r.right - r.left),
                       std::max<int>(0, r.bottom - r.top));
          break;
        default: break;
      }
    }
  };
  for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                   TAlign::alClient})
    place(a);
  FAligning = false;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Worked out first, because SetWindowPos sends WM_WINDOWPOSCHANGED before it returns and
  // WMWindowPosChanged already stores the new size.
  bool sized = width != FWidth || height != FHeight;
  if (FHandle && (left != FLeft || top != FTop || sized))
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  TControl::SetBounds(left, top, width, height);
  if (sized) Realign();
}

void TWinControl::SetVisible(bool visible) {
  bool changed = visible != Visible();
  TControl::SetVisible(visible);
  if (visible && FHandle) CreateChildHandles();  // before it shows
  // SW_SHOWNA shows the window without activating it.
  if (changed && FHandle) ShowWindow(FHandle, visible ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  if (FHandle) EnableWindow(FHandle, enabled);
}

void TWinControl::SetCaption(const std::wstring& text) {
  FText = text;
  if (FHandle) SetWindowTextW(FHandle, text.c_str());
  Invalidate();
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  // Handle makes the window if needed, so focus can be set on a control that has not had one yet.
  if (HWND h = Handle()) ::SetFocus(h);
}

void TWinControl::FontChanged() {
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
  TControl::FontChanged();
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::NotifyControls(UINT msg) {
  // Walks a copy, so a handler that inserts or removes a child does not invalidate the loop.
  for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(msg, 0, 0);
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (!FHandle) {
    m.Result = 0;
    return;
  }
  // Uses the message as it stands now, including a key that a handler replaced. CallWindowProcW is
  // needed because the stored value may be a special handle and not a directly callable address.
  m.Result = CallWindowProcW(FDefWndProc, FHandle, m.Msg, m.WParam, m.LParam);
}

void TWinControl::WndProc(TMessage& m) {
  // The form remembers which of its controls has the focus.
  if (m.Msg == WM_SETFOCUS)
    if (TForm* form = ParentForm(); form && form != static_cast<TControl*>(this))
      form->FocusChanged(this);
  TControl::WndProc(m);
}

void TWinControl::BeforeDestruction() {
  // While the most derived class still exists, so its DestroyWnd runs.
  DestroyHandle();
  TControl::BeforeDestruction();
}

bool TWinControl::ReflectToChild(TMessage& m, HWND child) {
  TWinControl* c = FromHandle(child);
  if (!c || c == this) return false;
  // The child's result becomes the parent's answer to the system, which matters for messages such
  // as WM_CTLCOLOREDIT that expect a brush back.
  m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: WMPaint(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_SIZE: WMSize(m); return;
    case WM_SETCURSOR: WMSetCursor(m); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(m); return;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: WMKeyDown(m); return;
    case WM_KEYUP: case WM_SYSKEYUP: WMKeyUp(m); return;
    case WM_CHAR: WMChar(m); return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CN_KEYDOWN: case CN_SYSKEYDOWN: CNKeyDown(m); return;
    case CN_CHAR: case CN_SYSCHAR: CNChar(m); return;
    case CN_KEYUP: case CN_BASE + WM_SYSKEYUP: {
      WORD key = static_cast<WORD>(m.WParam);
      TForm* form = ParentForm();
      // A form that has the focus itself is left out, since WMKeyUp raises its key event anyway.
      if (form && form != static_cast<TControl*>(this) && form->KeyPreview() &&
          form->DoKeyUp(key, KeyDataToShiftState(m.LParam)))
        m.Result = 1;
      return;
    }
    case WM_COMMAND:
      // Menu and accelerator commands arrive with a zero lParam and belong to no child.
      if (m.LParam && ReflectToChild(m, reinterpret_cast<HWND>(m.LParam))) return;
      break;
    case WM_HSCROLL: case WM_VSCROLL:
      // A zero lParam means the window's own scroll bar, not a scroll bar control.
      if (m.LParam && ReflectToChild(m, reinterpret_cast<HWND>(m.LParam))) return;
      break;
    case WM_NOTIFY:
      if (ReflectToChild(m, reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom)) return;
      break;
    case WM_DRAWITEM:
      // For menu items wParam is zero and hwndItem holds a menu, so it must not be looked up as a
      // window.
      if (m.WParam && ReflectToChild(m, reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)->hwndItem))
        return;
      break;
    case WM_CTLCOLORBTN: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      if (ReflectToChild(m, reinterpret_cast<HWND>(m.LParam))) return;
      break;
  }
  TControl::Dispatch(m);
}

void TWinControl::WMSize(TMessage& m) {
  DefaultHandler(m);
  Realign();
}

void TWinControl::WMWindowPosChanged(TMessage& m) {
  auto* wp = reinterpret_cast<WINDOWPOS*>(m.LParam);
  if (!(wp->flags & SWP_NOMOVE) || !(wp->flags & SWP_NOSIZE)) {
    // Follow moves and sizes made by the user or the system.
    RECT r;
    GetWindowRect(FHandle, &r);
    // GetWindowRect answers in screen coordinates. Child bounds are relative to the parent's
    // client area, so both corners are mapped; a top-level window keeps screen coordinates.
    if (HWND parent = GetParent(FHandle); parent && (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD))
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    // The base version only records the bounds; the TWinControl override would call SetWindowPos
    // again.
    TControl::SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  // DefWindowProc produces WM_SIZE and WM_MOVE from this message, so skipping it would also skip
  // WMSize. The bounds are already up to date by then.
  DefaultHandler(m);
}

void TWinControl::WMSetCursor(TMessage& m) {
  // Borders and windows further down keep their own cursors, and so does a control whose cursor
  // number is 0.
  if (reinterpret_cast<HWND>(m.WParam) == FHandle && LOWORD(m.LParam) == HTCLIENT && Cursor() != 0 &&
      Screen) {
    ::SetCursor(Screen->Cursors(Cursor()));
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
  return key == 0;
}
bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
  return key == 0;
}
bool TWinControl::DoKeyPress(wchar_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  return key == 0;
}

void TWinControl::WMKeyDown(TMessage& m) {
  WORD key = static_cast<WORD>(m.WParam);
  if (DoKeyDown(key, KeyDataToShiftState(m.LParam))) return;
  // A handler may replace the key instead of consuming it; the window's previous procedure then
  // gets the new one.
  m.WParam = key;
  DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
  WORD key = static_cast<WORD>(m.WParam);
  if (DoKeyUp(key, KeyDataToShiftState(m.LParam))) return;
  m.WParam = key;
  DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  wchar_t key = static_cast<wchar_t>(m.WParam);
  if (DoKeyPress(key)) return;
  m.WParam = key;
  DefaultHandler(m);
}

// Declines the key, so CNKeyDown goes on to offer it to the form.
void TWinControl::CMDialogKey(TMessage& m) { m.Result = 0; }

namespace {
bool IsDialogKey(WORD key, bool sys) {
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_CANCEL:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      return true;
  }
  // Any key arriving as a system key counts, so Alt combinations are offered as well.
  return sys;
}
}  // namespace

// A key-down reflected by the message loop: the form's key preview first, then the
// dialog-key offer to the control and to its form. A result of 1 eats the message.
void TWinControl::CNKeyDown(TMessage& m) {
  m.Result = 0;
  WORD key = static_cast<WORD>(m.WParam);
  TShiftState shift = KeyDataToShiftState(m.LParam);
  TForm* form = ParentForm();
  // Keeps a focused form from being asked twice, once as the control and once as its own form.
  bool other = form && form != static_cast<TControl*>(this);
  if (other && form->KeyPreview() && form->DoKeyDown(key, shift)) {
    m.Result = 1;
    return;
  }
  if (IsDialogKey(key, m.Msg == CN_SYSKEYDOWN)) {
    if (Perform(CM_DIALOGKEY, key, m.LParam) != 0 ||
        (other && form->Perform(CM_DIALOGKEY, key, m.LParam) != 0))
      m.Result = 1;
  }
}

void TWinControl::CNChar(TMessage& m) {
  m.Result = 0;
  wchar_t key = static_cast<wchar_t>(m.WParam);
  TForm* form = ParentForm();
  if (form && form != static_cast<TControl*>(this) && form->KeyPreview() && form->DoKeyPress(key))
    m.Result = 1;
}

// ---------------------------------------------------------------- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

void TCustomControl::Paint(HDC dc) {
  RECT r = ClientRect();
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  // WMEraseBkgnd reports the background as done without drawing, so an override of Paint has to
  // cover the whole area itself or call this one.
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void TCustomControl::WMPaint(TMessage& m) {
  // A device context in wParam comes from a caller who wants the picture drawn there; it is
  // painted directly, without BeginPaint or the buffer.
  if (m.WParam) {
    Paint(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(WindowHandle(), &ps);
  RECT r = ClientRect();
  // An empty client area needs no bitmap, but BeginPaint and EndPaint still run: they validate the
  // update region, and without that WM_PAINT would keep coming.
  if (r.right > 0 && r.bottom > 0) {
    TBitmap32 buffer(r.right, r.bottom);
    Paint(buffer.Canvas());
    BitBlt(dc, 0, 0, r.right, r.bottom, buffer.Canvas(), 0, 0, SRCCOPY);
  }
  EndPaint(WindowHandle(), &ps);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  // Replaces the whole style, so csCaptureMouse goes too and the system button handles mouse
  // capture on its own.
  SetControlStyle(csNoStdEvents);  // the system button reports its click itself
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

void TButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // A class name makes CreateWnd keep the system button's procedure behind the framework's.
  p.WinClassName = L"BUTTON";
  p.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::Dispatch(TMessage& m) {
  // The button window sends WM_COMMAND to its parent, whose Dispatch reflects it here as
  // CN_COMMAND.
  if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == BN_CLICKED) {
    Click();
    return;
  }
  TWinControl::Dispatch(m);
}

void TButton::Click() {
  // The form gets the result before OnClick runs, so a click handler can still change it. Zero
  // leaves the form alone.
  if (FModalResult != 0)
    if (TForm* form = ParentForm()) form->SetModalResult(FModalResult);
  TWinControl::Click();
}
