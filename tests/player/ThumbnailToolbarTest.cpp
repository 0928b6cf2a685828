// The thumbnail toolbar against a recording taskbar: the class object registered for
// CLSID_TaskbarList in this process is what CoCreateInstance finds first, so the
// toolbar talks to it exactly as it talks to the shell's.
#include "player/ThumbnailToolbar.h"

#include "com/ComObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

std::vector<std::string> CallLog;

std::string Buttons(UINT count, const THUMBBUTTON* b) {
  std::string s;
  for (UINT i = 0; i < count; ++i)
    s += " " + std::to_string(b[i].iId) + ":" + std::to_string(b[i].iBitmap) +
         (b[i].dwFlags == THBF_ENABLED ? "" : "?") + (b[i].dwMask == (THB_BITMAP | THB_FLAGS) ? "" : "!");
  return s;
}

class TRecordingTaskbar final : public TComObject<ITaskbarList3> {
public:
  static inline HWND Expected = nullptr;
  std::string Where(HWND wnd) { return wnd == Expected ? "" : " (another window)"; }

  STDMETHODIMP HrInit() override { return CallLog.push_back("HrInit"), S_OK; }
  STDMETHODIMP AddTab(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteTab(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP ActivateTab(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveAlt(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP MarkFullscreenWindow(HWND, WINBOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetProgressState(HWND, TBPFLAG) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP UnregisterTab(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP ThumbBarAddButtons(HWND wnd, UINT count, LPTHUMBBUTTON b) override {
    return CallLog.push_back("Add" + Buttons(count, b) + Where(wnd)), S_OK;
  }
  STDMETHODIMP ThumbBarUpdateButtons(HWND wnd, UINT count, LPTHUMBBUTTON b) override {
    return CallLog.push_back("Update" + Buttons(count, b) + Where(wnd)), S_OK;
  }
  STDMETHODIMP ThumbBarSetImageList(HWND wnd, HIMAGELIST) override {
    return CallLog.push_back("SetImageList" + Where(wnd)), S_OK;
  }
  STDMETHODIMP SetOverlayIcon(HWND, HICON, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }

private:
  ~TRecordingTaskbar() override = default;
};

class TTaskbarFactory final : public TComObject<IClassFactory> {
public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer)
      return CLASS_E_NOAGGREGATION;
    ComPtr<TRecordingTaskbar> taskbar(new TRecordingTaskbar());
    return taskbar->QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

class ThumbnailToolbar : public testing::Test {
protected:
  void SetUp() override {
    Factory = new TTaskbarFactory();
    ASSERT_EQ(CoRegisterClassObject(CLSID_TaskbarList, Factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &Cookie),
              S_OK);
    Window = CreateWindowExW(0, L"STATIC", L"button owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    TRecordingTaskbar::Expected = Window;
    CallLog.clear();
  }
  void TearDown() override {
    Toolbar.Detach();
    DestroyWindow(Window);
    CoRevokeClassObject(Cookie);
  }

  ComPtr<TTaskbarFactory> Factory;
  DWORD Cookie = 0;
  HWND Window = nullptr;
  TThumbnailToolbar Toolbar;
};

using Log = std::vector<std::string>;

TEST_F(ThumbnailToolbar, AddsItsFourButtonsAndAgainForANewTaskbarButton) {
  const int images[TThumbnailToolbar::kButtonCount] = {22, 14, 23, 20};
  Toolbar.Attach(Window, nullptr, images);
  EXPECT_TRUE(Toolbar.Added());
  EXPECT_EQ(CallLog, (Log{"HrInit", "Add 0:22 1:14 2:23 3:20"}));
  // The shell restarted: its new button has no toolbar until we add it again.
  CallLog.clear();
  SendMessageW(Window, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
  EXPECT_EQ(CallLog, (Log{"Add 0:22 1:14 2:23 3:20"}));
}

TEST_F(ThumbnailToolbar, UpdatesOnlyAButtonWhoseImageChanges) {
  const int images[TThumbnailToolbar::kButtonCount] = {22, 14, 23, 20};
  Toolbar.Attach(Window, nullptr, images);
  CallLog.clear();
  Toolbar.SetImage(1, 15);
  Toolbar.SetImage(1, 15);
  Toolbar.SetImage(3, 20);
  Toolbar.SetImage(4, 1);  // no such button
  EXPECT_EQ(CallLog, (Log{"Update 1:15"}));
  EXPECT_EQ(Toolbar.Image(1), 15);
}

TEST_F(ThumbnailToolbar, ClicksReachTheHandlerByTag) {
  const int images[TThumbnailToolbar::kButtonCount] = {22, 14, 23, 20};
  std::vector<int> clicks;
  Toolbar.OnClick = [&](int tag) { clicks.push_back(tag); };
  Toolbar.Attach(Window, nullptr, images);
  for (WORD id : {2, 0, 7})
    SendMessageW(Window, WM_COMMAND, MAKEWPARAM(id, THBN_CLICKED), 0);
  SendMessageW(Window, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);  // not from the toolbar
  EXPECT_EQ(clicks, (std::vector<int>{2, 0}));
}

}  // namespace
