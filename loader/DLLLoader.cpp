#include "loader/DLLLoader.h"

#include "base/MemoryStream.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using TEntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

struct TVirtualBlock {
  void* p = nullptr;
  TVirtualBlock(const TVirtualBlock&) = delete;
  TVirtualBlock& operator=(const TVirtualBlock&) = delete;
  explicit TVirtualBlock(size_t size) : p(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE)) {}
  ~TVirtualBlock() {
    if (p)
      VirtualFree(p, 0, MEM_RELEASE);
  }
  void* release() { return std::exchange(p, nullptr); }
};

// Dependencies loaded while linking; freed in load order unless handed over.
struct TModuleList {
  std::vector<HMODULE> modules;
  TModuleList() = default;
  TModuleList(const TModuleList&) = delete;
  TModuleList& operator=(const TModuleList&) = delete;
  ~TModuleList() {
    for (HMODULE h : modules)
      FreeLibrary(h);
  }
};

}  // namespace

TDLLLoader::~TDLLLoader() { Destroy(); }

FARPROC TDLLLoader::OnGetImportedProcAddress(const char*, const char*) { return nullptr; }

void TDLLLoader::Create(TStream& Stream) {
  Destroy();
  Stream.SetPosition(0);
  const int64_t size = Stream.Size();
  if (size < 0 || size > int64_t{MaxImageSize})
    throw EBadImage("invalid module image: file of " + std::to_string(size) + " bytes");
  // An image already in memory is laid out from where it is, without a copy first.
  std::vector<uint8_t> file;
  const uint8_t* bytes;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
    bytes = memory->Memory();
    Stream.SetPosition(size);
  } else {
    file.resize(static_cast<size_t>(size));
    Stream.ReadBuffer(file.data(), size);
    bytes = file.data();
  }

  TPreparedImage prepared = PrepareImage(bytes, static_cast<size_t>(size));
  file = {};

  TVirtualBlock block(prepared.Headers.SizeOfImage);
  if (!block.p)
    throw std::runtime_error("VirtualAlloc of " + std::to_string(prepared.Headers.SizeOfImage) +
                             " bytes for the module failed");
  auto* base = static_cast<uint8_t*>(block.p);
  std::memcpy(base, prepared.Image.data(), prepared.Image.size());
  prepared.Image = {};
  // Fix-ups are applied even when the module lands at its preferred base (delta 0).
  ApplyRelocations(base, prepared.Relocations, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) -
                                                   prepared.Headers.ImageBase);

  TModuleList loaded;
  for (const TImportModule& module : prepared.Imports) {
    HMODULE h = LoadLibraryA(module.DllName.c_str());
    if (h)
      loaded.modules.push_back(h);
    for (const TImportEntry& entry : module.Entries) {
      const char* name = entry.ByOrdinal ? reinterpret_cast<const char*>(uintptr_t{entry.Ordinal}) : entry.Name.c_str();
      FARPROC addr = OnGetImportedProcAddress(module.DllName.c_str(), name);
      // A dependency that did not load still gets asked, with the null handle: the
      // platform then answers null, and null is what the entry gets.
      if (!addr)
        addr = ::GetProcAddress(h, name);
      const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(addr));
      std::memcpy(base + entry.IatRva, &value, sizeof value);
    }
  }

  FHeaders = std::move(prepared.Headers);
  FTlsCallbacks = std::move(prepared.TlsCallbacks);
  hModule = reinterpret_cast<uintptr_t>(base);
  ListOfLoadedModules = std::move(loaded.modules);
  loaded.modules.clear();
  block.release();

  RunInitialisers(DLL_PROCESS_ATTACH);
  if (FHeaders.AddressOfEntryPoint != 0) {
    auto entry = reinterpret_cast<TEntryPoint>(base + FHeaders.AddressOfEntryPoint);
    if (!entry(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr)) {
      // As the platform does: a module that refuses to attach is detached and unloaded.
      Destroy();
      throw EBadImage("the module's entry point refused to load it");
    }
  }
}

void TDLLLoader::RunInitialisers(DWORD reason) {
  auto* base = reinterpret_cast<uint8_t*>(hModule);
  for (uint32_t rva : FTlsCallbacks)
    reinterpret_cast<PIMAGE_TLS_CALLBACK>(base + rva)(base, reason, nullptr);
}

FARPROC TDLLLoader::GetProcAddress(const char* lpProcName) const {
  if (hModule == 0 || !lpProcName || reinterpret_cast<uintptr_t>(lpProcName) <= 0xFFFF)
    return nullptr;
  const auto* base = reinterpret_cast<const uint8_t*>(hModule);
  const auto rva =
      FindExportRva(base, FHeaders.SizeOfImage, FHeaders.Directory[ImageDirectoryExport], lpProcName);
  return rva ? reinterpret_cast<FARPROC>(hModule + *rva) : nullptr;
}

void TDLLLoader::Destroy() {
  if (hModule == 0)
    return;
  auto* base = reinterpret_cast<uint8_t*>(hModule);
  RunInitialisers(DLL_PROCESS_DETACH);
  if (FHeaders.AddressOfEntryPoint != 0)
    reinterpret_cast<TEntryPoint>(base + FHeaders.AddressOfEntryPoint)(reinterpret_cast<HINSTANCE>(base),
                                                                        DLL_PROCESS_DETACH, nullptr);
  for (HMODULE h : ListOfLoadedModules)
    FreeLibrary(h);
  ListOfLoadedModules.clear();
  VirtualFree(base, 0, MEM_RELEASE);
  hModule = 0;
  FHeaders = {};
  FTlsCallbacks.clear();
}
