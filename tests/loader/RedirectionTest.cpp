// The eight redirected imports take effect in a loaded module: the host instance, the
// one class name, cached cursors, menus from the image, the wave-output lock, memory
// made executable, and monikers and files through the content hooks.
#include "loader/ContentHooks.h"
#include "loader/FlashOCXLoader.h"
#include "loader/ImageResource.h"

#include "LoaderTestSupport.h"

#include <gtest/gtest.h>

#include <urlmon.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// Makes the inherited lookup callable from a test, so the table can be checked by name without
// loading a module.
class TExposedLoader : public TFlashOCXLoader {
public:
  using TFlashOCXLoader::OnGetImportedProcAddress;
};

// Loads one module for the whole suite and lends it to the tests. Class registrations, name
// mappings and cached cursors made through it therefore survive from test to test, and a new test
// must not assume a fresh state.
class Redirection : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    loader = new TFlashOCXLoader;
    // The stream ends with this function while the loaded module stays in use until
    // TearDownTestSuite.
    auto stream = FixtureStream("loader_fixture_main");
    loader->Create(*stream);
  }
  static void TearDownTestSuite() {
    delete loader;
    loader = nullptr;
  }
  template <typename F>
  static F Fn(const char* name) {
    auto p = reinterpret_cast<F>(loader->GetProcAddress(name));
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
  // The module's base address doubles as its instance handle, and it is the value the redirected
  // resource functions receive.
  static HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(loader->hModule); }
  static TFlashOCXLoader* loader;
};
TFlashOCXLoader* Redirection::loader = nullptr;

using TRegisterClass = ATOM (*)(const char*);
using TCreateWindow = HWND (*)(LPCSTR);
using TLoadCursor = HCURSOR (*)(HINSTANCE, LPCSTR);
using TLoadMenu = HMENU (*)(HINSTANCE, LPCSTR);
using TWaveOutOpen = MMRESULT (*)(HWAVEOUT*, const WAVEFORMATEX*, DWORD);
using TFlush = BOOL (*)(void*, SIZE_T);
using TCreateURLMoniker = HRESULT (*)(LPCWSTR, IMoniker**);
using TCreateFile = HANDLE (*)(LPCSTR);

// The zeroed buffer makes the result an empty string when the window handle is bad.
std::string ClassNameOf(HWND hwnd) {
  char name[256] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

}  // namespace

