// The packaged player's own goals, measured from outside under Wine as a user meets
// them: how soon a player carrying a large movie shows its first frame against a
// plain program that reads the executable once, whether a busy 30 fps movie keeps its
// rate (and what share of the CPU it takes), and the peak memory while a movie plays.
//
//   bench_player [--size-mb N] [--seconds S] [--runs R] [--keep] [--trace]
//   bench_player --read FILE      (the plain program: reads FILE once and ends)
//   bench_player --window         (the plain program that shows one painted window)
//
// The movies are written here; kavrin-pack packages them with the built component.
// Both the plain read and the player find the executable in the file cache.
// --trace prints, for every start, where its time went: the marks the player, its
// component and the plain window write to the start-up trace, from the moment the
// process was asked for.
// The movie writer first: <windows.h> defines RGB as a macro, the writer a method.
#include "movie/RasterVocabulary.h"
#include "tests/movie/SwfMovieWriter.h"
#include "bench/BusyShapes.h"

#include "base/StartupTrace.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/startup/PlayerProcess.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace movietest;

namespace {

const fs::path kPlayerExe = FromBuildPath(KAVRIN_PLAYER_EXE);
const fs::path kPackExe = FromBuildPath(KAVRIN_PACK_EXE);

constexpr wchar_t kFormClass[] = L"KavrinWindow";
constexpr uint16_t kDefineBinaryData = 87;

// The stage of the large movie is this colour from its first frame on.
constexpr TRGBA kFirstFrameColour{200, 40, 40, 255};

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) / frequency;
}

// The start-up trace of one start: the children write to `file` while it is named.
class TTraceScope {
public:
  TTraceScope(const fs::path& file, bool on) : FFile(file), FOn(on) {
    if (!FOn)
      return;
    std::error_code ec;
    fs::remove(FFile, ec);
    SetEnvironmentVariableW(L"KAVRIN_STARTUP_TRACE", FFile.c_str());
  }
  ~TTraceScope() {
    if (FOn)
      SetEnvironmentVariableW(L"KAVRIN_STARTUP_TRACE", nullptr);
  }
  TTraceScope(const TTraceScope&) = delete;
  TTraceScope& operator=(const TTraceScope&) = delete;

