// Arithmetic and checks over the bytes of a PE32 image, shared by the in-memory loader,
// the resource lookup and the version reader. Nothing here runs code or calls the
// platform, so it builds and is tested (and fuzzed) on any host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A module image that cannot be used; the text says what is wrong with it.
class EBadImage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// ((major * 256 + minor) * 256 + build) * 256 + revision in 32-bit unsigned arithmetic:
// a part above 255 carries into the part above it.
uint32_t PackVersion(uint32_t productVersionMS, uint32_t productVersionLS);
