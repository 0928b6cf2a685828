#include "swf/Debugger.h"
#include "swf/RectItem.h"
#include "swf/SWFStream.h"
#include "base/SystemError.h"
#include "swf/TmpsManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
TEST(Debugger, ReportsKeepNothing) {
  tDebugger d;
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.LastError(), 0x8000);
  for (uint8_t level = 0; level < 8; ++level) {
    EXPECT_TRUE(d.AddF(nullptr, 0x8002, "m", 1, level));
    d.Add(nullptr, 0x8009, "m", 1, level);
  }
  EXPECT_EQ(d.Count(), 0);
  d.AddString("line");
  EXPECT_EQ(d.Count(), 1);
  d.ClearLog();
  EXPECT_EQ(d.Count(), 0);
}

TEST(Debugger, Checks) {
  tDebugger d;
  uint8_t b[1] = {0x50};  // 0101 then 0000
  tSWFStream s;
  s.Assign(b, 1);
  uint32_t res = 99;
  EXPECT_TRUE(d.CheckReserved(nullptr, s, 4, res));
  EXPECT_EQ(res, 5u);
  s.GetU(4);
  EXPECT_FALSE(d.CheckReserved(nullptr, s, 4, res));
  EXPECT_EQ(res, 0u);

  EXPECT_FALSE(d.CheckDataLow(nullptr, s));  // the failed read left a rest of -1
  tSWFStream fresh;
  EXPECT_TRUE(d.CheckDataLow(nullptr, fresh));
  fresh.SetPosition(3);
  EXPECT_EQ(fresh.GetDataRest(), -3);
  EXPECT_FALSE(d.CheckDataLow(nullptr, fresh));

  for (uint8_t level : {0, 5, 7}) {
    EXPECT_FALSE(d.CheckFilter(0x8010, level));
    EXPECT_FALSE(d.CheckFilter(0x8011, level));
    EXPECT_TRUE(d.CheckFilter(0x8002, level));
  }
  EXPECT_TRUE(d.VersionNotSupport(nullptr, "x", 1));
  EXPECT_FALSE(d.IntError_SetStyle(nullptr, 4));
  EXPECT_STREQ(SwfErrorText(0x801C), "Data small read big Tag");
  EXPECT_STREQ(SwfLevelName(5), " Fatal error ");
}

TEST(Debugger, SystemErrorLine) {
  tDebugger d;
  tRectItem sender(nullptr, 255);
  const std::string text = OSErrorText(5);
  ASSERT_FALSE(text.empty());
  SetLastOSError(5);
  d.AddSystemError(&sender, 7, "abc");
  ASSERT_EQ(d.Count(), 1);
  EXPECT_EQ(d.List()[0].Text,
            "System error:      5, with message \"" + text + ", abc\", in class \"tRectItem\", with data: 7");
  EXPECT_STREQ(d.List()[0].SenderClass, "tRectItem");

  // A code without text: the code alone, then class and data parts.
  SetLastOSError(0x3FFFFFF0);
  d.AddSystemError(nullptr, 0, "abc");
  EXPECT_EQ(d.List()[1].Text, "System error: 1073741808");
}

TEST(Debugger, UnitSequence) {
  EXPECT_EQ(GlobalDebugger, nullptr);
  DebuggerUnitInit();
  ASSERT_NE(GlobalDebugger, nullptr);
  DebuggerUnitFinal();
  EXPECT_EQ(GlobalDebugger, nullptr);
}

// A private temporary directory, set as the manager's environment variable.
class Tmps : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("kavrin_tmps_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
#ifdef _WIN32
    wchar_t buf[1024];
    const DWORD n = GetEnvironmentVariableW(L"temp", buf, 1024);
    saved = std::wstring(buf, n);
    SetEnvironmentVariableW(L"temp", dir.c_str());
#else
    const char* t = std::getenv("TMPDIR");
    saved = t ? t : "";
    setenv("TMPDIR", dir.c_str(), 1);
#endif
  }
  void TearDown() override {
#ifdef _WIN32
    SetEnvironmentVariableW(L"temp", saved.c_str());
#else
    if (saved.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved.c_str(), 1);
#endif
    std::filesystem::remove_all(dir);
  }
  void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }
  bool Exists(const std::filesystem::path& p) { return std::filesystem::exists(p); }

  std::filesystem::path dir;
  std::filesystem::path::string_type saved;
};

