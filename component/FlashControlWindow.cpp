// The control's window: registered and created through the ANSI entry points (a host
// that lays the module out serves exactly those), entered through a small thunk that
// carries the control, painting the engine's frame, input, the context menu, printing.
#include "component/FlashControl.h"

#include "base/StartupTrace.h"
#include "component/ComponentModule.h"
#include "component/ComponentResources.h"

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace component {

namespace {

constexpr char kWindowClass[] = "KavrinFlashMovie";
constexpr UINT_PTR kFrameTimer = 1;

// The start-up trace marks the first window and the first paint that shows a movie.
bool WindowMarked = false, MoviePaintMarked = false;

ATOM RegisterWindowClass(WNDPROC proc) {
  // Registered afresh for every window: a host may map the name to one of its own
  // and replace an earlier registration under it.
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = ModuleInstance();
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kWindowClass;
  const ATOM atom = RegisterClassExA(&wc);
  return atom ? atom : static_cast<ATOM>(GetClassInfoExA(ModuleInstance(), kWindowClass, &wc));
}

// The thunk: replaces the window handle argument by the control and jumps on.
#pragma pack(push, 1)
struct TThunkCode {
  uint8_t movOp[4];   // mov dword ptr [esp+4], imm32
  uint32_t self;
  uint8_t jmpOp;      // jmp rel32
  int32_t target;
};
#pragma pack(pop)

int64_t PerformanceCount() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The printing libraries are loaded when a movie is first printed, not with the
// component: loading them costs a start-up time that printing rarely repays.
template <typename T>
T PrintingEntry(const char* library, const char* name) {
  HMODULE module = LoadLibraryA(library);
  return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

double CountToMs(int64_t counts) {
  static const double perMs = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart) / 1000.0;
  }();
  return perMs > 0 ? double(counts) / perMs : 0.0;
}

}  // namespace

bool TFlashControl::WriteThunk() {
  if (FThunk) return true;
  void* page = VirtualAlloc(nullptr, sizeof(TThunkCode), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!page) return false;
  TThunkCode code{{0xC7, 0x44, 0x24, 0x04}, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), 0xE9, 0};
  const auto next = reinterpret_cast<uintptr_t>(page) + sizeof(TThunkCode);
  code.target = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&ThunkedWindowProc) - next);
  std::memcpy(page, &code, sizeof code);
  DWORD old = 0;
  VirtualProtect(page, sizeof code, PAGE_EXECUTE_READ, &old);
  // Written code must be announced before it runs.
  FlushInstructionCache(GetCurrentProcess(), page, sizeof code);
  FThunk = page;
  return true;
}

void TFlashControl::FreeThunk() {
  if (FThunk) VirtualFree(FThunk, 0, MEM_RELEASE);
  FThunk = nullptr;
}

void TFlashControl::CreateControlWindow(HWND parent, const RECT& rect) {
  if (!WriteThunk()) return;
  const ATOM atom = RegisterWindowClass(&StartWindowProc);
  if (!atom) return;
  const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  // By the name, not the atom, which a host may have replaced by its own class.
  CreateWindowExA(0, kWindowClass, "", style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  parent, nullptr, ModuleInstance(), this);
  if (!FWindow) return;
  StartupMarkOnce(WindowMarked, "component: window created");
  RECT client{};
  GetClientRect(FWindow, &client);
  FEngine.SetViewportSize(client.right, client.bottom);
  if (!FHandCursor) FHandCursor = LoadCursorA(ModuleInstance(), MAKEINTRESOURCEA(IDC_FLASH_HAND));
  FFrameDirty = true;
  StartOrStopTimer();
}

void TFlashControl::DestroyControlWindow() {
  if (FWindow) DestroyWindow(FWindow);
  FWindow = nullptr;
}

