// kavrin-pack: project files to packaged players and back, and every refusal.
#include "base/HandleStream.h"
#include "packager/Packager.h"
#include "payload/PayloadReader.h"
#include "swf/TagIds.h"
#include "tests/loader/PEWriter.h"
#include "tests/swf/SwfWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An icon or cursor file: the directory and one image of 40 bytes.
std::string IconFile(uint16_t type) {
  std::string f = {0, 0, char(type), 0, 1, 0};
  std::string entry(16, '\0');
  entry[0] = entry[1] = 16;
  entry[8] = 40;   // bytes in the image
  entry[12] = 22;  // where they start
  return f + entry + std::string(40, 'i');
}

// SOI, a baseline frame header of 2 x 1 pixels and one component, EOI.
std::string JpegFile() { return std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x01\x00\x02\x01\x01\x11\x00\xFF\xD9", 17); }

// A PE32 DLL whose export table names DllGetClassObject (or another name).
std::string ModuleFile(const std::string& exportName = "DllGetClassObject", bool dll = true) {
  pewriter::TImageSpec spec;
  std::vector<uint8_t> d(0x200, 0);
  const uint32_t s = 0x1000;
  pewriter::Put32(d, 20, 1);            // NumberOfFunctions
  pewriter::Put32(d, 24, 1);            // NumberOfNames
  pewriter::Put32(d, 28, s + 0x40);     // AddressOfFunctions
  pewriter::Put32(d, 32, s + 0x44);     // AddressOfNames
  pewriter::Put32(d, 36, s + 0x48);     // AddressOfNameOrdinals
  pewriter::Put32(d, 0x40, s + 0x100);  // the function, past the directory
  pewriter::Put32(d, 0x44, s + 0x50);
  pewriter::PutText(d, 0x50, exportName);
  d[0x100] = 0xC3;
  d.resize(0x200);
  spec.Sections = {{s, 0x200, d}};
  spec.Directory[ImageDirectoryExport] = {s, 0x80};
  auto f = pewriter::Build(spec);
  if (!dll)
    f[pewriter::kNtOffset + 23] &= ~0x20;
  return std::string(f.begin(), f.end());
}

std::string MovieFile(bool compressed = false) {
  return Text(SwfWriter(0, 11000, 0, 8000, 24, 1).Tag(stagShowFrame, {}).Tag(stagEnd, {}).Build(compressed));
}

class Packager : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kavrin-pack-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    // A minimal PE executable: "MZ", e_lfanew at 0x3C, "PE\0\0" there.
    std::string pe(0x80, '\0');
    pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40;
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    Write("player.exe", pe);
    Write("movie.swf", MovieFile());
    Write("module.ocx", ModuleFile());
    Write("icon.ico", IconFile(1));
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Write(const std::string& name, const std::string& data) {
    std::ofstream(Dir / name, std::ios::binary) << data;
  }
  fs::path Project(const std::string& json) {
    Write("project.json", json);
    return Dir / "project.json";
  }
  std::string Inspect(const fs::path& exe) {
    std::ostringstream out;
    EXPECT_TRUE(InspectPackagedPlayer(exe, 1252, out));
    return out.str();
  }
  fs::path Dir;
};

