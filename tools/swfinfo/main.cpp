// swfinfo FILE [--scan] [--extract-audio]: a movie's properties as key=value lines.
#include "swf/Debugger.h"
#include "swf/SwfReader.h"
#include "swf/TmpsManager.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
const char* Bool(bool v) { return v ? "true" : "false"; }

std::string Shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Utf8(const std::filesystem::path& p) {
  const auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

int Fail(const TSwfReader2& r, HRESULT hr) {
  if (!r.LastError().empty())
    std::printf("error=%s\n", r.LastError().c_str());
  else
    std::printf("error=0x%08X\n", static_cast<unsigned>(hr));
  return 1;
}

int Run(const std::filesystem::path& file, bool scan, bool extract) {
  TSwfReader2 r;
  HRESULT hr = r.Open(file, false);
  if (FAILED(hr))
    return Fail(r, hr);
  const auto& p = r.FileProperties();
  std::printf("Compressed=%s\nVersion=%d\nFrameWidth=%d\nFrameHeight=%d\nFPS=%s\nFrames=%d\nSize=%lld\n"
              "IsPlayer=%s\nIsValid=%s\n",
              Bool(p.Compressed), p.Version, p.FrameWidth, p.FrameHeight, Shortest(p.FPS).c_str(), p.Frames,
              static_cast<long long>(p.Size), Bool(p.IsPlayer), Bool(p.IsValid));
  if (scan || extract) {
    hr = r.ParseFile();
    if (FAILED(hr))
      return Fail(r, hr);
    const auto& a = r.AudioProperties();
    std::printf("IsParsed=%s\nSwfBGColor=0x%06X\nAudioValid=%s\nAudioCodec=0x%X\nAudioCodecName=%s\n"
                "AudioSampleRate=%d\nAudioChannels=%d\n",
                Bool(p.IsParsed), static_cast<unsigned>(p.SwfBGColor), Bool(a.IsValid), static_cast<unsigned>(a.Codec),
                a.CodecAsString(true).c_str(), a.SampleRate, a.Channels);
  }
  if (extract) {
    std::filesystem::path out;
    int32_t offset = 0;
    tWAVEFORMATEX wave{};
    hr = r.ExtractStreamAudio(out, offset, wave);
    if (FAILED(hr))
      return Fail(r, hr);
    std::error_code ec;
    const auto size = std::filesystem::file_size(out, ec);
    std::printf("AudioOffset=%d\nwFormatTag=%u\nnChannels=%u\nnSamplesPerSec=%u\nnAvgBytesPerSec=%u\nnBlockAlign=%u\n"
                "AudioFile=%s\nAudioFileSize=%llu\n",
                offset, wave.wFormatTag, wave.nChannels, wave.nSamplesPerSec, wave.nAvgBytesPerSec, wave.nBlockAlign,
                Utf8(out).c_str(), static_cast<unsigned long long>(ec ? 0 : size));
  }
  return 0;
}

template <class C>
int Main(const std::vector<std::basic_string<C>>& args) {
  std::filesystem::path file;
  bool scan = false, extract = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::filesystem::path a(args[i]);
    if (a == "--scan")
      scan = true;
    else if (a == "--extract-audio")
      extract = true;
    else if (file.empty())
      file = a;
    else
      file.clear(), i = args.size();
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: swfinfo FILE [--scan] [--extract-audio]\n");
    return 2;
  }
  DebuggerUnitInit();
  // A tool, not the player: it keeps the file it extracts and leaves other
  // programs' temporary files alone.
  TmpsManagerUnitInit(false);
  int rc = 1;
  try {
    rc = Run(file, scan, extract);
  } catch (const std::exception& e) {
    std::printf("error=%s\n", e.what());
  }
  TmpsManagerUnitFinal(false);
  DebuggerUnitFinal();
  return rc;
}
}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Main(std::vector<std::wstring>(argv, argv + argc)); }
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv, argv + argc)); }
#endif
