// The call log's comparisons, filter and hook.
#include "tests/fakes/FakeFlashTestSupport.h"

using namespace fake_flash_test;

// --- the call log -----------------------------------------------------------------------------

TEST(CallLog, SequencesWithOptionalAndPrefixEntries) {
  const std::vector<std::wstring> actual = {L"a(1)", L"b()", L"c(x)"};
  struct TCase {
    std::vector<std::wstring> Expected;
    bool Matches;
  } cases[] = {
      {{L"a(1)", L"b()", L"c(x)"}, true},
      {{L"a(1)", L"?z()", L"b()", L"c(x)"}, true},   // optional, absent
      {{L"a(1)", L"?b()", L"c(x)"}, true},           // optional, present
      {{L"a(*", L"b()", L"c*"}, true},               // prefixes
      {{L"a(1)", L"c(x)"}, false},                   // one missing
      {{L"a(1)", L"b()"}, false},                    // one more than expected
      {{L"a(1)", L"b()", L"c(x)", L"d()"}, false},   // one fewer
      {{L"b()", L"a(1)", L"c(x)"}, false},           // order
  };
  // AssertionResult converts to bool, so mismatches can be expected here without failing the test
  // themselves.
  for (const TCase& c : cases) EXPECT_EQ(c.Matches, bool(CallSequenceIs(actual, c.Expected)));

  TCallLog log;
  std::vector<size_t> seenAt;
  // AllEntries() takes the log's lock, so this hook would hang if Add() still held it. The size it
  // sees counts the entry just added, hence 1 to 4.
  log.SetOnAdd([&](const std::wstring&) { seenAt.push_back(log.AllEntries().size()); });
  for (const auto& e : actual) log.Add(e);
  log.Add(L"noise:1");
  // Set after the noise was recorded, which shows that the filter works on reading: three entries
  // remain visible, four are stored.
  log.Ignore(L"noise:");
  EXPECT_TRUE(CallsAre(log, actual));
  EXPECT_EQ(4u, log.AllEntries().size());
  EXPECT_EQ((std::vector<size_t>{1, 2, 3, 4}), seenAt) << "the hook runs after the entry is in";
  EXPECT_TRUE(CallsInclude(log, {L"a(1)", L"c(x)"}));
  // Both entries are in the log, but the scan for a(1) starts after c(x), where nothing is left.
  EXPECT_FALSE(CallsInclude(log, {L"c(x)", L"a(1)"}));
  // a(1) matches, then x() meets b(), so row 1 is marked in both lists.
  testing::AssertionResult mismatch = CallsAre(log, {L"a(1)", L"x()"});
  EXPECT_NE(std::string::npos, std::string(mismatch.message()).find(">> 1: x()"));
  EXPECT_NE(std::string::npos, std::string(mismatch.message()).find(">> 1: b()"));
}