TEST_F(Packager, BuildThenInspectShowsEveryBlockAndField) {
  const auto project = LoadPackProject(Project(R"({
    "TitleText": "Café Demo", "CompanyLine1": "Zelkor", "SingleInstance": true, "CommandMask": 4660,
    "Placement": 9, "PlacementLeft": -20, "WindowMode": 3, "AreaWidth": 640, "CaptionStyle": 2,
    "icon": "icon.ico", "flashModule": "module.ocx", "warning": "Needs Flash", "movie": "movie.swf",
    "movieSize": {"width": 550, "height": 400}})"),
                                       1252);
  const auto out = Dir / "out.exe";
  BuildPackagedPlayer(project, Dir / "player.exe", out, nullptr);
  const std::string text = Inspect(out);
  const char* expected[] = {
      "block type=0xFA123457 name=btMovie offset=",
      "block type=0xFA123447 name=btMovieSize",
      "block type=0xFA123444 name=btWarning",
      "block type=0xFA123443 name=btFlashModule",
      "block type=0xFA123441 name=btIcon",
      "block type=0xFA123440 name=btSettings offset=128 length=2056",
      "TitleText=Café Demo\n", "CompanyLine1=Zelkor\n", "CompanyLine2=\n", "SingleInstance=true\n",
      "StayOnTop=false\n", "CommandMask=4660\n", "Placement=9\n", "PlacementLeft=-20\n", "WindowMode=3\n",
      "AreaWidth=640\n", "CaptionStyle=2\n", "DragByClient=false\n",
  };
  size_t at = 0;
  for (const char* line : expected) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    at = found;
  }
  // The texts are stored in the code page: "é" is one byte, 0xE9.
  TFileStream in(out, fmOpenRead);
  TPlayerSettings settings{};
  ReadPayload(in, [&](uint32_t type, TMemoryStream& data) {
    if (type == btSettings)
      data.ReadBuffer(&settings, sizeof settings);
    return true;
  });
  EXPECT_EQ(settings.TitleText[0], 9);
  EXPECT_EQ(settings.TitleText[4], 0xE9);
  EXPECT_EQ(ReadMovieBlock(in)->Size(), int64_t(MovieFile().size()));
}

