#include "tests/movieplayer/AudioTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "movieplayer/AudioOutput.h"

Samples Pattern(size_t frames, int seed) {
  Samples s(frames * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(1000 * seed + 1 + static_cast<int>(i % 97));
  return s;
}

std::filesystem::path SinkFile() {
  const char* sink = std::getenv("KAVRIN_AUDIO_SINK");
  return sink ? std::filesystem::path(sink) : std::filesystem::path();
}

namespace {
Samples ReadSink() {
  // The device's thread may still be writing its last period when the buffers report
  // done (later still on a loaded machine): read once the file stops growing.
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(SinkFile(), ec);
  for (int stable = 0, waited = 0; stable < 4 && waited < 3000; waited += 50) {
    Sleep(50);
    const uintmax_t now = std::filesystem::file_size(SinkFile(), ec);
    stable = now == size ? stable + 1 : 0;
    size = now;
  }
  std::ifstream in(SinkFile(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Samples s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}
}  // namespace

TPlayback PlayThroughDevice(std::vector<Samples> buffers, std::function<void(size_t)> beforeWrite) {
  TPlayback out;
  std::thread worker([&] {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return;
    // Paused until every buffer is queued, so the device plays them back to back.
    waveOutPause(device);
    std::vector<WAVEHDR> headers(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
      headers[i].lpData = reinterpret_cast<LPSTR>(buffers[i].data());
      headers[i].dwBufferLength = static_cast<DWORD>(buffers[i].size() * 2);
      waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
      if (beforeWrite) beforeWrite(i);
      out.Results.push_back(waveOutWrite(device, &headers[i], sizeof(WAVEHDR)));
    }
    waveOutRestart(device);
    const DWORD end = GetTickCount() + 10000;
    auto done = [&] {
      for (auto& h : headers)
        if (!(h.dwFlags & WHDR_DONE)) return false;
      return true;
    };
    while (!done() && static_cast<int>(end - GetTickCount()) > 0) Sleep(5);
    out.AllDone = done();
    for (auto& h : headers) waveOutUnprepareHeader(device, &h, sizeof(WAVEHDR));
    waveOutClose(device);
  });
  worker.join();
  out.Sink = ReadSink();
  return out;
}

std::vector<uint8_t> WaveOutWriteBytes() {
  const auto* p = static_cast<const uint8_t*>(FindWaveOutWrite());
  return p ? std::vector<uint8_t>(p, p + 6) : std::vector<uint8_t>();
}
