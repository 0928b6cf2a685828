// Resources of an image laid out in memory (ours or the platform's), which the platform
// cannot find in a module it did not load itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// Languages tried, in order, each cut to 16 bits: the thread locale, the system default,
// the user default, neutral (0), 1033.
std::vector<uint16_t> ResourceLanguageOrder();

// type is a number; name a number (a value not above 0xFFFF) or 8-bit text compared
// exactly with the stored name in the 8-bit code page. data points into the image.
bool FindImageResource(const void* image, uint16_t type, LPCSTR name, const void*& data, DWORD& size);
