// Shared by the Win32 loader tests: fixtures as streams, and mutations of their headers.
#pragma once

#include "Fixtures.h"
#include "PEWriter.h"
#include "base/MemoryStream.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

inline std::unique_ptr<TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s->SetPosition(bytes.size() / 2);  // the loader reads from the start whatever the position
  return s;
}

inline std::unique_ptr<TMemoryStream> FixtureStream(const std::string& name) { return StreamOf(ReadLoaderFixture(name)); }

// True while the dependency fixture is loaded by the platform in this process.
inline bool DependencyLoaded() { return GetModuleHandleA("loader_fixture_dep.dll") != nullptr; }