// Null means "not redirected". The near misses differ in letter case, in the A or W ending or by a
// trailing blank, and must stay unredirected. Asking with two module names shows that the module
// plays no part in the choice.
TEST(RedirectionTable, EightExactNamesFromAnyModuleAndNothingElse) {
  TExposedLoader l;
  struct Case {
    const char* name;
    FARPROC expected;
  } cases[] = {
      {"CreateURLMoniker", reinterpret_cast<FARPROC>(&MyCreateURLMoniker)},
      {"RegisterClassExA", reinterpret_cast<FARPROC>(&MyRegisterClassExA)},
      {"CreateWindowExA", reinterpret_cast<FARPROC>(&MyCreateWindowExA)},
      {"LoadCursorA", reinterpret_cast<FARPROC>(&MyLoadCursorA)},
      {"LoadMenuA", reinterpret_cast<FARPROC>(&MyLoadMenuA)},
      {"waveOutOpen", reinterpret_cast<FARPROC>(&MyWaveOutOpen)},
      {"FlushInstructionCache", reinterpret_cast<FARPROC>(&MyFlushInstructionCache)},
      {"CreateFileA", reinterpret_cast<FARPROC>(&MyCreateFileA)},
      {"createurlmoniker", nullptr},
      {"WaveOutOpen", nullptr},
      {"CreateFileW", nullptr},
      {"RegisterClassExW", nullptr},
      {"LoadCursorA ", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(l.OnGetImportedProcAddress("urlmon.dll", c.name), c.expected) << c.name;
    EXPECT_EQ(l.OnGetImportedProcAddress("anything.dll", c.name), c.expected) << c.name;
  }
  // An import by ordinal arrives as a small number in the pointer, here 5. The lookup has to
  // recognise this before comparing text, or it would read memory at address 5.
  EXPECT_EQ(l.OnGetImportedProcAddress("user32.dll", MAKEINTRESOURCEA(5)), nullptr);
}

TEST_F(Redirection, ClassesAreRegisteredUnderTheOneNameAndTheHostInstance) {
  const ATOM first = Fn<TRegisterClass>("FixtureRegisterClass")("FixtureClassOne");
  ASSERT_NE(first, 0);
  WNDCLASSEXA info = {};
  info.cbSize = sizeof info;
  EXPECT_TRUE(GetClassInfoExA(HostInstance(), FlashOCXWindowClassName, &info));
  // The module's own name must not reach the platform; it lives on in ClassNameMap alone.
  EXPECT_FALSE(GetClassInfoExA(Instance(), "FixtureClassOne", &info));
  std::wstring mapped;
  // Found in capitals although it was registered in mixed case, since the map ignores case.
  ASSERT_TRUE(ClassNameMap->Find(L"FIXTURECLASSONE", mapped));
  EXPECT_EQ(mapped, L"MacromediaFlashPlayerActiveX");

  // The second registration replaces the first (it would fail while the first existed).
  const ATOM second = Fn<TRegisterClass>("FixtureRegisterClass")("FixtureClassTwo");
  ASSERT_NE(second, 0);
  ASSERT_TRUE(ClassNameMap->Find(L"fixtureclasstwo", mapped));
  EXPECT_EQ(mapped, L"MacromediaFlashPlayerActiveX");
  // The older name stays mapped after its class was replaced, so a window asked for under it gets
  // the class registered last.
  ASSERT_TRUE(ClassNameMap->Find(L"fixtureclassone", mapped));

  // Windows: by a mapped name in other case, by the atom, by a name the module never
  // registered; always with the host instance.
  WNDCLASSEXA own = {};
  own.cbSize = sizeof own;
  own.lpfnWndProc = DefWindowProcA;
  own.hInstance = HostInstance();
  own.lpszClassName = "HostOwnClass";
  // Registered by the test itself, straight with the platform, so the map knows nothing of this
  // name and it has to pass through unchanged.
  ASSERT_NE(RegisterClassExA(&own), 0);
  struct Case {
    const char* label;
    LPCSTR className;
    const char* expectedClass;
  } cases[] = {
      {"mapped name", "fIXTURECLASSone", "MacromediaFlashPlayerActiveX"},
      {"atom", reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(second)), "MacromediaFlashPlayerActiveX"},
      {"unmapped name", "HostOwnClass", "HostOwnClass"},
  };
  for (const Case& c : cases) {
    HWND hwnd = Fn<TCreateWindow>("FixtureCreateWindow")(c.className);
    ASSERT_NE(hwnd, nullptr) << c.label;
    EXPECT_EQ(ClassNameOf(hwnd), c.expectedClass) << c.label;
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)), HostInstance()) << c.label;
    // Windows refuses to unregister a class that still has windows, so one left open would make a
    // later replacement of the class fail.
    DestroyWindow(hwnd);
  }
  UnregisterClassA("HostOwnClass", HostInstance());
}

