#include "loader/PEImage.h"

uint32_t PackVersion(uint32_t productVersionMS, uint32_t productVersionLS) {
  const uint32_t major = productVersionMS >> 16, minor = productVersionMS & 0xFFFF;
  const uint32_t build = productVersionLS >> 16, revision = productVersionLS & 0xFFFF;
  return ((major * 256 + minor) * 256 + build) * 256 + revision;
}
