// Controls: bounds, alignment, visibility, parent, cursor, font and colour, mouse
// events, and the window-procedure chain every message passes through:
//   WndProc (first look) -> Dispatch (per-message handlers) -> DefaultHandler.
// TWinControl adds a window handle made on demand, destroyed and made again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/Component.h"
#include "framework/Graphics.h"
#include "framework/Messages.h"

class TWinControl;
class TPopupMenu;
class TForm;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Control style flags.
enum TControlStyleFlag : unsigned {
  csDoubleClicks = 1,   // double clicks arrive as such, not as a second press
  csNoStdEvents = 2,    // the base raises no mouse or click events; a subclass does
  csCaptureMouse = 4,   // a press captures the mouse until the release
  csAcceptsControls = 8
};

using TMouseEvent =
    std::function<void(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TComponent* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TComponent* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TComponent* sender, wchar_t& key)>;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // Bounds are relative to the parent's client area (the screen for a top-level form).
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual RECT ClientRect() const { return {0, 0, FWidth, FHeight}; }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign align);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool enabled);

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  TForm* ParentForm() const;

  // A number in the screen's cursor table; 0 is the system's default cursor.
  int Cursor() const { return FCursor; }
  void SetCursor(int cursor) { FCursor = cursor; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu);

  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  // Setting the font or the colour stops taking the parent's.
  void SetFont(const TFont& font) { FFont.Assign(font); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool on);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool on);

  const std::wstring& Caption() const { return FText; }
  virtual void SetCaption(const std::wstring& text);

  unsigned ControlStyle() const { return FControlStyle; }
  void SetControlStyle(unsigned style) { FControlStyle = style; }

  // Sends a message straight into this control's procedure chain.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual void Invalidate() {}
  POINT ClientToScreen(POINT p) const;
  POINT ScreenToClient(POINT p) const;

  // The procedure chain. WndProc is the first look at every message and ends by
  // calling Dispatch, which runs the per-message handler; what no handler takes goes
  // to DefaultHandler.
  virtual void WndProc(TMessage& message);
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnClick, OnDblClick;

  virtual void Click();

protected:
  // Per-message handlers; each base version ends in DefaultHandler.
  virtual void WMMouseMove(TMessage& m);
  virtual void WMLButtonDown(TMessage& m);
  virtual void WMRButtonDown(TMessage& m);
  virtual void WMMButtonDown(TMessage& m);
  virtual void WMLButtonDblClk(TMessage& m);
  virtual void WMRButtonDblClk(TMessage& m);
  virtual void WMMButtonDblClk(TMessage& m);
  virtual void WMLButtonUp(TMessage& m);
  virtual void WMRButtonUp(TMessage& m);
  virtual void WMMButtonUp(TMessage& m);
  virtual void WMContextMenu(TMessage& m);
  virtual void CMParentFontChanged(TMessage& m);
  virtual void CMParentColorChanged(TMessage& m);
  virtual void CMCancelMode(TMessage& m) {}
  // The window mouse capture goes to; none for a control without a window.
  virtual HWND CaptureWindow() const { return nullptr; }

  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void DblClick();
  virtual void FontChanged();
  virtual void ColorChanged() { Invalidate(); }
  virtual void VisibleChanged() {}
  virtual void BoundsChanged() {}
  void Notification(TComponent* component, bool removing) override;
  // Shows the popup menu at a screen point; answers whether there was one.
  bool ShowPopupMenu(POINT screen);

  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::wstring FText;
  unsigned FControlStyle = csCaptureMouse;

private:
  friend class TWinControl;
  void ParentAttached(TWinControl* parent);
  void ParentDetached();
  void ButtonDown(TMessage& m, TMouseButton button, bool dbl);
  void ButtonUp(TMessage& m, TMouseButton button);

  TAlign FAlign = TAlign::alNone;
  bool FVisible = true;
  bool FEnabled = true;
  bool FClicked = false;
  TWinControl* FParent = nullptr;
  int FCursor = 0;
  TPopupMenu* FPopupMenu = nullptr;
  TFont FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
};