TEST_F(Tmps, NamesCountFromOneWithOneBase) {
  TTmpsManager m;
  const std::string base = m.DefaultBase();
  ASSERT_EQ(base.size(), 9u);
  EXPECT_EQ(base.substr(0, 4), "~tmp");
  for (char c : base.substr(4))
    EXPECT_TRUE(c >= 'A' && c <= 'Z');
  const auto a = m.GetNewTmp(), b = m.GetNewTmp();
  EXPECT_EQ(a.filename().string(), base + "1.tmp");
  EXPECT_EQ(b.filename().string(), base + "2.tmp");
  EXPECT_TRUE(std::filesystem::equivalent(a.parent_path(), dir));
  TTmpsManager other;
  EXPECT_EQ(other.GetNewTmp().filename().string(), other.DefaultBase() + "1.tmp");
  EXPECT_NE(other.DefaultBase(), base);  // with high probability
}

TEST_F(Tmps, ReleaseOneByOneAndAll) {
  TTmpsManager m;
  const auto a = m.GetNewTmp();
  int32_t ctx = 0;
  const auto b = m.GetNewTmp(ctx);
  EXPECT_NE(b.filename().string().find(std::to_string(ctx)), std::string::npos);
  const auto c = m.GetNewTmp();
  Touch(a);
  Touch(b);
  Touch(c);
  m.ReleaseTmp(ctx + 1);  // never handed out
  m.ReleaseTmp(dir / "nothing.tmp");
  EXPECT_EQ(m.Count(), 3u);
  m.ReleaseTmp(0);  // the first name made without a context
  EXPECT_FALSE(Exists(a));
  EXPECT_TRUE(Exists(c));
  EXPECT_EQ(m.Count(), 2u);
#ifdef _WIN32
  std::wstring upper = b.native();
  for (auto& ch : upper)
    ch = towupper(ch);
  m.ReleaseTmp(std::filesystem::path(upper));  // case does not matter
#else
  m.ReleaseTmp(b);
#endif
  EXPECT_FALSE(Exists(b));
  m.ReleaseTmps();
  EXPECT_FALSE(Exists(c));
  EXPECT_EQ(m.Count(), 1u);
  m.ReleaseTmps();  // nothing left to delete, and no failure
}

TEST_F(Tmps, ClearOldDeletesOnlyTheLeftoverPattern) {
  for (const char* n : {"~tmpXYZ.tmp", "~tmp.tmp", "~tmp.txt", "tmp1.tmp", "~abcQ.tmp", "~abc.txt"})
    Touch(dir / n);
  TmpsManagerUnitInit();  // creates GlobalTmpsManager and runs ClearOld
  EXPECT_FALSE(Exists(dir / "~tmpXYZ.tmp"));
  EXPECT_FALSE(Exists(dir / "~tmp.tmp"));
  EXPECT_TRUE(Exists(dir / "~tmp.txt"));
  EXPECT_TRUE(Exists(dir / "tmp1.tmp"));
  EXPECT_TRUE(Exists(dir / "~abcQ.tmp"));
  GlobalTmpsManager->SetAppSuffix("abc");
  EXPECT_EQ(GlobalTmpsManager->DefaultBase().substr(0, 4), "~abc");
  EXPECT_FALSE(Exists(dir / "~abcQ.tmp"));
  EXPECT_TRUE(Exists(dir / "~abc.txt"));
  const auto kept = GlobalTmpsManager->GetNewTmp();
  Touch(kept);
  TmpsManagerUnitFinal();  // ReleaseTmps at the end of the run
  EXPECT_FALSE(Exists(kept));
  EXPECT_EQ(GlobalTmpsManager, nullptr);
}
}  // namespace
