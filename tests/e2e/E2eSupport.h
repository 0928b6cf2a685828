// What the end-to-end tests need beside the player process: running the command-line
// tools as child processes, pictures from a window's pixels and from PNG files, and
// the wave output's sink file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The build passes Linux paths; Wine sees the root file system as drive Z:.
std::filesystem::path FromBuildPath(const std::string& path);

// Runs a program with these arguments in `folder` to its end; its exit code, or
// STILL_ACTIVE when it was still running after timeoutMs (it is then ended).
DWORD RunProgram(const std::filesystem::path& exe, const std::vector<std::wstring>& args,
                 const std::filesystem::path& folder, DWORD timeoutMs = 60000);

// Asks again every 20 ms until the condition holds (another process answers on its own
// schedule); false when it still does not after timeoutMs.
bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

// The host registers the component's window class under the name the component's own
// windows have always had.
inline constexpr wchar_t kComponentClass[] = L"MacromediaFlashPlayerActiveX";
// The component's window below a player's form once it is shown with a size; null when
// none is within 5 s.
HWND ComponentWindow(HWND form);

// 0x00RRGGBB pixels, top-down.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// The client area of a window of another process as the screen shows it (a capture
// that the other process's GDI cannot be asked for under Wine); empty while another
// window covers part of it.
TPicture CaptureWindow(HWND wnd);
TPicture ReadPng(const std::filesystem::path& file);

// Peak signal-to-noise ratio over the three channels, in dB (infinite when equal).
double Psnr(const TPicture& a, const TPicture& b);
// The share of pixels whose every channel differs by at most `tolerance`.
double ShareWithin(const TPicture& a, const TPicture& b, int tolerance);
size_t DistinctColours(const TPicture& p);
// The bounding box of the pixels that differ, empty when none do.
RECT DifferingArea(const TPicture& a, const TPicture& b);

// The raw sink the test environment points the default ALSA device at, as 16-bit
// samples; empty when the environment sets none.
std::filesystem::path SinkFile();
std::vector<int16_t> ReadSink();

// Every file below a folder, as paths relative to it.
std::set<std::filesystem::path> FilesBelow(const std::filesystem::path& folder);