  // Each mark in milliseconds from `start`, with the step from the mark before.
  void Print(double start, double seen) const {
    if (!FOn)
      return;
    std::ifstream in(FFile);
    std::vector<std::pair<double, std::string>> marks;
    double at;
    std::string label;
    while (in >> at && std::getline(in, label))
      marks.emplace_back(at, label);
    marks.emplace_back(seen, " bench: frame seen on the screen");
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double previous = start;
    for (const auto& [t, text] : marks) {
      std::printf("    %8.1f ms %+7.1f ms %s\n", 1000 * (t - start), 1000 * (t - previous), text.c_str());
      previous = t;
    }
  }

private:
  fs::path FFile;
  bool FOn;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Incompressible bytes: a movie's size is its size however the packager stores it.
void FillNoise(Bytes& data, uint32_t seed) {
  uint32_t x = seed | 1;
  for (auto& b : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = uint8_t(x >> 24);
  }
}

// One frame that paints the whole stage, then `megabytes` of binary data the movie
// carries (as a large game carries its later levels).
Bytes LargeMovie(int w, int h, int megabytes) {
  ShapeWriter stage;
  stage.Fills({Fill::Solid(kFirstFrameColour)}).Rect(0, 0, w * 20, h * 20, 1);
  Movie m(w, h, {235, 235, 235, 255});
  m.Tag(kDefineShape3, DefineShape(1, stage, 0, w * 20, 0, h * 20)).Tag(kPlaceObject2, Place2(1, 1)).ShowFrame();
  Bytes block(1 << 20);
  for (int i = 0; i < megabytes; ++i) {
    FillNoise(block, uint32_t(i + 1));
    Out o;
    o.U16(uint16_t(100 + i)).U32(0).Raw(block);
    m.Tag(kDefineBinaryData, o.Take());
  }
  return m.ShowFrame().Build();
}

// The frame-rate movie: `shapes` shapes that all move every frame over an 800 x 600
// stage at 30 fps, and on top a row of squares that spells the frame's number in
// binary, so that a capture from outside tells which frame is on the screen.
constexpr int kLoopFrames = 60;
constexpr int kCounterBits = 6;
constexpr int kCounterX = 8, kCounterY = 8, kCounterStep = 20, kCounterSize = 16;

Bytes BusyMovie(int w, int h, int shapes) {
  Movie m(w, h, {120, 120, 120, 255});
  m.Rate(30);
  benchshapes::DefineOctagons(m);
  ShapeWriter white, black;
  white.Fills({Fill::Solid({255, 255, 255, 255})}).Rect(0, 0, kCounterSize * 20, kCounterSize * 20, 1);
  black.Fills({Fill::Solid({0, 0, 0, 255})}).Rect(0, 0, kCounterSize * 20, kCounterSize * 20, 1);
  constexpr uint16_t kWhite = 50, kBlack = 51;
  m.Tag(kDefineShape3, DefineShape(kWhite, white, 0, kCounterSize * 20, 0, kCounterSize * 20));
  m.Tag(kDefineShape3, DefineShape(kBlack, black, 0, kCounterSize * 20, 0, kCounterSize * 20));

  for (int frame = 0; frame < kLoopFrames; ++frame) {
    benchshapes::PlaceCirclingShapes(m, shapes, frame, w, h, kLoopFrames);
    for (int b = 0; b < kCounterBits; ++b) {
      TMatrix t;
      t.tx = float((kCounterX + b * kCounterStep) * 20);
      t.ty = float(kCounterY * 20);
      Place p;
      p.depth = uint16_t(shapes + 1 + b);
      p.matrix = &t;
      p.character = (frame >> b) & 1 ? kWhite : kBlack;
      p.move = frame != 0;
      m.Tag(kPlaceObject2, PlaceObject2(p));
    }
    m.ShowFrame();
  }
  return m.Build();
}

std::string Quoted(const fs::path& p) { return "\"" + p.generic_string() + "\""; }

fs::path Package(const fs::path& folder, const Bytes& swf, int w, int h, const std::string& name) {
  const fs::path movie = folder / (name + ".swf");
  std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
  const fs::path project = folder / (name + ".json");
  std::ofstream(project) << "{\"TitleText\": \"" << name << "\", \"StayOnTop\": true, \"Placement\": 9, "
                         << "\"PlacementLeft\": 0, \"PlacementTop\": 0, \"AutoPlay\": true, \"LoopMovie\": true, "
                         << "\"movie\": " << Quoted(movie.filename()) << ", \"movieSize\": {\"width\": " << w
                         << ", \"height\": " << h << "}}";
  const fs::path exe = folder / (name + ".exe");
  const DWORD code = RunProgram(kPackExe, {L"build", project.wstring(), L"-o", exe.wstring(), L"--player",
                                           kPlayerExe.wstring()},
                                folder, 600000);
  if (code != 0 || !fs::is_regular_file(exe)) {
    std::fprintf(stderr, "kavrin-pack failed for %s (exit code %lu)\n", name.c_str(), code);
    std::exit(1);
  }
  return exe;
}

BOOL CALLBACK FindComponent(HWND child, LPARAM lp) {
  if (WindowClass(child) == kComponentClass && IsWindowVisible(child)) {
    *reinterpret_cast<HWND*>(lp) = child;
    return FALSE;
  }
  return TRUE;
}

HWND ComponentOf(TPlayerProcess& player) {
  for (HWND form : player.TopLevelWindows()) {
    if (WindowClass(form) != kFormClass)
      continue;
    HWND found = nullptr;
    EnumChildWindows(form, FindComponent, reinterpret_cast<LPARAM>(&found));
    if (found)
      return found;
  }
  return nullptr;
}

// A strip of the screen, 0x00RRGGBB, from a screen position.
class TScreenStrip {
public:
  TScreenStrip(int width, int height) : FWidth(width), FHeight(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    FBitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &FBits, nullptr, 0);
    FDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    FOld = SelectObject(FDC, FBitmap);
  }
  ~TScreenStrip() {
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
    DeleteObject(FBitmap);
  }
  TScreenStrip(const TScreenStrip&) = delete;
  TScreenStrip& operator=(const TScreenStrip&) = delete;

