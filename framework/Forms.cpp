#include "framework/Forms.h"

#include <algorithm>
#include <stdexcept>

#include "framework/Menus.h"
#include "framework/Thread.h"

namespace {
constexpr UINT FM_RELEASE = WM_APP + 0x3F01;

struct TDisabledWindows {
  HWND Keep;
  std::vector<HWND> Windows;
};

BOOL CALLBACK DisableThreadWindow(HWND hwnd, LPARAM lp) {
  auto* d = reinterpret_cast<TDisabledWindows*>(lp);
  if (hwnd != d->Keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    d->Windows.push_back(hwnd);
  }
  return TRUE;
}
}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  TControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
  FPositionSet = false;
  SetParentFont(false);
  if (Application && Application->CreatingMainForm()) Application->SetMainForm(this);
}

TForm::~TForm() {
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // An error in the creation handler is reported; the form still exists.
  try {
    DoCreate();
  } catch (...) {
    if (Application) Application->HandleException();
  }
}

void TForm::BeforeDestruction() {
  try {
    DoDestroy();
  } catch (...) {
    if (Application) Application->HandleException();
  }
  TWinControl::BeforeDestruction();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TForm::DoActivate() {
  if (OnActivate) OnActivate(this);
}
void TForm::DoDeactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TForm::DoResize() {
  if (OnResize) OnResize(this);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == FBorderStyle) return;
  FBorderStyle = style;
  if (!HandleAllocated()) return;
  // Change the frame in place, so child windows (and hosted objects) survive.
  TCreateParams p;
  CreateParams(p);
  HWND h = WindowHandle();
  DWORD keep = GetWindowLongW(h, GWL_STYLE) & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_DISABLED);
  SetWindowLongW(h, GWL_STYLE, (p.Style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE)) | keep);
  SetWindowLongW(h, GWL_EXSTYLE, p.ExStyle);
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TWindowState TForm::WindowState() const {
  if (HWND h = WindowHandle(); h && IsWindowVisible(h)) {
    if (IsZoomed(h)) return TWindowState::wsMaximized;
    if (IsIconic(h)) return TWindowState::wsMinimized;
    return TWindowState::wsNormal;
  }
  return FWindowState;
}

void TForm::SetWindowState(TWindowState state) {
  FWindowState = state;
  HWND h = WindowHandle();
  if (!h || !Visible()) return;
  switch (state) {
    case TWindowState::wsMaximized: ShowWindow(h, SW_MAXIMIZE); break;
    case TWindowState::wsMinimized: ShowWindow(h, SW_MINIMIZE); break;
    case TWindowState::wsNormal: ShowWindow(h, SW_RESTORE); break;
  }
}

