#include "content/ContentURL.h"

#include <algorithm>
#include <limits>

std::wstring FormatContentURL(int32_t id) {
  std::wstring url = L"Z:\\FromMemory\\";
  url += kContentURLMarker;
  url += L'\\';
  url += std::to_wstring(id);
  url += L'\\';
  url += kContentMovieName;
  return url;
}

// Optional sign and decimal digits only, within 32 bits.
static bool ParseDecimalId(std::wstring_view text, int32_t& id) {
  if (text.empty())
    return false;
  bool negative = false;
  if (text.front() == L'-' || text.front() == L'+') {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10)
    return false;
  int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9')
      return false;
    value = value * 10 + (c - L'0');
  }
  if (negative)
    value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return false;
  id = static_cast<int32_t>(value);
  return true;
}

bool ParseContentURL(std::wstring_view url, int32_t& id, std::wstring& path) {
  std::wstring text(url);
  std::replace(text.begin(), text.end(), L'\\', L'/');
  const size_t marker = text.find(kContentURLMarker);
  if (marker == std::wstring::npos)
    return false;
  // Skip the marker and the separator after it, whatever that is.
  const size_t restStart = marker + kContentURLMarker.size() + 1;
  if (restStart >= text.size())
    return false;
  const size_t slash = text.find(L'/', restStart);
  if (slash == std::wstring::npos)
    return false;
  int32_t parsedId = 0;
  if (!ParseDecimalId(std::wstring_view(text).substr(restStart, slash - restStart), parsedId))
    return false;
  id = parsedId;
  path = text.substr(slash + 1);
  return true;
}

bool SameContentURL(std::wstring_view a, std::wstring_view b) {
  int32_t idA = 0, idB = 0;
  std::wstring pathA, pathB;
  const bool contentA = ParseContentURL(a, idA, pathA);
  const bool contentB = ParseContentURL(b, idB, pathB);
  if (contentA && contentB)
    return idA == idB && pathA == pathB;
  if (!contentA && !contentB)
    return a == b;
  return false;
}
