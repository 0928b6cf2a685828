// The loader maps, relocates, links and runs a MinGW-built DLL, and refuses bad images.
#include "loader/DLLLoader.h"

#include "LoaderTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <variant>

using namespace pewriter;

namespace {

// Records what the loader offers the hook; optionally answers one import itself.
class TRecordingLoader : public TDLLLoader {
public:
  struct TCall {
    std::string dll;
    std::variant<std::string, uint16_t> proc;
  };
  std::vector<TCall> calls;
  std::string replaceName;
  FARPROC replacement = nullptr;

protected:
  FARPROC OnGetImportedProcAddress(const char* dll, const char* proc) override {
    if (IS_INTRESOURCE(proc)) {
      calls.push_back({dll, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(proc))});
      return nullptr;
    }
    calls.push_back({dll, std::string(proc)});
    return proc == replaceName ? replacement : nullptr;
  }
};

int ReplacedDepAnswer() { return 9; }

using TIntFunction = int (*)();

}  // namespace

TEST(DLLLoader, MapsRelocatesLinksAndRunsTheFixture) {
  ASSERT_FALSE(DependencyLoaded());
  auto stream = FixtureStream("loader_fixture_main");
  TRecordingLoader loader;
  loader.Create(*stream);
  ASSERT_NE(loader.hModule, 0u);
  stream.reset();  // the module does not need its stream any more
  EXPECT_NE(loader.hModule, 0x67f40000u) << "the image must have moved for the fix-ups to show";

  // Relocated: code and data hold addresses inside the new block.
  auto attachCount = reinterpret_cast<int*>(loader.GetProcAddress("AttachCount"));
  ASSERT_NE(attachCount, nullptr);
  auto addressOf = reinterpret_cast<int* (*)()>(loader.GetProcAddress("FixtureAddressOfAttachCount"));
  ASSERT_NE(addressOf, nullptr);
  EXPECT_EQ(addressOf(), attachCount);
  EXPECT_EQ(reinterpret_cast<TIntFunction>(loader.GetProcAddress("FixtureCallThroughPointer"))(), 42);

  // Linked: by name and by ordinal from the dependency, which the platform loaded.
  EXPECT_EQ(reinterpret_cast<TIntFunction>(loader.GetProcAddress("FixtureCallDependency"))(), 7042);
  EXPECT_TRUE(DependencyLoaded());

  // Initialised once: the TLS callback, then the entry point, both for attach.
  EXPECT_EQ(*attachCount, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(loader.GetProcAddress("EventLog")), "t1d1");

  // Exports by exact name only.
  EXPECT_NE(loader.GetProcAddress("FixturePureAnswer"), nullptr);
  EXPECT_EQ(loader.GetProcAddress("fixturepureanswer"), nullptr);
  EXPECT_EQ(loader.GetProcAddress("NoSuchExport"), nullptr);
  EXPECT_EQ(loader.GetProcAddress(MAKEINTRESOURCEA(1)), nullptr) << "no lookups by ordinal";

  // Every import was offered to the hook, ordinals as numbers.
  bool sawName = false, sawOrdinal = false;
  for (const auto& call : loader.calls) {
    if (call.dll != "loader_fixture_dep.dll")
      continue;
    if (auto* name = std::get_if<std::string>(&call.proc))
      sawName |= *name == "DepAnswer";
    else
      sawOrdinal |= std::get<uint16_t>(call.proc) == 7;
  }
  EXPECT_TRUE(sawName);
  EXPECT_TRUE(sawOrdinal);

  // Unloaded once: detach calls logged to our memory, the dependency released.
  char detachLog[16] = {};
  *reinterpret_cast<char**>(loader.GetProcAddress("DetachLog")) = detachLog;
  loader.Destroy();
  EXPECT_EQ(loader.hModule, 0u);
  EXPECT_STREQ(detachLog, "t0d0");
  EXPECT_FALSE(DependencyLoaded());
  EXPECT_EQ(loader.GetProcAddress("FixturePureAnswer"), nullptr);
  loader.Destroy();  // a second time: nothing
  EXPECT_STREQ(detachLog, "t0d0");
}