void TForm::SetFormStyle(TFormStyle style) {
  FFormStyle = style;
  if (HWND h = WindowHandle())
    SetWindowPos(h, style == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::SetMenu(TMainMenu* menu) {
  if (FMenu && FMenu != menu) FMenu->SetWindow(nullptr);
  FMenu = menu;
  if (menu) FreeNotification(menu);
  if (HWND h = WindowHandle()) {
    if (menu) menu->SetWindow(h);
    if (!FSharedMenu) ::SetMenu(h, menu ? menu->Handle() : nullptr);
  }
}

void TForm::SetMenuHandle(HMENU shared) {
  FSharedMenu = shared;
  if (HWND h = WindowHandle()) {
    ::SetMenu(h, shared ? shared : (FMenu ? FMenu->Handle() : nullptr));
    DrawMenuBar(h);
  }
}

void TForm::SetActiveControl(TWinControl* control) {
  FActiveControl = control;
  if (control) FreeNotification(control);
  if (control && HandleAllocated() && IsWindowVisible(WindowHandle()) && control->CanFocus())
    control->SetFocus();
}

void TForm::SetActiveOleControl(TWinControl* control) {
  FActiveOleControl = control;
  if (control) FreeNotification(control);
}

void TForm::FocusChanged(TWinControl* control) {
  FActiveControl = control;
  if (control) FreeNotification(control);
  // OLE controls follow the focus: the UI-active one gives way, the focused one is
  // offered UI activation (other controls ignore both notices). An OLE control may
  // move the focus while it activates; that change is not offered again.
  if (FOfferingUIActivation) return;
  FOfferingUIActivation = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FOfferingUIActivation};
  if (FActiveOleControl && FActiveOleControl != control) FActiveOleControl->Perform(CM_UIDEACTIVATE);
  if (control) control->Perform(CM_UIACTIVATE);
}

void TForm::Notification(TComponent* component, bool removing) {
  TWinControl::Notification(component, removing);
  if (!removing) return;
  if (component == FMenu) FMenu = nullptr;
  if (component == FActiveControl) FActiveControl = nullptr;
  if (component == FActiveOleControl) FActiveOleControl = nullptr;
}

void TForm::SetConstraints(const TSizeConstraints& c) {
  FConstraints = c;
  int w = Width(), h = Height();
  ApplyConstraints(w, h);
  if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
}

void TForm::ApplyConstraints(int& w, int& h) const {
  if (FConstraints.MaxWidth > 0) w = std::min(w, FConstraints.MaxWidth);
  if (FConstraints.MaxHeight > 0) h = std::min(h, FConstraints.MaxHeight);
  w = std::max(w, FConstraints.MinWidth);
  h = std::max(h, FConstraints.MinHeight);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (left != Left() || top != Top()) FPositionSet = true;
  ApplyConstraints(width, height);
  TWinControl::SetBounds(left, top, width, height);
}

void TForm::SetCaption(const std::wstring& text) { TWinControl::SetCaption(text); }

HWND TForm::OwnerWindow() {
  if (!Application) return nullptr;
  if (Application->MainForm() == this)
    return Application->MainFormOnTaskBar() ? nullptr : Application->Handle();
  // A form owned by another form sits above it; others above the main form.
  if (auto* ownerForm = dynamic_cast<TForm*>(Owner()); ownerForm && ownerForm->HandleAllocated())
    return ownerForm->WindowHandle();
  if (TForm* main = Application->MainForm(); main && main->HandleAllocated() && main->Visible())
    return main->WindowHandle();
  return Application->Handle();
}

void TForm::CreateParams(TCreateParams& p) {
  p.Caption = FText;
  p.X = Left();
  p.Y = Top();
  p.Width = Width();
  p.Height = Height();
  p.WndParent = OwnerWindow();
  p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  p.ExStyle = 0;
  switch (FBorderStyle) {
    case TFormBorderStyle::bsNone: p.Style |= WS_POPUP; break;
    case TFormBorderStyle::bsSingle:
      p.Style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER;
      break;
    case TFormBorderStyle::bsSizeable: p.Style |= WS_OVERLAPPEDWINDOW; break;
    case TFormBorderStyle::bsDialog:
      p.Style |= WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      p.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case TFormBorderStyle::bsToolWindow:
      p.Style |= WS_CAPTION | WS_SYSMENU;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case TFormBorderStyle::bsSizeToolWin:
      p.Style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (!p.WndParent && Application && Application->MainForm() == this) p.ExStyle |= WS_EX_APPWINDOW;
  if (FFormStyle == TFormStyle::fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (!Enabled()) p.Style |= WS_DISABLED;
  // The system's default position applies to overlapped windows only.
  if (FPosition == TPosition::poDefault && !FPositionSet && !(p.Style & WS_POPUP)) {
    p.X = CW_USEDEFAULT;
    p.Y = CW_USEDEFAULT;
  }
}

void TForm::CreateWnd() {
  TWinControl::CreateWnd();
  HWND h = WindowHandle();
  RECT r;
  GetWindowRect(h, &r);
  TControl::SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (FMenu) {
    FMenu->SetWindow(h);
    ::SetMenu(h, FSharedMenu ? FSharedMenu : FMenu->Handle());
  }
  if (Application && Application->Icon())
    SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Application->Icon()));
}

void TForm::DestroyWnd() {
  // A window destroys the menu it shows; the menu belongs to its component.
  ::SetMenu(WindowHandle(), nullptr);
  if (FMenu) FMenu->SetWindow(nullptr);
  TWinControl::DestroyWnd();
}

void TForm::PlaceByPosition() {
  if (FPositionSet || !Screen) return;
  int l = Left(), t = Top();
  switch (FPosition) {
    case TPosition::poScreenCenter:
      l = (Screen->Width() - Width()) / 2;
      t = (Screen->Height() - Height()) / 2;
      break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter: {
      TForm* around = FPosition == TPosition::poOwnerFormCenter ? dynamic_cast<TForm*>(Owner())
                                                                : nullptr;
      if (!around && Application) around = Application->MainForm();
      if (around && around != this && around->HandleAllocated()) {
        l = around->Left() + (around->Width() - Width()) / 2;
        t = around->Top() + (around->Height() - Height()) / 2;
      } else {
        l = (Screen->Width() - Width()) / 2;
        t = (Screen->Height() - Height()) / 2;
      }
      break;
    }
    default: return;
  }
  TWinControl::SetBounds(l, t, Width(), Height());
}

void TForm::SetVisible(bool visible) {
  if (!visible) {
    TControl::SetVisible(false);
    if (HandleAllocated()) ShowWindow(WindowHandle(), SW_HIDE);
    return;
  }
  bool first = !FShownOnce;
  FShownOnce = true;
  HWND h = Handle();
  if (first) PlaceByPosition();
  TControl::SetVisible(true);
  if (Application && Application->MainForm() == this && !Application->MainFormOnTaskBar() &&
      Application->Handle() && !IsWindowVisible(Application->Handle()))
    ShowWindow(Application->Handle(), SW_SHOWNOACTIVATE);  // its taskbar button
  int cmd = SW_SHOW;
  if (FWindowState == TWindowState::wsMaximized) cmd = SW_SHOWMAXIMIZED;
  if (FWindowState == TWindowState::wsMinimized) cmd = SW_SHOWMINIMIZED;
  ShowWindow(h, cmd);
  if (FFormStyle == TFormStyle::fsStayOnTop)
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
}

void TForm::Close() {
  if (FModal) {
    if (CloseQuery()) FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  bool isMain = Application && Application->MainForm() == this;
  TCloseAction action = isMain ? TCloseAction::caFree : TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  switch (action) {
    case TCloseAction::caNone: return;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); return;
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caFree:
      if (!isMain) Release();
      break;
  }
  if (isMain && action != TCloseAction::caNone) {
    Hide();
    Application->Terminate();
  }
}

bool TForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TForm::Release() { PostMessageW(Handle(), FM_RELEASE, 0, 0); }

int TForm::ShowModal() {
  if (Visible() || FModal) throw std::logic_error("Cannot make a visible window modal");
  if (GetCapture()) ReleaseCapture();
  HWND self = Handle();
  TDisabledWindows disabled{self, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableThreadWindow, reinterpret_cast<LPARAM>(&disabled));
  FModal = true;
  FModalResult = mrNone;
  auto restore = [&] {
    for (HWND w : disabled.Windows)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    FModal = false;
    Hide();
  };
  try {
    Show();
    while (FModalResult == mrNone) {
      Application->HandleMessage();
      if (Application->Terminated()) FModalResult = mrCancel;
      else if (FModalResult != mrNone && !CloseQuery())
        FModalResult = mrNone;
    }
  } catch (...) {
    restore();
    throw;
  }
  // Enable the others before hiding, so activation returns to the owner.
  restore();
  return FModalResult;
}

void TForm::CMDialogKey(TMessage& m) {
  // Offer the key to the controls of the form, nearest first.
  std::function<bool(TWinControl*)> offer = [&](TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
      if (!w) continue;
      if (w->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return true;
      if (offer(w)) return true;
    }
    return false;
  };
  m.Result = offer(this) ? 1 : 0;
  if (!m.Result && FModal && m.WParam == VK_ESCAPE) {
    FModalResult = mrCancel;
    m.Result = 1;
  }
}

void TForm::WMSize(TMessage& m) {
  TWinControl::WMSize(m);
  if (m.WParam != SIZE_MINIMIZED) DoResize();
}

void TForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case WM_COMMAND:
      // Menu commands: no control window in lParam.
      if (m.LParam == 0 && HIWORD(m.WParam) == 0) {
        if (TMenuItem* item = TMenuItem::FindByCommand(LOWORD(m.WParam))) {
          item->Click();
          return;
        }
      }
      break;
    case WM_SHOWWINDOW:
      DefaultHandler(m);
      if (m.WParam)
        DoShow();
      else
        DoHide();
      return;
    case WM_ACTIVATE:
      DefaultHandler(m);
      if (LOWORD(m.WParam) != WA_INACTIVE) {
        if (FActiveControl && FActiveControl->CanFocus() && !HIWORD(m.WParam))
          FActiveControl->SetFocus();
        DoActivate();
      } else {
        DoDeactivate();
      }
      return;
    case WM_GETMINMAXINFO: {
      DefaultHandler(m);
      auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam);
      if (FConstraints.MinWidth > 0) mmi->ptMinTrackSize.x = FConstraints.MinWidth;
      if (FConstraints.MinHeight > 0) mmi->ptMinTrackSize.y = FConstraints.MinHeight;
      if (FConstraints.MaxWidth > 0) mmi->ptMaxTrackSize.x = FConstraints.MaxWidth;
      if (FConstraints.MaxHeight > 0) mmi->ptMaxTrackSize.y = FConstraints.MaxHeight;
      return;
    }
    case WM_ENTERSIZEMOVE: FInSizeMove = true; break;
    case WM_EXITSIZEMOVE: FInSizeMove = false; break;
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(m.LParam);
      if (FScreenSnap && FInSizeMove && !(wp->flags & SWP_NOMOVE) && Screen) {
        RECT work = Screen->WorkAreaRect();
        TIntRect win{wp->x, wp->y, wp->x + wp->cx, wp->y + wp->cy};
        if (wp->flags & SWP_NOSIZE) {
          RECT cur;
          GetWindowRect(WindowHandle(), &cur);
          win.Right = wp->x + (cur.right - cur.left);
          win.Bottom = wp->y + (cur.bottom - cur.top);
        }
        TIntRect s = SnapToArea(win, {work.left, work.top, work.right, work.bottom}, FSnapBuffer);
        wp->x = s.Left;
        wp->y = s.Top;
      }
      break;
    }
    case FM_RELEASE:
      TComponent::Free(this);
      return;
    case WM_QUERYNEWPALETTE: {
      // The palette query: the first control that realizes one answers.
      std::function<bool(TWinControl*)> ask = [&](TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i)
          if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
            if (w->PaletteChanged(true) || ask(w)) return true;
        return false;
      };
      if (ask(this)) {
        m.Result = 1;
        return;
      }
      break;
    }
  }
  TWinControl::Dispatch(m);
}
