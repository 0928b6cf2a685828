#include "tools/swfrender/PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

using TFile = std::unique_ptr<FILE, int (*)(FILE*)>;

void PutBigEndian(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// One chunk: length, type, data, and the CRC over type and data.
bool WriteChunk(FILE* file, const char (&type)[5], const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBigEndian(head, uint32_t(size));
  std::copy(type, type + 4, head + 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size)
    crc = crc32(crc, data, uInt(size));
  uint8_t tail[4];
  PutBigEndian(tail, uint32_t(crc));
  return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

struct TDeflate {
  z_stream z{};
  bool started = false;
  ~TDeflate() {
    if (started)
      deflateEnd(&z);
  }
};

}  // namespace

// Row by row: a picture is held once, as the framebuffer, never copied whole. Each row
// goes through deflate with no filter; every full output buffer becomes one IDAT chunk.
bool WritePng(const raster::TBitmap& image, const std::filesystem::path& path, std::string* error) {
  TFile file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    *error = "cannot create " + path.string();
    return false;
  }
  const auto fail = [&] {
    *error = "cannot write " + path.string();
    return false;
  };
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13] = {};
  PutBigEndian(header, uint32_t(image.Width()));
  PutBigEndian(header + 4, uint32_t(image.Height()));
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  if (std::fwrite(kSignature, 1, 8, file.get()) != 8 || !WriteChunk(file.get(), "IHDR", header, sizeof header))
    return fail();

  TDeflate stream;
  if (deflateInit(&stream.z, Z_DEFAULT_COMPRESSION) != Z_OK)
    return fail();
  stream.started = true;
  std::vector<uint8_t> row(1 + size_t(image.Width()) * 4);
  std::vector<uint8_t> out(64 * 1024);
  const auto pump = [&](int flush) {
    do {
      stream.z.next_out = out.data();
      stream.z.avail_out = uInt(out.size());
      const int status = ::deflate(&stream.z, flush);
      if (status == Z_STREAM_ERROR)
        return false;
      const size_t made = out.size() - stream.z.avail_out;
      if (made && !WriteChunk(file.get(), "IDAT", out.data(), made))
        return false;
    } while (stream.z.avail_out == 0);
    return true;
  };
  for (int y = 0; y < image.Height(); ++y) {
    row[0] = 0;  // filter type: none
    for (int x = 0; x < image.Width(); ++x) {
      const raster::TRGBA c = raster::Unpremultiply(image.Row(y)[x]);
      uint8_t* p = row.data() + 1 + size_t(x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    stream.z.next_in = row.data();
    stream.z.avail_in = uInt(row.size());
    if (!pump(Z_NO_FLUSH))
      return fail();
  }
  if (!pump(Z_FINISH) || !WriteChunk(file.get(), "IEND", nullptr, 0) || std::fflush(file.get()) != 0)
    return fail();
  return true;
}