TEST(DLLLoader, TheHookAnswerReplacesThePlatformsFunction) {
  auto stream = FixtureStream("loader_fixture_main");
  TRecordingLoader loader;
  loader.replaceName = "DepAnswer";
  loader.replacement = reinterpret_cast<FARPROC>(&ReplacedDepAnswer);
  loader.Create(*stream);
  EXPECT_EQ(reinterpret_cast<TIntFunction>(loader.GetProcAddress("FixtureCallDependency"))(), 9042);
}

TEST(DLLLoader, ImageWithoutRelocationsOrEntryPointIsLaidOutAndNeverCalled) {
  // Position-independent code only runs here: no fix-ups, no entry point, no TLS.
  auto file = ReadLoaderFixture("loader_fixture_main");
  Put32(file, DirectoryOffset(file, ImageDirectoryBaseReloc) + 4, 0);
  Put32(file, DirectoryOffset(file, ImageDirectoryTls), 0);
  Put32(file, OptionalOffset(file) + 16, 0);
  TDLLLoader loader;
  auto stream = StreamOf(file);
  loader.Create(*stream);
  ASSERT_NE(loader.hModule, 0u);
  EXPECT_EQ(reinterpret_cast<TIntFunction>(loader.GetProcAddress("FixturePureAnswer"))(), 42);
  EXPECT_EQ(*reinterpret_cast<int*>(loader.GetProcAddress("AttachCount")), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(loader.GetProcAddress("EventLog")), "");
  loader.Destroy();
}

TEST(DLLLoader, DestroyOfANeverLoadedLoaderDoesNothing) {
  TDLLLoader loader;
  loader.Destroy();
  EXPECT_EQ(loader.hModule, 0u);
  EXPECT_EQ(loader.GetProcAddress("DllGetClassObject"), nullptr);
}

TEST(DLLLoader, AModuleThatRefusesToAttachIsUnloadedAgain) {
  SetEnvironmentVariableA("KAVRIN_FIXTURE_REFUSE_ATTACH", "1");
  auto stream = FixtureStream("loader_fixture_main");
  TDLLLoader loader;
  EXPECT_THROW(loader.Create(*stream), EBadImage);
  SetEnvironmentVariableA("KAVRIN_FIXTURE_REFUSE_ATTACH", nullptr);
  EXPECT_EQ(loader.hModule, 0u);
  EXPECT_FALSE(DependencyLoaded());
}

TEST(DLLLoader, MalformedImagesFailBeforeAnythingIsLoadedOrRun) {
  struct Case {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
  } cases[] = {
      {"not a module", [](auto& f) { f.assign(4000, 'x'); }},
      {"truncated headers", [](auto& f) { f.resize(0x100); }},
      {"e_lfanew out of range", [](auto& f) { Put32(f, 0x3C, 0x7FFFFFF0); }},
      {"section past the file",
       [](auto& f) { Put32(f, SectionHeaderOffset(f, 0) + 20, static_cast<uint32_t>(f.size()) - 16); }},
      {"relocation block overrunning",
       [](auto& f) {
         const uint32_t rva = Get32(f, DirectoryOffset(f, ImageDirectoryBaseReloc));
         Put32(f, FileOffsetOfRva(f, rva) + 4, 0x00100000);
       }},
      {"import name outside the image",
       [](auto& f) {
         const uint32_t rva = Get32(f, DirectoryOffset(f, ImageDirectoryImport));
         const uint32_t lookup = Get32(f, FileOffsetOfRva(f, rva));
         Put32(f, FileOffsetOfRva(f, lookup), 0x7FFFFFF0);
       }},
  };
  for (const Case& c : cases) {
    auto file = ReadLoaderFixture("loader_fixture_main");
    c.apply(file);
    auto stream = StreamOf(file);
    TRecordingLoader loader;
    EXPECT_THROW(loader.Create(*stream), EBadImage) << c.name;
    EXPECT_EQ(loader.hModule, 0u) << c.name;
    EXPECT_TRUE(loader.calls.empty()) << c.name << ": nothing may be linked";
    EXPECT_FALSE(DependencyLoaded()) << c.name;
  }
}

TEST(DLLLoader, AnEmptyStreamIsRefused) {
  TMemoryStream empty;
  TDLLLoader loader;
  EXPECT_THROW(loader.Create(empty), EBadImage);
  EXPECT_EQ(loader.hModule, 0u);
}
