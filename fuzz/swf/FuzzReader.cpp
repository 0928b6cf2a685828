// TSwfReader2 Open + ParseFile + ExtractStreamAudio over a memory stream. The first
// byte chooses whether the body is compressed here, so the fuzzer reaches the inflate
// paths without having to find valid zlib streams itself.
#include "base/MemoryStream.h"
#include "fuzz/swf/FuzzTargets.h"
#include "swf/SwfReader.h"
#include "swf/TmpsManager.h"

#include <filesystem>
#include <vector>
#include <zlib.h>

int FuzzSwfReader(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const bool compress = data[0] & 1;
  ++data, --size;
  std::vector<uint8_t> movie(data, data + size);
  if (compress && size > 8) {
    uLongf n = compressBound(size - 8);
    std::vector<uint8_t> z(n);
    if (compress2(z.data(), &n, data + 8, size - 8, 1) == Z_OK) {
      movie.assign(data, data + 8);
      movie[0] = 'C';
      movie.insert(movie.end(), z.begin(), z.begin() + n);
    }
  }
  TMemoryStream m;
  if (!movie.empty())
    m.WriteBuffer(movie.data(), static_cast<int64_t>(movie.size()));
  TmpsManagerUnitInit(false);
  {
    TSwfReader2 r;
    if (SUCCEEDED(r.Open(&m, true)) || r.FileProperties().IsValid) {
      std::filesystem::path file;
      int32_t offset;
      tWAVEFORMATEX wave{};
      r.ExtractStreamAudio(file, offset, wave);
      uint16_t id;
      bool big;
      r.Reset();
      for (int i = 0; i < 1000 && r.ReadTag(id, big) == S_OK; ++i)
        r.TagStream().GetU32();
    }
  }
  TmpsManagerUnitFinal(true);
  return 0;
}

#ifndef KAVRIN_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzSwfReader(data, size); }
#endif
