// Full scans of a generated movie, plain and compressed, beside raw zlib inflate of the
// same compressed body; and Open of a 1 GB movie. The movie size comes from
// KAVRIN_BENCH_MB (default 256). Movies are written to the temporary directory in
// pieces, so neither the generator nor the reader holds a whole movie in memory.
#include "base/HandleStream.h"
#include "swf/RectItem.h"
#include "swf/SwfReader.h"
#include "swf/TagIds.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {
struct Movies {
  std::filesystem::path plain, compressed, huge;
  int64_t bodyBytes = 0;  // inflated body, header fields and tags
  int64_t compressedBytes = 0;
};

void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, uint16_t(x)), Put16(v, uint16_t(x >> 16)); }

// Tag bytes: a short or long header and a body that compresses about 3:1.
void AppendTag(std::vector<uint8_t>& out, uint16_t id, uint32_t size, uint32_t& seed) {
  if (size < 63) {
    Put16(out, uint16_t(id << 6 | size));
  } else {
    Put16(out, uint16_t(id << 6 | 63));
    Put32(out, size);
  }
  for (uint32_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out.push_back((i & 3) == 0 ? uint8_t(seed >> 24) : uint8_t(i & 0x0F));
  }
}

std::vector<uint8_t> HeaderFields() {
  tRectItem r(nullptr, 255);
  r.SetXMax(11000);
  r.SetYMax(8000);
  tSWFStream s;
  r.WriteSWF(s);
  s.WriteFloat88(24);
  s.WriteU16(1000);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize());
}

