// The fixture DLLs built beside the tests (see CMakeLists.txt), as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

inline std::filesystem::path LoaderFixtureDir() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(buffer).parent_path();
#else
  return KAVRIN_LOADER_FIXTURE_DIR;
#endif
}

inline std::filesystem::path LoaderFixturePath(const std::string& name) { return LoaderFixtureDir() / (name + ".dll"); }

inline std::vector<uint8_t> ReadLoaderFixture(const std::string& name) {
  std::ifstream in(LoaderFixturePath(name), std::ios::binary);
  if (!in)
    throw std::runtime_error("fixture " + name + " not built");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