TEST_F(Packager, RefusalsNameTheKeyOrFileAndLeaveNothingBehind) {
  const std::string movie = R"("movie": "movie.swf", "movieSize": {"width": 1, "height": 1})";
  Write("notswf.swf", "GIF89a");
  Write("notpe.exe", "just text");
  Write("cursor.cur", IconFile(2));
  Write("emptyicon.ico", std::string("\0\0\1\0\0\0", 6));
  Write("soionly.jpg", "\xFF\xD8\xFF\xD9");
  Write("noexport.dll", ModuleFile("SomethingElse"));
  Write("notdll.exe", ModuleFile("DllGetClassObject", false));
  Write("three.swf", "FWS");
  Write("header.swf", std::string("FWS\x0A\x08\0\0\0", 8));
  const std::string whole = MovieFile(), z = MovieFile(true);
  Write("cut.swf", whole.substr(0, whole.size() - 2));
  Write("cutz.swf", z.substr(0, z.size() - 3));
  std::string corrupt = z;
  corrupt.back() ^= 0x55;  // the checksum
  Write("corruptz.swf", corrupt);
  Write("badzheader.swf", z.substr(0, 8) + "\xFF\xFF" + z.substr(10));
  Write("lzma.swf", std::string("ZWS\x0D\x40\0\0\0", 8) + std::string(40, '\0'));
  Write("empty.swf", Text(SwfWriter(0, 0, 0, 0, 24, 1).Tag(stagEnd, {}).Build(false)));
  fs::create_directories(Dir / "folder");
  const struct {
    const char* Json;
    const char* Message;
    const char* Player;
  } cases[] = {
      {R"({"Bogus": 1, )" "%M}", "\"Bogus\": unknown key", nullptr},
      {R"({"SingleInstance": 1, )" "%M}", "\"SingleInstance\": expected true or false", nullptr},
      {R"({"TitleText": 5, )" "%M}", "\"TitleText\": expected a string", nullptr},
      {R"({"CompanyLine1": "0123456789012345678901234567890", )" "%M}", "exceeds the capacity of 30", nullptr},
      {R"({"TitleText": "日本", )" "%M}", "\"TitleText\": text cannot be written in code page 1252", nullptr},
      {R"({"Placement": 10, )" "%M}", "\"Placement\": value 10 out of range 0..9", nullptr},
      {R"({"WindowMode": 4, )" "%M}", "\"WindowMode\": value 4 out of range 0..3", nullptr},
      {R"({"CommandMask": 65536, )" "%M}", "\"CommandMask\": value 65536 out of range", nullptr},
      {R"({"VersionMajor": 1.5, )" "%M}", "\"VersionMajor\": expected an integer", nullptr},
      {R"({"icon": "missing.ico", )" "%M}", "\"icon\": file", nullptr},
      {R"({"movie": "notswf.swf", "movieSize": {"width": 1, "height": 1}})", "not a SWF movie", nullptr},
      {R"({"movieSize": {"width": 1, "height": 1}})", "\"movie\": missing", nullptr},
      {R"({"movie": "notswf.swf"})", "not a SWF movie", nullptr},
      {"%M}", "is not a PE executable", "notpe.exe"},
      {"{ not json", "is not valid JSON", nullptr},
      {R"({"PlacementLeft": 1e999, )" "%M}", "is not valid JSON", nullptr},
      {R"({"TitleText": "a", "TitleText": "b", )" "%M}", "key \"TitleText\": given more than once", nullptr},
      {R"({"movieSize": {"width": 1, "width": 2, "height": 1}, "movie": "movie.swf"})", "\"width\": given more than once", nullptr},
      {R"({"warning": "%W", )" "%M}", "key \"warning\": text of 4097 bytes exceeds the limit of 4096", nullptr},
      {R"({"icon": "cursor.cur", )" "%M}", "key \"icon\": \"", nullptr},
      {R"({"icon": "notswf.swf", )" "%M}", "is not an ICO file with at least one image", nullptr},
      {R"({"icon": "emptyicon.ico", )" "%M}", "is not an ICO file with at least one image", nullptr},
      {R"({"cursor": "icon.ico", )" "%M}", "key \"cursor\": \"", nullptr},
      {R"({"splash": "icon.ico", )" "%M}", "is not a JPEG image", nullptr},
      {R"({"splash": "soionly.jpg", )" "%M}", "no sound frame header", nullptr},
      {R"({"flashModule": "notpe.exe", )" "%M}", "key \"flashModule\": \"", nullptr},
      {R"({"flashModule": "noexport.dll", )" "%M}", "does not export DllGetClassObject", nullptr},
      {R"({"flashModule": "notdll.exe", )" "%M}", "is not a DLL", nullptr},
      {R"({"movie": "three.swf"})", "is truncated", nullptr},
      {R"({"movie": "header.swf"})", "is truncated", nullptr},
      {R"({"movie": "cut.swf"})", "is truncated: the header announces", nullptr},
      {R"({"movie": "cutz.swf"})", "is truncated: its compressed body ends early", nullptr},
      {R"({"movie": "corruptz.swf"})", "has a corrupt compressed body", nullptr},
      {R"({"movie": "badzheader.swf"})", "has a corrupt compressed body", nullptr},
      {R"({"movie": "lzma.swf"})", "LZMA-compressed movies are not supported", nullptr},
      {R"({"movie": "empty.swf"})", "has a frame of 0 x 0 pixels", nullptr},
      {R"({"movie": "folder"})", "\"movie\": file", nullptr},
      {"%M}", "is not a regular file", "folder"},
  };
  for (const auto& c : cases) {
    std::string json = c.Json;
    if (const auto m = json.find("%M"); m != std::string::npos)
      json.replace(m, 2, json[0] == '%' ? "{" + movie : movie);
    if (const auto w = json.find("%W"); w != std::string::npos)
      json.replace(w, 2, std::string(4097, 'w'));
    SCOPED_TRACE(json);
    const auto out = Dir / "refused.exe";
    try {
      const auto project = LoadPackProject(Project(json), 1252);
      BuildPackagedPlayer(project, Dir / (c.Player ? c.Player : "player.exe"), out, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const EPackError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    for (const auto& entry : fs::directory_iterator(Dir))
      EXPECT_EQ(entry.path().filename().string().rfind("refused.exe", 0), std::string::npos) << entry.path();
  }
}

TEST_F(Packager, MovieSizeDefaultsToTheMovieHeader) {
  // FWS, version 8, a RECT with 15-bit fields: 0..11000 by 0..8000 twips.
  std::string swf = std::string("FWS\x08", 4) + std::string(4, '\0');
  std::vector<int> bits;
  const auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
      bits.push_back((v >> i) & 1);
  };
  put(15, 5), put(0, 15), put(11000, 15), put(0, 15), put(8000, 15);
  while (bits.size() % 8)
    bits.push_back(0);
  for (size_t i = 0; i < bits.size(); i += 8) {
    int byte = 0;
    for (int b = 0; b < 8; ++b)
      byte = byte << 1 | bits[i + b];
    swf += char(byte);
  }
  swf += std::string("\x00\x18\x01\x00\x00\x00", 6);
  const uint32_t size = uint32_t(swf.size());
  std::memcpy(swf.data() + 4, &size, 4);
  Write("sized.swf", swf);
  const auto project = LoadPackProject(Project(R"({"movie": "sized.swf"})"), 1252);
  ASSERT_TRUE(project.MovieSize);
  EXPECT_EQ(project.MovieSize->width, 550);
  EXPECT_EQ(project.MovieSize->height, 400);
}

TEST_F(Packager, FlashModuleNamedAsAFileAsNullOrNotAtAll) {
  // Not named: the command line adds Kavrin's own component; null: none is carried.
  const auto unnamed = LoadPackProject(Project(R"({"movie": "movie.swf"})"), 1252);
  EXPECT_FALSE(unnamed.FlashModuleNamed);
  const auto none = LoadPackProject(Project(R"({"flashModule": null, "movie": "movie.swf"})"), 1252);
  EXPECT_TRUE(none.FlashModuleNamed);
  EXPECT_FALSE(none.FlashModule);
  const auto named = LoadPackProject(Project(R"({"flashModule": "module.ocx", "movie": "movie.swf"})"), 1252);
  EXPECT_TRUE(named.FlashModuleNamed);
  EXPECT_TRUE(named.FlashModule);
}

TEST_F(Packager, CommandLineExitCodes) {
  const std::string pack = KAVRIN_PACK_EXE;
  Project(R"({"movie": "movie.swf", "movieSize": {"width": 2, "height": 3}})");
  const auto run = [](const std::string& cmd) {
    const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  const std::string out = (Dir / "cli.exe").string();
  EXPECT_EQ(run(pack + " build " + (Dir / "project.json").string() + " -o " + out + " --player " +
                (Dir / "player.exe").string()),
            0);
  EXPECT_EQ(run(pack + " inspect " + out), 0);
  EXPECT_EQ(run(pack + " inspect " + (Dir / "player.exe").string()), 2) << "a file without a payload";
  EXPECT_EQ(run(pack + " build " + (Dir / "missing.json").string() + " -o " + out), 2);
  EXPECT_EQ(run(pack + " frobnicate"), 2);
  EXPECT_EQ(run(pack + " --version"), 0);
  const std::string listing = (Dir / "listing.txt").string();
  std::system((pack + " frobnicate 2>" + listing).c_str());
  std::ifstream in(listing);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  EXPECT_THAT(said, ::testing::HasSubstr("unknown subcommand \"frobnicate\""));
  EXPECT_THAT(said, ::testing::HasSubstr("build"));
  EXPECT_THAT(said, ::testing::HasSubstr("inspect"));
}

TEST_F(Packager, CompressedMovieAndEveryInputKind) {
  Write("movie.swf", MovieFile(true));
  Write("cursor.cur", IconFile(2));
  Write("cursor.ani", std::string("RIFF\x04\0\0\0ACON", 12));
  Write("splash.jpg", JpegFile());
  for (const char* cursor : {"cursor.cur", "cursor.ani"}) {
    const auto project = LoadPackProject(
        Project(std::string(R"({"icon": "icon.ico", "cursor": ")") + cursor +
                R"(", "splash": "splash.jpg", "flashModule": "module.ocx", "movie": "movie.swf"})"),
        1252);
    ASSERT_TRUE(project.MovieSize);
    EXPECT_EQ(project.MovieSize->width, 550);
    BuildPackagedPlayer(project, Dir / "player.exe", Dir / "all.exe", nullptr);
    EXPECT_THAT(Inspect(Dir / "all.exe"), ::testing::HasSubstr("name=btSplash"));
  }
}

// The component is stored, not compressed, inside the block's zlib stream: start-up
// unpacks it before the first frame, and stored blocks come out at copying speed.
TEST_F(Packager, TheComponentBlockIsAZlibStreamOfStoredBlocks) {
  const auto project = LoadPackProject(Project(R"({"flashModule": "module.ocx", "movie": "movie.swf"})"), 1252);
  BuildPackagedPlayer(project, Dir / "player.exe", Dir / "stored.exe", nullptr);
  TFileStream file(Dir / "stored.exe", fmOpenRead);
  std::vector<uint8_t> block;
  WalkPayload(file, [&](const TPayloadBlockInfo& b) {
    if (b.Type != btFlashModule)
      return true;
    block.resize(b.Length);
    file.SetPosition(b.Offset);
    file.ReadBuffer(block.data(), b.Length);
    return false;
  });
  const std::string module = ModuleFile();
  ASSERT_FALSE(block.empty());
  std::string inflated(module.size() + 1, '\0');
  uLongf n = uLongf(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &n, block.data(), uLong(block.size())), Z_OK);
  inflated.resize(n);
  EXPECT_EQ(inflated, module);
  // Stored: the zlib header, then the module's bytes as they are in each block.
  ASSERT_GE(block.size(), module.size() + 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 2 + 5, 16), module.substr(0, 16));
}