Movies& Generate() {
  static Movies m;
  if (!m.plain.empty())
    return m;
  const char* env = std::getenv("KAVRIN_BENCH_MB");
  const int64_t target = int64_t(env ? std::atoi(env) : 256) << 20;
  const auto dir = std::filesystem::temp_directory_path();
  m.plain = dir / "kavrin_bench_plain.swf";
  m.compressed = dir / "kavrin_bench_compressed.swf";
  m.huge = dir / "kavrin_bench_1gb.swf";
  TFileStream plain(m.plain, fmCreate), packed(m.compressed, fmCreate);
  const uint8_t placeholder[8] = {'F', 'W', 'S', 10, 0, 0, 0, 0};
  plain.WriteBuffer(placeholder, 8);
  packed.WriteBuffer(placeholder, 8);
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> zout(1 << 20);
  auto deflateChunk = [&](const std::vector<uint8_t>& in, int flush) {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = zout.data();
      z.avail_out = static_cast<uInt>(zout.size());
      deflate(&z, flush);
      packed.WriteBuffer(zout.data(), static_cast<int64_t>(zout.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  std::vector<uint8_t> piece = HeaderFields();
  uint32_t seed = 7;
  int64_t written = 0;
  int n = 0;
  while (written < target) {
    // Many small tags, a frame every 20, and now and then a sprite of 1 to 4 MB.
    if (++n % 20 == 0)
      AppendTag(piece, stagShowFrame, 0, seed);
    else if (n % 5000 == 0)
      AppendTag(piece, stagDefineSprite, (1u << 20) * (1 + n / 5000 % 4), seed);
    else
      AppendTag(piece, n % 3 ? stagPlaceObject2 : stagDefineShape, 16 + (seed >> 8) % 1500, seed);
    if (piece.size() >= (1u << 20) || written + int64_t(piece.size()) >= target) {
      if (written + int64_t(piece.size()) >= target)
        AppendTag(piece, stagEnd, 0, seed);
      plain.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
      deflateChunk(piece, Z_NO_FLUSH);
      written += static_cast<int64_t>(piece.size());
      piece.clear();
    }
  }
  deflateChunk(piece, Z_FINISH);
  deflateEnd(&z);
  m.bodyBytes = written;
  m.compressedBytes = packed.Size() - 8;
  uint8_t head[8] = {'F', 'W', 'S', 10};
  const uint32_t len = static_cast<uint32_t>(8 + written);
  std::memcpy(head + 4, &len, 4);
  plain.SetPosition(0);
  plain.WriteBuffer(head, 8);
  head[0] = 'C';
  packed.SetPosition(0);
  packed.WriteBuffer(head, 8);

  // 1 GB: a real header and first tags, then a hole up to the size.
  TFileStream huge(m.huge, fmCreate);
  std::vector<uint8_t> start = {'F', 'W', 'S', 10, 0, 0, 0, 0x40};
  auto fields = HeaderFields();
  start.insert(start.end(), fields.begin(), fields.end());
  AppendTag(start, stagSetBackgroundColor, 3, seed);
  huge.WriteBuffer(start.data(), static_cast<int64_t>(start.size()));
  huge.SetSize(int64_t(1) << 30);
  return m;
}

long MaxRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Scan(benchmark::State& state, bool compressed) {
  Movies& m = Generate();
  size_t peak = 0;
  for (auto _ : state) {
    TFileStream f(compressed ? m.compressed : m.plain, fmOpenRead | fmShareDenyNone);
    TSwfReader2 r;
    if (r.Open(&f, false) != S_OK || r.ParseFile() != S_OK)
      state.SkipWithError(("scan failed: " + r.LastError()).c_str());
    peak = r.PeakWorkBufferSize();
  }
  state.SetBytesProcessed(state.iterations() * m.bodyBytes);
  state.counters["movie_MB"] = double(m.bodyBytes) / (1 << 20);
  state.counters["work_buffer_KiB"] = double(peak) / 1024;
  state.counters["max_rss_MiB"] = double(MaxRssKiB()) / 1024;
}

void BM_ParseFileUncompressed(benchmark::State& state) { Scan(state, false); }
void BM_ParseFileCompressed(benchmark::State& state) { Scan(state, true); }

// Raw inflate of the same compressed body with the same input chunk, output discarded.
void BM_RawInflate(benchmark::State& state) {
  Movies& m = Generate();
  std::vector<uint8_t> in(TSwfReader2::kChunkSize), out(TSwfReader2::kInflateStep);
  for (auto _ : state) {
    TFileStream f(m.compressed, fmOpenRead | fmShareDenyNone);
    f.SetPosition(8);
    z_stream z{};
    inflateInit(&z);
    int r = Z_OK;
    int64_t total = 0;
    while (r != Z_STREAM_END) {
      const int64_t got = f.Read(in.data(), static_cast<int64_t>(in.size()));
      if (got <= 0)
        break;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
      while (z.avail_in > 0 && r != Z_STREAM_END) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        total += static_cast<int64_t>(out.size() - z.avail_out);
      }
    }
    inflateEnd(&z);
    if (total != m.bodyBytes)
      state.SkipWithError("inflate size mismatch");
  }
  state.SetBytesProcessed(state.iterations() * m.bodyBytes);
  state.counters["ratio"] = double(m.bodyBytes) / double(m.compressedBytes);
}

// Counts what is read through it.
class TCountingStream : public TStream {
public:
  explicit TCountingStream(TStream& s) : FInner(s) {}
  int64_t Read(void* b, int64_t n) override {
    const int64_t got = FInner.Read(b, n);
    BytesRead += got;
    return got;
  }
  int64_t Write(const void* b, int64_t n) override { return FInner.Write(b, n); }
  int64_t Seek(int64_t o, TSeekOrigin w) override { return FInner.Seek(o, w); }
  int64_t BytesRead = 0;

private:
  TStream& FInner;
};

void BM_Open1GB(benchmark::State& state) {
  Movies& m = Generate();
  TFileStream f(m.huge, fmOpenRead | fmShareDenyNone);
  int64_t read = 0;
  for (auto _ : state) {
    TCountingStream c(f);
    TSwfReader2 r;
    if (r.Open(&c, false) != S_OK)
      state.SkipWithError("open failed");
    read = c.BytesRead;
  }
  state.counters["bytes_read"] = double(read);  // 4 of the signature + at most 512 of the body
}

BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseFileCompressed)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseFileUncompressed)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Open1GB)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Movies& m = Generate();
  for (const auto& p : {m.plain, m.compressed, m.huge})
    std::filesystem::remove(p);
  return 0;
}
