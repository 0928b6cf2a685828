// Writes a framebuffer as a PNG file (straight RGBA): zlib natively, WIC on Windows.
#pragma once

#include "raster/Raster.h"

#include <filesystem>
#include <string>

// False with a reason in *error.
bool WritePng(const raster::TBitmap& image, const std::filesystem::path& path, std::string* error);