TEST_F(Packager, PackagedPlayerIsRepackedFromItsBarePart) {
  const auto project = LoadPackProject(Project(R"({"warning": "first", "movie": "movie.swf"})"), 1252);
  BuildPackagedPlayer(project, Dir / "player.exe", Dir / "once.exe", nullptr);
  std::vector<std::string> notices;
  BuildPackagedPlayer(project, Dir / "once.exe", Dir / "twice.exe", nullptr,
                      [&](const std::string& text) { notices.push_back(text); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_THAT(notices[0], ::testing::HasSubstr("already carries a payload; packing its bare player part (128 of"));
  EXPECT_EQ(fs::file_size(Dir / "once.exe"), fs::file_size(Dir / "twice.exe"));
  const std::string text = Inspect(Dir / "twice.exe");
  EXPECT_EQ(text.find("name=btWarning"), text.rfind("name=btWarning")) << "one warning block, not two";
}

TEST_F(Packager, CodePagesFollowOneRuleEverywhere) {
  Project(R"({"movie": "movie.swf"})");
  for (unsigned cp : {0u, 1u, 42u, 65000u, 65001u}) {
    try {
      LoadPackProject(Dir / "project.json", cp);
      ADD_FAILURE() << cp << " accepted";
    } catch (const EPackError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("is not an ANSI code page")) << cp;
    }
  }
  for (unsigned cp : {1250u, 1252u, 1251u})
    EXPECT_NO_THROW(LoadPackProject(Dir / "project.json", cp)) << cp;
}

TEST_F(Packager, ProjectThatIsNoRegularFileIsRefusedByName) {
  ::mkfifo((Dir / "fifo.json").c_str(), 0600);
  for (const auto& p : {Dir / "fifo.json", Dir})
    try {
      LoadPackProject(p, 1252);
      ADD_FAILURE() << p << " accepted";
    } catch (const EPackError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("\"" + p.string() + "\" is not a regular file"));
    }
}

}  // namespace
