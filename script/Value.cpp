#include "script/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace script {

std::string NumberToString(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return "0";
  // Integers below 1e15 print as they are; the common case in scripts.
  if (std::fabs(d) < 1e15 && d == std::trunc(d)) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
    return buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", d);  // d.dddddddddddddde[+-]XX: 15 digits
  const char* p = buf;
  bool negative = false;
  if (*p == '-') { negative = true; ++p; }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) { out += '.'; out.append(digits, 1, std::string::npos); }
    out += 'e';
    out += exponent >= 0 ? '+' : '-';
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += '.';
      out.append(digits, intDigits, std::string::npos);
    }
  }
  return out;
}

std::string NumberToRadixString(double d, int radix) {
  if (radix == 10 || radix < 2 || radix > 36) return NumberToString(d);
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  d = ToInt32(d);  // the player converts through a 32-bit integer: 0xFF0000FF gives "-ffff01"
  bool negative = d < 0;
  double v = std::fabs(d);
  double ip = std::floor(v);
  std::string intPart;
  if (ip == 0) intPart = "0";
  while (ip >= 1 && intPart.size() < 1100) {
    double q = std::floor(ip / radix);
    int digit = static_cast<int>(ip - q * radix);
    if (digit < 0 || digit >= radix) digit = 0;
    intPart.insert(intPart.begin(), kDigits[digit]);
    ip = q;
  }
  return (negative ? "-" : "") + intPart;
}

static bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The longest decimal number at the start of a (sign, digits, fraction, exponent);
// `end` gets where it stops, 0 digits leave it at `from`.
static double LeadingDecimal(const std::string& a, size_t from, size_t& end) {
  size_t i = from, n = a.size();
  if (i < n && (a[i] == '+' || a[i] == '-')) ++i;
  bool any = false;
  while (i < n && a[i] >= '0' && a[i] <= '9') { ++i; any = true; }
  if (i < n && a[i] == '.') {
    ++i;
    while (i < n && a[i] >= '0' && a[i] <= '9') { ++i; any = true; }
  }
  if (!any) {
    end = from;
    return 0;
  }
  if (i < n && (a[i] == 'e' || a[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (a[j] == '+' || a[j] == '-')) ++j;
    if (j < n && a[j] >= '0' && a[j] <= '9') {
      while (j < n && a[j] >= '0' && a[j] <= '9') ++j;
      i = j;
    }
  }
  end = i;
  return std::strtod(a.substr(from, i - from).c_str(), nullptr);
}

static int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

double StringToNumber(std::u16string_view s, int version) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string a;
  a.reserve(s.size());
  for (char16_t c : s) a += c < 128 ? static_cast<char>(c) : '\x7f';
  const size_t n = a.size();
  size_t i = 0;
  while (i < n && IsSpace(static_cast<char16_t>(a[i]))) ++i;
  size_t end = i;
  if (version <= 4) {
    // The leading decimal number, whatever follows; nothing numeric is 0.
    return LeadingDecimal(a, i, end);
  }
  if (i == n) return nan;
  if (version >= 6) {
    // "0x" hex (a sign may stand before or after the prefix) and, only at the very
    // start, a leading-zero octal; both wrap to 32 bits as the player reads them.
    size_t j = i;
    bool negative = false;
    if (a[j] == '+' || a[j] == '-') negative = a[j++] == '-';
    if (j + 1 < n && a[j] == '0' && (a[j + 1] == 'x' || a[j + 1] == 'X')) {
      j += 2;
      if (j < n && (a[j] == '+' || a[j] == '-')) negative = (a[j++] == '-') != negative;
      if (j == n) return nan;
      uint32_t v = 0;  // modulo 2^32 as it goes: the low bits stay exact
      for (; j < n; ++j) {
        int digit = HexDigit(a[j]);
        if (digit < 0) return nan;
        v = v * 16 + static_cast<uint32_t>(digit);
      }
      double w = static_cast<double>(static_cast<int32_t>(v));
      return negative ? -w : w;
    }
    if (i == 0 && j + 1 < n && a[j] == '0') {
      bool octal = true;
      uint32_t v = 0;
      for (size_t k = j + 1; k < n && octal; ++k) {
        if (a[k] < '0' || a[k] > '7') octal = false;
        else v = v * 8 + static_cast<uint32_t>(a[k] - '0');
      }
      if (octal) {
        double w = static_cast<double>(static_cast<int32_t>(v));
        return negative ? -w : w;
      }
    }
  }
  double v = LeadingDecimal(a, i, end);
  // Anything after the number, trailing whitespace included, makes it no number.
  if (end == i || end != n) return nan;
  return v;
}

int32_t ToInt32(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= -2147483648.0 && d <= 2147483647.0) return static_cast<int32_t>(d);
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

double ToInteger(double d) {
  if (std::isnan(d)) return 0;
  return std::trunc(d);
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { out += static_cast<char16_t>(c); ++i; continue; }  // stray byte: keep as Latin-1
    if (i + len > s.size()) { out += static_cast<char16_t>(c); ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) { out += static_cast<char16_t>(c); ++i; continue; }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view s) {
  // Windows-1252 differs from Latin-1 in 0x80..0x9F.
  static const char16_t k1252[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
                                     0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
  std::u16string out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    out += c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : static_cast<char16_t>(c);
  }
  return out;
}

std::u16string AsciiToUtf16(std::string_view s) {
  std::u16string out(s.size(), u' ');
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  return out;
}

char16_t FoldChar(char16_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace script