LRESULT CALLBACK TFlashControl::StartWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TFlashControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->FWindow = hwnd;
    CountWindow(1);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->FThunk));
    return self->WindowProc(msg, wParam, lParam);
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TFlashControl::ThunkedWindowProc(HWND self, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<TFlashControl*>(self);
  try {
    return control->WindowProc(msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

void TFlashControl::StartOrStopTimer() {
  // A stopped movie's video streams still move on the clock.
  const bool run = FWindow && FEngine.WantsTicks();
  if (run && !FTimer) {
    // The timer only wakes us; the frames follow the performance counter. Woken twice a
    // frame, a frame is never more than half its time late, where the system's timers
    // come in steps of their own (15.6 ms on Windows) and a tick of exactly one frame
    // would show frames one or two steps apart.
    const UINT interval = static_cast<UINT>(std::max(1.0, 500.0 / FEngine.FrameRate()));
    FTimer = SetTimer(FWindow, kFrameTimer, interval, nullptr);
    FLastTick = PerformanceCount();
  } else if (!run && FTimer) {
    if (FWindow) KillTimer(FWindow, kFrameTimer);
    FTimer = 0;
  }
}

void TFlashControl::Redraw() {
  FFrameDirty = true;
  if (FWindow) InvalidateRect(FWindow, nullptr, FALSE);
  if (FViewAdvise) FViewAdvise->OnViewChange(DVASPECT_CONTENT, -1);
}

void TFlashControl::RenderFrame(int width, int height) {
  if (FBack.Width() != width || FBack.Height() != height) {
    FBack.Resize(width, height);
    FFrameDirty = true;
  }
  if (!FFrameDirty) return;
  FEngine.Render(FBack);
  FFrameDirty = false;
}

void TFlashControl::Paint(HDC dc) {
  RECT client{};
  GetClientRect(FWindow, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  RenderFrame(w, h);
  // The framebuffer is the back buffer: one transfer, no flicker.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HPALETTE oldPalette = FPalette ? SelectPalette(dc, FPalette, TRUE) : nullptr;
  if (FPalette) RealizePalette(dc);
  SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, FBack.Pixels(), &bi, DIB_RGB_COLORS);
  if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
}

LRESULT TFlashControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = FWindow;
  switch (msg) {
    case WM_PAINT:
      if (wParam) {
        // A host painting the frame into a device context of its own.
        Paint(reinterpret_cast<HDC>(wParam));
      } else {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) Paint(dc);
        EndPaint(hwnd, &ps);
        if (FEngine.HasMovie()) StartupMarkOnce(MoviePaintMarked, "component: first movie frame painted");
      }
      return 0;
    case WM_PRINTCLIENT:
      // PrintWindow and other captures of the window.
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SIZE:
      FEngine.SetViewportSize(LOWORD(lParam), HIWORD(lParam));
      Redraw();
      return 0;
    case WM_TIMER:
      if (wParam == kFrameTimer) {
        const int64_t now = PerformanceCount();
        const double elapsed = CountToMs(now - FLastTick);
        FLastTick = now;
        if (FEngine.Tick(elapsed)) Redraw();
        if (!FEngine.WantsTicks()) StartOrStopTimer();
        return 0;
      }
      break;
    case WM_MOUSEMOVE: {
      const TCursor before = FEngine.Cursor();
      FEngine.MouseMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      // The cursor follows what the pointer is over now, not at the last WM_SETCURSOR.
      if (FEngine.Cursor() != before) {
        SetCursor(FEngine.Cursor() == TCursor::Hand && FHandCursor
                      ? FHandCursor
                      : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
        Redraw();
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetCapture(hwnd);
      FEngine.MouseDown(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      Redraw();
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      FEngine.MouseUp(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      Redraw();
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(FEngine.Cursor() == TCursor::Hand && FHandCursor
                      ? FHandCursor
                      : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
        return TRUE;
      }
      break;
    case WM_KEYDOWN: {
      // The character the key typed is already queued (the loop translated the key).
      MSG typed{};
      const int ch = PeekMessageW(&typed, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE) ? static_cast<int>(typed.wParam) : 0;
      FEngine.KeyDown(static_cast<int>(wParam), ch);
      Redraw();
      return 0;
    }
    case WM_KEYUP:
      FEngine.KeyUp(static_cast<int>(wParam), 0);
      Redraw();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CONTEXTMENU:
      if (FMenu) {
        int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        if (lParam == -1) {  // from the keyboard: the window's middle
          RECT r{};
          GetWindowRect(hwnd, &r);
          x = (r.left + r.right) / 2;
          y = (r.top + r.bottom) / 2;
        }
        ShowContextMenu(x, y);
      }
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam));
      return 0;
    case WM_QUERYNEWPALETTE: {
      // Only a palette display needs one; then the halftone palette is realized.
      HDC dc = GetDC(hwnd);
      UINT realized = 0;
      if (dc && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        if (!FPalette) FPalette = CreateHalftonePalette(dc);
        HPALETTE old = SelectPalette(dc, FPalette, FALSE);
        realized = RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        if (realized) InvalidateRect(hwnd, nullptr, FALSE);
      }
      if (dc) ReleaseDC(hwnd, dc);
      return realized;
    }
    case WM_DESTROY:
      if (FTimer) KillTimer(hwnd, kFrameTimer);
      FTimer = 0;
      break;
    case WM_NCDESTROY: {
      // Gone, whoever destroyed it (the parent's end takes its children along).
      FWindow = nullptr;
      CountWindow(-1);
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      return r;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void TFlashControl::ShowContextMenu(int screenX, int screenY) {
  HMENU menu = LoadMenuA(ModuleInstance(), MAKEINTRESOURCEA(IDM_FLASH_CONTEXT));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  const bool loaded = FEngine.HasMovie();
  const bool zoomed = loaded && !(FEngine.ViewRect() == FEngine.FrameRect());
  auto enable = [&](UINT id, bool on) { EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  auto check = [&](UINT id, bool on) { CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
  for (UINT id : {IDM_FLASH_ZOOM_IN, IDM_FLASH_PLAY, IDM_FLASH_LOOP, IDM_FLASH_REWIND, IDM_FLASH_FORWARD,
                  IDM_FLASH_BACK, IDM_FLASH_PRINT})
    enable(id, loaded);
  enable(IDM_FLASH_ZOOM_OUT, zoomed);
  enable(IDM_FLASH_SHOW_ALL, zoomed);
  check(IDM_FLASH_PLAY, FEngine.Playing());
  check(IDM_FLASH_LOOP, FEngine.Loop());
  const UINT quality = FQuality == 0 || FQuality == 2 ? IDM_FLASH_QUALITY_LOW
                       : FQuality == 4                 ? IDM_FLASH_QUALITY_MEDIUM
                                                       : IDM_FLASH_QUALITY_HIGH;
  CheckMenuRadioItem(popup, IDM_FLASH_QUALITY_LOW, IDM_FLASH_QUALITY_HIGH, quality, MF_BYCOMMAND);
  const UINT id = static_cast<UINT>(
      TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screenX, screenY, 0, FWindow, nullptr));
  DestroyMenu(menu);
  if (id) Command(id);
}

void TFlashControl::Command(UINT id) {
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));
  switch (id) {
    case IDM_FLASH_ZOOM_IN: Zoom(50); break;
    case IDM_FLASH_ZOOM_OUT: Zoom(200); break;
    case IDM_FLASH_SHOW_ALL: SetZoomRect(0, 0, 0, 0); break;
    case IDM_FLASH_QUALITY_LOW: ApplyQuality(0); break;
    case IDM_FLASH_QUALITY_MEDIUM: ApplyQuality(4); break;
    case IDM_FLASH_QUALITY_HIGH: ApplyQuality(1); break;
    case IDM_FLASH_PLAY: put_Playing(FEngine.Playing() ? VARIANT_FALSE : VARIANT_TRUE); break;
    case IDM_FLASH_LOOP: put_Loop(FEngine.Loop() ? VARIANT_FALSE : VARIANT_TRUE); break;
    case IDM_FLASH_REWIND: Rewind(); break;
    case IDM_FLASH_FORWARD: Forward(); break;
    case IDM_FLASH_BACK: Back(); break;
    case IDM_FLASH_PRINT: Print(); break;
    case IDM_FLASH_ABOUT:
      MessageBoxA(FWindow, "Kavrin Flash component " KAVRIN_FLASH_VERSION_TEXT, "About", MB_OK | MB_ICONINFORMATION);
      break;
    default: break;
  }
}

void TFlashControl::Print() {
  using TGetDefaultPrinter = BOOL(WINAPI*)(LPWSTR, LPDWORD);
  using TPrintDlg = BOOL(WINAPI*)(LPPRINTDLGW);
  using TCommDlgExtendedError = DWORD(WINAPI*)();
  static const auto getDefaultPrinter = PrintingEntry<TGetDefaultPrinter>("winspool.drv", "GetDefaultPrinterW");
  static const auto printDlg = PrintingEntry<TPrintDlg>("comdlg32.dll", "PrintDlgW");
  static const auto commDlgExtendedError = PrintingEntry<TCommDlgExtendedError>("comdlg32.dll", "CommDlgExtendedError");
  wchar_t printer[256];
  DWORD length = 256;
  // Asked first, so that a machine without printers gets one clear message.
  if (!getDefaultPrinter || !printDlg || !commDlgExtendedError || !getDefaultPrinter(printer, &length)) {
    MessageBoxA(FWindow, "No printer is available, so the movie cannot be printed.", "Print",
                MB_OK | MB_ICONINFORMATION);
    return;
  }
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = FWindow;
  pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_NOWARNING;
  if (!printDlg(&pd)) {
    if (commDlgExtendedError() != 0)
      MessageBoxA(FWindow, "The printer could not be prepared.", "Print", MB_OK | MB_ICONWARNING);
    return;
  }
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  HDC dc = pd.hDC;
  if (!dc) return;
  const int pageW = GetDeviceCaps(dc, HORZRES), pageH = GetDeviceCaps(dc, VERTRES);
  const movie::TRectTwips frame = FEngine.FrameRect();
  if (pageW > 0 && pageH > 0 && frame.Width() > 0 && frame.Height() > 0) {
    // The frame at the movie's proportions, as large as the page allows, drawn at a
    // bounded resolution and stretched by the printer.
    const double scale = std::min(double(pageW) / frame.Width(), double(pageH) / frame.Height());
    const int outW = std::max(1, int(frame.Width() * scale)), outH = std::max(1, int(frame.Height() * scale));
    const double limit = std::min(1.0, 2048.0 / std::max(outW, outH));
    movie::TFramebuffer fb(std::max(1, int(outW * limit)), std::max(1, int(outH * limit)));
    FEngine.Render(fb);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = fb.Width();
    bi.bmiHeader.biHeight = -fb.Height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"Flash movie";
    if (StartDocW(dc, &doc) > 0) {
      StartPage(dc);
      StretchDIBits(dc, (pageW - outW) / 2, (pageH - outH) / 2, outW, outH, 0, 0, fb.Width(), fb.Height(),
                    fb.Pixels(), &bi, DIB_RGB_COLORS, SRCCOPY);
      EndPage(dc);
      EndDoc(dc);
    }
  }
  DeleteDC(dc);
  FFrameDirty = true;
}

}  // namespace component
