// A zlib stream (RFC 1950) of the given bytes, as kavrin-pack writes module blocks.
#pragma once

#include <zlib.h>

#include <string>

inline std::string Deflate(const std::string& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  out.resize(n);
  return out;
}
