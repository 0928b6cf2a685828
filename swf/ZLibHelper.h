// The zlib inflate state of a compressed movie body.
#pragma once

#include "swf/HResult.h"

#include <cstdint>
#include <vector>
#include <zlib.h>

class ZDecompressHelper {
public:
  ZDecompressHelper();
  ~ZDecompressHelper() { FineDecompression(); }
  ZDecompressHelper(const ZDecompressHelper&) = delete;
  ZDecompressHelper& operator=(const ZDecompressHelper&) = delete;

  HRESULT InitDecompression();
  void FineDecompression();
  bool Inited() const { return FInited; }

  // Inflates all of the input, continuing the stream where the last call stopped, into
  // outBuffer (1 MiB to start, doubled whenever it fills); outBuffer.size() is the
  // number of bytes produced. Raises std::runtime_error("error") on a zlib error.
  HRESULT DecompressData(const void* inBuffer, int32_t inSize, std::vector<uint8_t>& outBuffer);

  // One bounded step for chunked readers: inflates from in/inLeft into out (capacity
  // outCap) and advances in/inLeft. Answers zlib's result code; produced is set.
  int Inflate(const uint8_t*& in, uint32_t& inLeft, uint8_t* out, uint32_t outCap, uint32_t& produced);

private:
  z_stream zstream{};
  bool FInited = false;
};
