// The framework's own message numbers and the message record handed through a
// control's window procedure chain.
#pragma once

#include <windows.h>

#include <cstdint>

// Notices the framework sends to controls. Numbers are fixed: the host control and
// tests refer to them by value.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_CANCELMODE = CM_BASE + 0x04;
constexpr UINT CM_DIALOGKEY = CM_BASE + 0x05;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 0x08;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 0x09;
constexpr UINT CM_UIACTIVATE = CM_BASE + 0x29;
constexpr UINT CM_UIDEACTIVATE = CM_BASE + 0x2A;
constexpr UINT CM_DOCWINDOWACTIVATE = CM_BASE + 0x2B;

// Notifications a parent reflects back to the child control they came from: the
// original number plus CN_BASE. Keyboard messages are reflected by the message loop
// to the control that owns the focused window (CN_KEYDOWN .. CN_SYSDEADCHAR).
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;        // $BD00
constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
constexpr UINT CN_LAST_KEY = CN_BASE + WM_KEYLAST;       // $BD09 with WM_KEYLAST 0x109

// Sent to the application window to run queued synchronised calls.
constexpr UINT FM_SYNCHRONIZE = WM_APP + 0x3F00;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Mouse and key state as the framework's events see it.
enum TShiftFlag : uint32_t {
  ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = uint32_t;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Shift state from the key flags of a mouse message's wParam plus the Alt key.
TShiftState KeysToShiftState(WPARAM keys);
// Shift state from the key data of a key message (Alt from bit 29) plus Shift/Ctrl.
TShiftState KeyDataToShiftState(LPARAM keyData);

inline int MessageX(LPARAM lp) { return static_cast<short>(LOWORD(lp)); }
inline int MessageY(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }
