// Text between UTF-16 and the platform's multi-byte code pages (ANSI, UTF-8).
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

std::wstring MultiByteToWide(std::string_view text, UINT codePage);
std::string WideToMultiByte(std::wstring_view text, UINT codePage);
#endif