  void Grab(POINT origin) {
    HDC screen = GetDC(nullptr);
    BitBlt(FDC, 0, 0, FWidth, FHeight, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
  }
  uint32_t At(int x, int y) const { return static_cast<const uint32_t*>(FBits)[y * FWidth + x] & 0xFFFFFF; }

private:
  int FWidth, FHeight;
  HBITMAP FBitmap = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FOld = nullptr;
  void* FBits = nullptr;
};

POINT ClientOrigin(HWND wnd) {
  POINT p{0, 0};
  ClientToScreen(wnd, &p);
  return p;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Under Wine the player is also a process of the host system, whose process table
// knows what Wine's bookkeeping misses (Wine answers GetProcessTimes for another
// process with a small part of the time spent). The player is the one process there
// whose command line names its executable.
fs::path HostProcFolder(const fs::path& exe) {
  const std::string name = exe.filename().string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("Z:\\proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find(name) != std::string::npos && args.find("--read") == std::string::npos)
      return entry.path();
  }
  return {};
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double HostCpuSeconds(const fs::path& proc) {
  const std::string stat = ReadText(proc / "stat");
  // After the parenthesised command: the state is field 3, user and system time 14, 15.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14)
      ticks += std::atof(field.c_str());
  return ticks / 100.0;  // USER_HZ
}

// The resident sizes the host counts, in bytes: the peak of all, and now the
// process's own memory (heap, copies) and its mapped files (the executable, DLLs).
struct THostMemory {
  size_t PeakResident = 0, Anonymous = 0, FileBacked = 0;
};

THostMemory HostMemory(const fs::path& proc) {
  THostMemory m;
  std::istringstream status(ReadText(proc / "status"));
  std::string line;
  auto kb = [](const std::string& l) { return size_t(std::atoll(l.c_str() + l.find(':') + 1)) * 1024; };
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      m.PeakResident = kb(line);
    else if (line.rfind("RssAnon:", 0) == 0)
      m.Anonymous = kb(line);
    else if (line.rfind("RssFile:", 0) == 0)
      m.FileBacked = kb(line);
  }
  return m;
}

double CpuSeconds(HANDLE process, const fs::path& exe) {
  if (UnderWine())
    return HostCpuSeconds(HostProcFolder(exe));
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  auto s = [](FILETIME t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return s(kernel) + s(user);
}

void Close(TPlayerProcess& player) {
  for (HWND form : player.TopLevelWindows())
    if (WindowClass(form) == kFormClass)
      PostMessageW(form, WM_CLOSE, 0, 0);
  player.WaitForExit(20000);
}

// Start to exit of the plain program that reads the executable once.
double PlainReadSeconds(const fs::path& exe) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const double start = Now();
  const DWORD code = RunProgram(self, {L"--read", exe.wstring()}, exe.parent_path());
  const double seconds = Now() - start;
  if (code != 0)
    std::fprintf(stderr, "the plain read failed (exit code %lu)\n", code);
  return seconds;
}

struct TStartFigures {
  double Started = 0, FirstFrameSeconds = 0;
  size_t PeakPrivateBytes = 0, PeakWorkingSet = 0;
  THostMemory HostPeak;  // each the largest seen (Anonymous sampled every few ms)
};

// Start to the first capture that shows the movie's first frame; then a few seconds of
// play for the memory peak.
TStartFigures StartLargeMovie(const fs::path& exe, DWORD playMs) {
  TStartFigures f;
  const double start = f.Started = Now();
  TPlayerProcess player(exe);
  TScreenStrip strip(1, 1);
  fs::path proc;
  auto sampleMemory = [&] {
    if (!UnderWine())
      return;
    if (proc.empty())
      proc = HostProcFolder(exe);
    if (proc.empty())
      return;
    const THostMemory m = HostMemory(proc);
    f.HostPeak.PeakResident = std::max(f.HostPeak.PeakResident, m.PeakResident);
    f.HostPeak.Anonymous = std::max(f.HostPeak.Anonymous, m.Anonymous);
    f.HostPeak.FileBacked = std::max(f.HostPeak.FileBacked, m.FileBacked);
  };
  for (;;) {
    if (Now() - start > 120) {
      std::fprintf(stderr, "no first frame within 120 s\n");
      std::exit(1);
    }
    if (HWND component = ComponentOf(player)) {
      RECT r{};
      GetClientRect(component, &r);
      POINT centre = ClientOrigin(component);
      centre.x += r.right / 2, centre.y += r.bottom / 2;
      strip.Grab(centre);
      if (strip.At(0, 0) == (uint32_t(kFirstFrameColour.r) << 16 | uint32_t(kFirstFrameColour.g) << 8 |
                             kFirstFrameColour.b))
        break;
    }
    sampleMemory();
    Sleep(1);
  }
  f.FirstFrameSeconds = Now() - start;
  for (const double end = Now() + playMs / 1000.0; Now() < end; Sleep(5))
    sampleMemory();
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(player.Handle(), &pmc, sizeof pmc)) {
    f.PeakPrivateBytes = pmc.PeakPagefileUsage;
    f.PeakWorkingSet = pmc.PeakWorkingSetSize;
  }
  Close(player);
  return f;
}

struct TRateFigures {
  double MeanFps = 0, MinFps = 0, MaxFps = 0, CpuShare = 0, LongestGap = 0;
  int Misreads = 0;
  size_t PeakPrivateBytes = 0;
};

// Samples the frame counter every 20 ms for `seconds`, after two seconds of warm-up.
TRateFigures RunBusyMovie(const fs::path& exe, int seconds) {
  TRateFigures f;
  TPlayerProcess player(exe);
  HWND component = nullptr;
  const double started = Now();
  while (!(component = ComponentOf(player))) {
    if (Now() - started > 60) {
      std::fprintf(stderr, "the busy movie's window did not appear\n");
      std::exit(1);
    }
    Sleep(50);
  }
  Sleep(2000);
  TScreenStrip strip(kCounterX + kCounterBits * kCounterStep, kCounterY + kCounterSize);
  auto read = [&]() -> int {
    strip.Grab(ClientOrigin(component));
    int frame = 0;
    for (int b = 0; b < kCounterBits; ++b) {
      const uint32_t c = strip.At(kCounterX + b * kCounterStep + kCounterSize / 2, kCounterY + kCounterSize / 2);
      const uint32_t level = ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3;
      if (level > 40 && level < 215)
        return -1;  // neither square: not the counter (covered, or caught mid-paint)
      frame |= (level >= 215 ? 1 : 0) << b;
    }
    return frame < kLoopFrames ? frame : -1;
  };
  int previous = -1;
  while (previous < 0 && Now() - started < 60)
    previous = read();
  long long frames = 0;
  const double t0 = Now(), cpu0 = CpuSeconds(player.Handle(), exe);
  std::vector<std::pair<double, long long>> samples{{t0, 0}};
  while (Now() - t0 < seconds) {
    Sleep(20);
    // A grab can take a while under load: it is dated half way through.
    const double before = Now();
    const int frame = read();
    const double taken = (before + Now()) / 2;
    if (frame < 0) {
      ++f.Misreads;
      continue;
    }
    frames += (frame - previous + kLoopFrames) % kLoopFrames;
    previous = frame;
    f.LongestGap = std::max(f.LongestGap, taken - samples.back().first);
    samples.emplace_back(taken, frames);
  }
  const double t1 = samples.back().first, cpu1 = CpuSeconds(player.Handle(), exe);
  f.MeanFps = double(frames) / (t1 - t0);
  f.CpuShare = (cpu1 - cpu0) / (t1 - t0);
  // The frames shown in each whole second of the run, [t0 + k - 1, t0 + k): the count at
  // a moment is read between the samples either side of it, as nothing is known of the
  // frames inside one gap. Dividing by the span between two samples instead would read a
  // steady 30 fps as 28.8 whenever that span came out 1.04 s long, and a grab that came
  // late at a second's edge would move two frames from one second to the next.
  f.MinFps = 1e9, f.MaxFps = 0;
  size_t at = 0;
  double before = 0;
  for (int k = 1; t0 + k <= t1; ++k) {
    const double edge = t0 + k;
    while (at + 2 < samples.size() && samples[at + 1].first <= edge)
      ++at;
    const auto& [ta, ca] = samples[at];
    const auto& [tb, cb] = samples[at + 1];
    const double count = tb > ta ? ca + double(cb - ca) * std::clamp((edge - ta) / (tb - ta), 0.0, 1.0) : double(cb);
    const double fps = std::round(count - before);
    f.MinFps = std::min(f.MinFps, fps), f.MaxFps = std::max(f.MaxFps, fps);
    before = count;
  }
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(player.Handle(), &pmc, sizeof pmc))
    f.PeakPrivateBytes = pmc.PeakPagefileUsage;
  Close(player);
  return f;
}

