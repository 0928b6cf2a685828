#include "swf/ZLibHelper.h"

#include <stdexcept>

ZDecompressHelper::ZDecompressHelper() = default;

HRESULT ZDecompressHelper::InitDecompression() {
  FineDecompression();
  zstream = z_stream{};
  // zlib checks only the major version of the one asked for.
  FInited = inflateInit_(&zstream, "1.2.5", static_cast<int>(sizeof(z_stream))) == Z_OK;
  return FInited ? S_OK : E_UNEXPECTED;
}

void ZDecompressHelper::FineDecompression() {
  if (FInited) {
    inflateEnd(&zstream);
    FInited = false;
  }
}

HRESULT ZDecompressHelper::DecompressData(const void* inBuffer, int32_t inSize, std::vector<uint8_t>& outBuffer) {
  constexpr size_t kStart = 0x100000;
  outBuffer.assign(kStart, 0);
  size_t produced = 0;
  const auto* in = static_cast<const uint8_t*>(inBuffer);
  uint32_t inLeft = inSize > 0 ? static_cast<uint32_t>(inSize) : 0;
  try {
    while (inLeft > 0) {
      uint32_t got = 0;
      const int r = Inflate(in, inLeft, outBuffer.data() + produced, static_cast<uint32_t>(outBuffer.size() - produced), got);
      produced += got;
      if (r != Z_OK && r != Z_STREAM_END)
        throw std::runtime_error("error");
      if (r == Z_STREAM_END)
        break;
      if (produced >= outBuffer.size())
        outBuffer.resize(produced * 2);
    }
  } catch (...) {
    outBuffer.clear();
    outBuffer.shrink_to_fit();
    throw;
  }
  outBuffer.resize(produced);
  return S_OK;
}

int ZDecompressHelper::Inflate(const uint8_t*& in, uint32_t& inLeft, uint8_t* out, uint32_t outCap, uint32_t& produced) {
  produced = 0;
  if (!FInited)
    return Z_STREAM_ERROR;
  zstream.next_in = const_cast<Bytef*>(in);
  zstream.avail_in = inLeft;
  zstream.next_out = out;
  zstream.avail_out = outCap;
  const int r = inflate(&zstream, Z_NO_FLUSH);
  produced = outCap - zstream.avail_out;
  in += inLeft - zstream.avail_in;
  inLeft = zstream.avail_in;
  return r;
}