// What a window is created with; a subclass adjusts it in CreateParams.
struct TCreateParams {
  std::wstring Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  // Empty: the framework's own window class. Otherwise a system class (BUTTON ...)
  // whose procedure is chained behind the framework's.
  std::wstring WinClassName;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window handle, created (with the parent's first) when asked for.
  HWND Handle();
  HWND WindowHandle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { Handle(); }
  // Destroys the window of this control and its children; the control keeps its
  // state (bounds, caption, visibility, font) and makes a new one when needed.
  void DestroyHandle();
  void RecreateWnd();

  // Takes over a window someone else created: installs the framework's procedure on
  // it with this control registered as the one being created, and binds at once with
  // a WM_NULL. Answers the procedure that was installed before, which becomes the
  // target of DefaultHandler.
  WNDPROC AdoptWindow(HWND window);
  // The procedure DefaultHandler passes messages to.
  WNDPROC DefWndProc() const { return FDefWndProc; }

  // The control bound to a window, or null.
  static TWinControl* FromHandle(HWND window);
  // The control of a window or of its nearest ancestor that has one.
  static TWinControl* FindControl(HWND window);

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(index); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // Lays out aligned children in the client area: top, bottom, left, right, client.
  void Realign();

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetCaption(const std::wstring& text) override;
  RECT ClientRect() const override;
  void Invalidate() override;
  void Update();

  bool Focused() const;
  virtual bool CanFocus() const;
  void SetFocus();
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool on) { FTabStop = on; }

  void DefaultHandler(TMessage& message) override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void BeforeDestruction() override;

  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  // Runs the key handlers; answers true when a handler consumed the key (set it to 0).
  virtual bool DoKeyDown(WORD& key, TShiftState shift);
  virtual bool DoKeyUp(WORD& key, TShiftState shift);
  virtual bool DoKeyPress(wchar_t& key);

  // The foreign window a control without a parent control is placed in.
  HWND ParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND window) { FParentWindow = window; }

  // Asked whether the control realizes a palette for the foreground.
  virtual bool PaletteChanged(bool foreground) { return false; }

  // The framework window procedure, the one every bound window runs.
  static LRESULT CALLBACK FrameworkWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

protected:
  virtual void CreateParams(TCreateParams& params);
  // Makes the window (or, in a subclass, obtains it); CreateHandle calls it.
  virtual void CreateWnd();
  // Ends the window; the base destroys it. A control that adopted a foreign window
  // gives the window back instead.
  virtual void DestroyWnd();
  void CreateHandle();
  // Makes the windows of the windowed children that have none yet.
  void CreateChildHandles();
  // Forgets the handle without destroying the window.
  void UnbindHandle();

  virtual void WMPaint(TMessage& m) { DefaultHandler(m); }
  // Fills with Color; a window with a procedure of its own erases itself.
  virtual void WMEraseBkgnd(TMessage& m);
  virtual void WMSize(TMessage& m);
  virtual void WMSetCursor(TMessage& m);
  virtual void CMDialogKey(TMessage& m);
  virtual void CNKeyDown(TMessage& m);
  virtual void CNChar(TMessage& m);
  virtual void WMKeyDown(TMessage& m);
  virtual void WMKeyUp(TMessage& m);
  virtual void WMChar(TMessage& m);
  virtual void WMWindowPosChanged(TMessage& m);
  void FontChanged() override;
  HWND CaptureWindow() const override { return FHandle; }
  void ColorChanged() override;

  // Sends a notice to every child control.
  void NotifyControls(UINT msg);
  // Answers whether a reflected message went to a child control.
  bool ReflectToChild(TMessage& m, HWND child);

  std::vector<TControl*> FControls;

private:
  void Bind(HWND hwnd);
  HWND FHandle = nullptr;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = DefWindowProcW;
  bool FAdopted = false;
  bool FTabStop = false;
  bool FAligning = false;
};

// A windowed control that paints itself through a memory bitmap (no flicker).
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* owner);

protected:
  // Paints the whole client area into dc.
  virtual void Paint(HDC dc);
  void WMPaint(TMessage& m) override;
  void WMEraseBkgnd(TMessage& m) override { m.Result = 1; }
};

// A standard push button; the modal result closes the dialog it sits on.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int r) { FModalResult = r; }
  bool Default() const { return FDefault; }
  void SetDefault(bool on) { FDefault = on; }
  void Click() override;

protected:
  void CreateParams(TCreateParams& params) override;
  void Dispatch(TMessage& m) override;

private:
  int FModalResult = 0;
  bool FDefault = false;
};

// Framework units: window classes and the process-wide tables of this unit.
void ControlsUnitInit(HINSTANCE instance);
void ControlsUnitFinal();
HINSTANCE FrameworkInstance();
// Reports an exception caught at a window-procedure boundary.
extern void (*ControlsExceptionHandler)();