TEST_F(Redirection, CursorsComeFromTheImageOnceAndSystemCursorsFromThePlatform) {
  auto load = Fn<TLoadCursor>("FixtureLoadCursor");
  // With no instance the request goes to the platform, and both calls must return the same shared
  // system cursor.
  EXPECT_EQ(load(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)), LoadCursorW(nullptr, IDC_ARROW));

  HCURSOR byNumber = load(Instance(), MAKEINTRESOURCEA(5));
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(load(Instance(), MAKEINTRESOURCEA(5)), byNumber) << "cached";
  HCURSOR byName = load(Instance(), "HANDCUR");
  ASSERT_NE(byName, nullptr);
  EXPECT_NE(byName, byNumber);
  EXPECT_EQ(load(Instance(), "HANDCUR"), byName);
  // The Win32 function would read "#5" as the number 5. Here it is looked up as literal text, and
  // the image has no cursor of that name.
  EXPECT_EQ(load(Instance(), "#5"), nullptr) << "text #5 is a name, not the number";
  EXPECT_EQ(load(Instance(), MAKEINTRESOURCEA(77)), nullptr);

  ICONINFO info = {};
  // GetIconInfo creates new bitmaps that belong to the caller, hence the two deletions at the end.
  // fIcon is false for a cursor.
  ASSERT_TRUE(GetIconInfo(byNumber, &info));
  EXPECT_FALSE(info.fIcon);
  // The platform scales the 16x16 image to its cursor size, and the hotspot (3, 4) with it.
  BITMAP mask = {};
  ASSERT_NE(GetObjectW(info.hbmMask, sizeof mask, &mask), 0);
  // If the platform makes the cursor 32 pixels wide, the hotspot becomes 3 * 32 / 16 = 6 and 4 *
  // 32 / 16 = 8.
  EXPECT_EQ(info.xHotspot, 3u * mask.bmWidth / 16);
  // The width is used for the vertical value too: in a monochrome cursor the mask bitmap holds two
  // masks one above the other, so its height is twice the cursor's.
  EXPECT_EQ(info.yHotspot, 4u * mask.bmWidth / 16);
  DeleteObject(info.hbmMask);
  // Null for a monochrome cursor, which has just the mask.
  if (info.hbmColor)
    DeleteObject(info.hbmColor);
}

// The handles are made-up numbers that are merely compared, so the test needs no real cursors or
// modules. An entry matches on instance and name together, and number 5 differs from the text
// "#5".
TEST(SavedCursors, NumbersAndTextsAreDifferentEntriesPerInstance) {
  TSavedCursors cache;
  const auto c1 = reinterpret_cast<HCURSOR>(0x1001), c2 = reinterpret_cast<HCURSOR>(0x1002);
  const auto h1 = reinterpret_cast<HINSTANCE>(0x400000), h2 = reinterpret_cast<HINSTANCE>(0x500000);
  cache.SaveCursor(c1, h1, MAKEINTRESOURCEA(5));
  cache.SaveCursor(c2, h1, "Hand");
  EXPECT_EQ(cache.FindCursor(h1, MAKEINTRESOURCEA(5)), c1);
  EXPECT_EQ(cache.FindCursor(h1, "#5"), nullptr);
  EXPECT_EQ(cache.FindCursor(h2, MAKEINTRESOURCEA(5)), nullptr);
  EXPECT_EQ(cache.FindCursor(h1, "Hand"), c2);
  EXPECT_EQ(cache.FindCursor(h1, "hand"), nullptr) << "names compare exactly";
  EXPECT_EQ(cache.FindCursor(h1, MAKEINTRESOURCEA(6)), nullptr);
}

// The second Add uses the first key in other case and must overwrite "one" with "two" instead of
// adding a second entry; "Beta" shows that other keys are untouched.
TEST(MapString2String, KeysIgnoreCaseAndAddReplaces) {
  TMapString2String map;
  std::wstring value;
  EXPECT_FALSE(map.Find(L"a", value));
  map.Add(L"Alpha", L"one");
  map.Add(L"ALPHA", L"two");
  map.Add(L"Beta", L"three");
  ASSERT_TRUE(map.Find(L"alpha", value));
  EXPECT_EQ(value, L"two");
  ASSERT_TRUE(map.Find(L"BETA", value));
  EXPECT_EQ(value, L"three");
}

TEST_F(Redirection, MenusComeFromTheImage) {
  auto load = Fn<TLoadMenu>("FixtureLoadMenu");
  HMENU menu = load(Instance(), MAKEINTRESOURCEA(200));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 1);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetMenuItemCount(popup), 2);
  // Positions count from 0, so this is the second entry of the popup.
  EXPECT_EQ(GetMenuItemID(popup, 1), 1002u);
  // The menu was never attached to a window, so nothing else frees it. Its popup goes with it.
  DestroyMenu(menu);
  EXPECT_EQ(load(nullptr, MAKEINTRESOURCEA(200)), nullptr);
  EXPECT_EQ(load(Instance(), MAKEINTRESOURCEA(201)), nullptr);
}