// The plain window: the first frame's colour in one window, until it is closed.
constexpr wchar_t kPlainWindowClass[] = L"KavrinBenchPlainWindow";

LRESULT CALLBACK PlainWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    HBRUSH brush = CreateSolidBrush(RGB(kFirstFrameColour.r, kFirstFrameColour.g, kFirstFrameColour.b));
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(wnd, &ps);
    static bool painted = false;
    StartupMarkOnce(painted, "plain: painted");
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

int ShowPlainWindow() {
  StartupMark("plain: main");
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kPlainWindowClass;
  RegisterClassW(&wc);
  CreateWindowExW(WS_EX_TOPMOST, kPlainWindowClass, L"plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                  nullptr, nullptr, wc.hInstance, nullptr);
  StartupMark("plain: window created");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    DispatchMessageW(&msg);
  return 0;
}

struct TFindPlainWindow {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindPlainWindow(HWND wnd, LPARAM lp) {
  auto* f = reinterpret_cast<TFindPlainWindow*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == f->pid && WindowClass(wnd) == kPlainWindowClass && IsWindowVisible(wnd)) {
    f->found = wnd;
    return FALSE;
  }
  return TRUE;
}

// Start to the first capture that shows the plain window painted: what the system
// itself takes to start a windowed program, which no player can beat.
double PlainWindowSeconds(double* started = nullptr) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --window";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double start = Now();
  if (started)
    *started = start;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  TScreenStrip strip(1, 1);
  const uint32_t colour =
      uint32_t(kFirstFrameColour.r) << 16 | uint32_t(kFirstFrameColour.g) << 8 | kFirstFrameColour.b;
  double seconds = -1;
  while (Now() - start < 60) {
    TFindPlainWindow f{pi.dwProcessId, nullptr};
    EnumWindows(FindPlainWindow, reinterpret_cast<LPARAM>(&f));
    if (f.found) {
      RECT r{};
      GetClientRect(f.found, &r);
      POINT centre = ClientOrigin(f.found);
      centre.x += r.right / 2, centre.y += r.bottom / 2;
      strip.Grab(centre);
      if (strip.At(0, 0) == colour) {
        seconds = Now() - start;
        PostMessageW(f.found, WM_CLOSE, 0, 0);
        break;
      }
    }
    Sleep(1);
  }
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
    TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return seconds;
}

int ReadOnce(const wchar_t* file) {
  HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return 1;
  std::vector<char> buffer(1 << 20);
  DWORD got = 0;
  while (ReadFile(h, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got)
    ;
  CloseHandle(h);
  return 0;
}

double Mb(size_t bytes) { return double(bytes) / (1 << 20); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int sizeMb = 100, seconds = 60, runs = 3;
  bool keep = false, trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--read" && i + 1 < argc)
      return ReadOnce(argv[i + 1]);
    if (a == L"--window")
      return ShowPlainWindow();
    if (a == L"--size-mb" && i + 1 < argc)
      sizeMb = _wtoi(argv[++i]);
    else if (a == L"--seconds" && i + 1 < argc)
      seconds = _wtoi(argv[++i]);
    else if (a == L"--keep")
      keep = true;
    else if (a == L"--trace")
      trace = true;
    else if (a == L"--runs" && i + 1 < argc)
      runs = std::max(1, _wtoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: bench_player [--size-mb N] [--seconds S] [--runs R] [--keep] [--trace]\n");
      return 2;
    }
  }
  const fs::path folder = fs::temp_directory_path() / ("kavrin-bench-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);

  std::printf("writing and packaging a %d MB movie and a 2,000-shape movie...\n", sizeMb);
  std::fflush(stdout);
  const Bytes large = LargeMovie(640, 480, sizeMb);
  const fs::path largeExe = Package(folder, large, 640, 480, "large");
  const fs::path busyExe = Package(folder, BusyMovie(800, 600, 2000), 800, 600, "busy");

  // The first read brings the file into the cache; both sides then read from it.
  PlainReadSeconds(largeExe);
  std::vector<double> reads, firsts, windows;
  size_t peakPrivate = 0, peakWorkingSet = 0;
  THostMemory host;
  for (int r = 0; r < runs; ++r) {
    reads.push_back(PlainReadSeconds(largeExe));
    const TTraceScope windowTrace(folder / "window-trace.txt", trace);
    double windowStart = 0;
    windows.push_back(PlainWindowSeconds(&windowStart));
    const TTraceScope playerTrace(folder / "player-trace.txt", trace);
    const TStartFigures s = StartLargeMovie(largeExe, 3000);
    firsts.push_back(s.FirstFrameSeconds);
    peakPrivate = std::max(peakPrivate, s.PeakPrivateBytes);
    peakWorkingSet = std::max(peakWorkingSet, s.PeakWorkingSet);
    host.PeakResident = std::max(host.PeakResident, s.HostPeak.PeakResident);
    host.Anonymous = std::max(host.Anonymous, s.HostPeak.Anonymous);
    host.FileBacked = std::max(host.FileBacked, s.HostPeak.FileBacked);
    std::printf("run %d: plain read %.3f s, plain window %.3f s, first frame %.3f s\n", r + 1, reads.back(),
                windows.back(), firsts.back());
    if (trace) {
      std::printf("  plain window:\n");
      windowTrace.Print(windowStart, windowStart + windows.back());
      std::printf("  player:\n");
      playerTrace.Print(s.Started, s.Started + s.FirstFrameSeconds);
    }
    std::fflush(stdout);
  }
  const double read = Median(reads), first = Median(firsts), window = Median(windows);
  const double movieMb = Mb(large.size()), exeMb = Mb(size_t(fs::file_size(largeExe)));
  const double memoryLimit = 2 * movieMb + 32;

  std::printf("running the 2,000-shape movie for %d s...\n", seconds);
  std::fflush(stdout);
  const TRateFigures rate = RunBusyMovie(busyExe, seconds);

  std::printf("\n%-52s %12s %12s %s\n", "goal", "measured", "limit", "");
  std::printf("%-52s %10.3f s %10.3f s %s\n", "first painted frame of the large movie (median)", first, 1.3 * read,
              first <= 1.3 * read ? "met" : "NOT met");
  std::printf("%-52s %10.3f s\n", "  plain program reading the executable once", read);
  std::printf("%-52s %10.3f s\n", "  plain program showing one painted window", window);
  std::printf("%-52s %9.2f MB\n", "  movie / packaged executable", movieMb);
  std::printf("%-52s %9.2f MB\n", "", exeMb);
  // Kept means every whole second of the run, not only the mean, stays in the band.
  const bool kept = std::fabs(rate.MeanFps - 30) <= 1 && rate.MinFps >= 29 && rate.MaxFps <= 31;
  std::printf("%-52s %8.1f fps %8s fps %s\n", "2,000 shapes at 800x600, 30 fps: mean rate", rate.MeanFps, "30 +- 1",
              kept ? "met" : "NOT met");
  std::printf("%-52s %5.1f-%4.1f fps\n", "  slowest and fastest whole second", rate.MinFps, rate.MaxFps);
  std::printf("%-52s %10.1f %%\n", "  CPU share (100 % = one core)", 100 * rate.CpuShare);
  std::printf("%-52s %8.0f ms\n", "  longest gap between two readings", 1000 * rate.LongestGap);
  std::printf("%-52s %10d\n", "  unreadable samples (covered or mid-paint)", rate.Misreads);
  // Under Wine the host's count of the process's own pages is the figure; Windows'
  // peak private bytes elsewhere.
  const size_t peak = UnderWine() ? host.Anonymous : peakPrivate;
  std::printf("%-52s %9.1f MB %9.1f MB %s\n", "peak memory of its own playing the large movie", Mb(peak), memoryLimit,
              Mb(peak) <= memoryLimit ? "met" : "NOT met");
  std::printf("%-52s %9.1f MB\n", "  peak private bytes (Windows' count)", Mb(peakPrivate));
  std::printf("%-52s %9.1f MB\n", "  peak working set (Windows' count)", Mb(peakWorkingSet));
  if (UnderWine()) {
    std::printf("%-52s %9.1f MB\n", "  host: peak resident, all pages", Mb(host.PeakResident));
    std::printf("%-52s %9.1f MB\n", "  host: largest resident mapped files", Mb(host.FileBacked));
  }
  std::printf("%-52s %9.1f MB\n", "  peak private memory, 2,000-shape movie", Mb(rate.PeakPrivateBytes));

  if (keep) {
    std::printf("\nthe movies and packaged players are kept in %s\n", folder.string().c_str());
  } else {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  return 0;
}