TEST_F(Redirection, WaveOutputOpeningWaitsForTheLock) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  // The derived fields have to agree with the rest: one channel of 16 bits is 2 bytes per block,
  // and 22050 * 2 = 44100 bytes per second.
  format.nAvgBytesPerSec = 44100;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  // The platform's own answer serves as the expected value, so the test also works on a machine
  // without a sound device. WAVE_FORMAT_QUERY asks about the format and opens nothing.
  const MMRESULT direct = waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
  struct TCall {
    TWaveOutOpen open;
    WAVEFORMATEX* format;
    // Starts as 0xFFFF so that a call which never ran is not mistaken for success, which is 0.
    MMRESULT result;
  } call = {Fn<TWaveOutOpen>("FixtureWaveOutOpen"), &format, 0xFFFF};
  // Taken before the thread starts, so the call cannot slip through. It runs on a second thread
  // because this one must stay free to observe the wait and then release the lock.
  WaveOutOpenLock->Enter();
  // Without captures the lambda converts to a plain thread function, so its data comes through the
  // pointer argument.
  LPTHREAD_START_ROUTINE body = [](void* p) WINAPI -> DWORD {
    auto* c = static_cast<TCall*>(p);
    c->result = c->open(nullptr, c->format, WAVE_FORMAT_QUERY);
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 0, body, &call, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Still running after 300 ms counts as waiting for the lock.
  EXPECT_EQ(WaitForSingleObject(thread, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "the call must wait";
  WaveOutOpenLock->Leave();
  // The thread writes into a local of this test, so it has to be finished before the result is
  // read and the function returns.
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(call.result, direct);
}

TEST_F(Redirection, AnnouncedCodeBecomesExecutable) {
  // Starts without execute permission, so the protection found later must come from the flush
  // call.
  void* block = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  static const uint8_t code[] = {0xB8, 42, 0, 0, 0, 0xC3};  // mov eax, 42; ret
  std::memcpy(block, code, sizeof code);
  EXPECT_TRUE(Fn<TFlush>("FixtureFlushInstructionCache")(block, sizeof code));
  MEMORY_BASIC_INFORMATION info = {};
  ASSERT_NE(VirtualQuery(block, &info, sizeof info), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
  // Runs the bytes for real: under data execution prevention this would fault if the page were
  // still just readable and writable.
  EXPECT_EQ(reinterpret_cast<int (*)()>(block)(), 42);
  // MEM_RELEASE requires a size of 0 and frees the whole reservation.
  VirtualFree(block, 0, MEM_RELEASE);
}

namespace {
// Global because the hooks are plain function pointers with no place for a context. The two
// pointers start at 1, not null, so a null found later was really recorded by a call.
struct THookLog {
  int monikerCalls = 0;
  IMoniker* context = reinterpret_cast<IMoniker*>(1);
  std::wstring url;
  IMoniker* outOnEntry = reinterpret_cast<IMoniker*>(1);
  int fileCalls = 0;
  std::string fileName;
  DWORD access = 0, share = 0, disposition = 0;
} hookLog;

// Notes *out as it was on entry and leaves it alone, so the test can tell what the redirection did
// with it before calling the hook.
HRESULT RecordingCreateMoniker(IMoniker* ctx, LPCWSTR url, IMoniker** out) {
  ++hookLog.monikerCalls;
  hookLog.context = ctx;
  hookLog.url = url;
  hookLog.outOnEntry = *out;
  return S_OK;
}
// The returned handle is an invented value for comparison and must not be closed.
HANDLE RecordingCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                           HANDLE) {
  ++hookLog.fileCalls;
  hookLog.fileName = name;
  hookLog.access = access;
  hookLog.share = share;
  hookLog.disposition = disposition;
  return reinterpret_cast<HANDLE>(0x1234);
}
}  // namespace

TEST_F(Redirection, MonikersAndFilesGoThroughTheContentHooks) {
  auto createMoniker = Fn<TCreateURLMoniker>("FixtureCreateURLMoniker");
  auto createFile = Fn<TCreateFile>("FixtureCreateFile");

  // The hooks stay in force for the whole process until they are replaced, so they are removed
  // again halfway through the test.
  SetContentHooks(&RecordingCreateMoniker, &RecordingCreateFile);
  // The junk value must be gone by the time the hook sees it, otherwise outOnEntry would show it.
  IMoniker* out = reinterpret_cast<IMoniker*>(0xdeadbeef);
  EXPECT_EQ(createMoniker(L"Z:\\FromMemory\\movie.swf", &out), S_OK);
  EXPECT_EQ(hookLog.monikerCalls, 1);
  EXPECT_EQ(hookLog.context, nullptr);
  EXPECT_EQ(hookLog.url, L"Z:\\FromMemory\\movie.swf");
  EXPECT_EQ(hookLog.outOnEntry, nullptr) << "the out-pointer is cleared first";
  EXPECT_EQ(createFile("movie.swf"), reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(hookLog.fileCalls, 1);
  EXPECT_EQ(hookLog.fileName, "movie.swf");
  EXPECT_EQ(hookLog.access, static_cast<DWORD>(GENERIC_READ));
  EXPECT_EQ(hookLog.share, static_cast<DWORD>(FILE_SHARE_READ));
  EXPECT_EQ(hookLog.disposition, static_cast<DWORD>(OPEN_EXISTING));

  // Without hooks the platform answers.
  SetContentHooks(nullptr, nullptr);
  ComPtr<IMoniker> moniker;
  // Creating a URL moniker does not contact the server, so no network is needed.
  EXPECT_EQ(createMoniker(L"http://example.com/movie.swf", moniker.GetAddressOf()), S_OK);
  EXPECT_NE(moniker, nullptr);
  char self[MAX_PATH] = {};
  // The running program is a file that certainly exists, which makes it a dependable target for
  // opening.
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  HANDLE file = createFile(self);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  EXPECT_EQ(createFile("Z:\\no\\such\\file.swf"), INVALID_HANDLE_VALUE);
  // The counts are still 1, so the calls made after the hooks were removed did not reach the
  // recorders.
  EXPECT_EQ(hookLog.monikerCalls, 1);
  EXPECT_EQ(hookLog.fileCalls, 1);
}

TEST_F(Redirection, ResourcesFollowTheThreadLocaleFirst) {
  // The locale belongs to the thread and would affect later tests. The checks below use EXPECT,
  // which does not return early, so the restoring call at the end is reached.
  const LCID saved = GetThreadLocale();
  // Reduces a lookup to one character: the first byte of the resource found, which tells the
  // language variants apart, or '-' when nothing is found. Type 10 is RT_RCDATA.
  auto firstByte = [&](uint16_t id) {
    const void* data = nullptr;
    DWORD size = 0;
    return FindImageResource(Instance(), 10, MAKEINTRESOURCEA(id), data, size) ? *static_cast<const char*>(data)
                                                                                 : '-';
  };
  SetThreadLocale(MAKELCID(0x0407, SORT_DEFAULT));
  EXPECT_EQ(ResourceLanguageOrder().front(), 0x0407);
  EXPECT_EQ(firstByte(301), 'G');
  SetThreadLocale(MAKELCID(0x040C, SORT_DEFAULT));
  EXPECT_EQ(firstByte(304), 'F');
  // With the same French locale, 302 yields a different variant from 304: a language that is
  // missing for one resource makes the search go on down the order.
  EXPECT_EQ(firstByte(302), 'E');
  const auto order = ResourceLanguageOrder();
  // On a system whose own languages include German, the search for 303 may meet 0x0407 in second
  // or third place, so the result is checked just where it does not depend on the machine.
  if (order[1] != 0x0407 && order[2] != 0x0407) {
    EXPECT_EQ(firstByte(303), 'N');
  }
  EXPECT_EQ(firstByte(399), '-');
  SetThreadLocale(saved);
}
