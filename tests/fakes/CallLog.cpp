/*
 * Records calls as text entries in the order they arrive and checks that record against expected
 * sequences for gtest assertions. Writing filters nothing: prefixes to ignore are applied only
 * when entries are read, so the full record stays available. Entries() is the filtered snapshot
 * behind the searches, Dump(), CallsAre() and CallsInclude(), while CallSequenceIs() works on
 * plain vectors and needs no log. One mutex guards the entries, the ignored prefixes and the hook,
 * and the readers return copies, so callers compare without holding it.
 */
#include "tests/fakes/CallLog.h"

#include <algorithm>
#include <sstream>

void TCallLog::Add(std::wstring entry) {
  // The hook is copied under the lock and run after it is released. std::mutex is not recursive,
  // so a hook that reads the log would deadlock if it ran inside the block.
  std::function<void(const std::wstring&)> hook;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Copied rather than moved, because the hook below still needs the text.
    FEntries.push_back(entry);
    hook = FOnAdd;
  }
  if (hook) hook(entry);
}

void TCallLog::SetOnAdd(std::function<void(const std::wstring& entry)> hook) {
  std::lock_guard<std::mutex> lock(FLock);
  FOnAdd = std::move(hook);
}

void TCallLog::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  // Empties the record only; ignored prefixes and the hook stay in force for the next phase of a
  // test.
  FEntries.clear();
}

void TCallLog::Ignore(std::wstring prefix) {
  std::lock_guard<std::mutex> lock(FLock);
  // Takes effect for entries already recorded too, since filtering happens on reading. An empty
  // prefix would hide every entry, because each string starts with it.
  FIgnored.push_back(std::move(prefix));
}

void TCallLog::ClearIgnored() {
  std::lock_guard<std::mutex> lock(FLock);
  FIgnored.clear();
}

// Reads FIgnored without locking, so the caller must hold FLock, as Entries() does; locking again
// here would deadlock.
bool TCallLog::Kept(const std::wstring& entry) const {
  return std::none_of(FIgnored.begin(), FIgnored.end(),
                      [&](const std::wstring& p) { return entry.starts_with(p); });
}

std::vector<std::wstring> TCallLog::Entries() const {
  std::lock_guard<std::mutex> lock(FLock);
  std::vector<std::wstring> kept;
  for (const auto& e : FEntries)
    if (Kept(e)) kept.push_back(e);
  return kept;
}

std::vector<std::wstring> TCallLog::AllEntries() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEntries;
}

std::vector<std::wstring> TCallLog::EntriesStartingWith(const std::wstring& prefix) const {
  std::vector<std::wstring> result;
  // Entries() returns a temporary that lives until the loop ends, so its strings can be moved out
  // without touching the log.
  for (auto& e : Entries())
    if (e.starts_with(prefix)) result.push_back(std::move(e));
  return result;
}

size_t TCallLog::Count(const std::wstring& prefix) const { return EntriesStartingWith(prefix).size(); }

std::vector<std::wstring> TCallLog::EntriesFrom(const std::wstring& prefix) const {
  std::vector<std::wstring> all = Entries();
  auto it = std::find_if(all.begin(), all.end(), [&](const std::wstring& e) { return e.starts_with(prefix); });
  if (it == all.end()) return all;
  // The matching entry itself is left out: with a(1), b(), c(x) and prefix b( the result is just
  // c(x). A match on the last entry gives an empty vector.
  return std::vector<std::wstring>(it + 1, all.end());
}

std::wstring TCallLog::Dump() const {
  std::wstring text;
  for (const auto& e : Entries()) text += e + L"\n";
  return text;
}

namespace {

bool EntryMatches(const std::wstring& pattern, const std::wstring& entry) {
  // A lone "*" leaves an empty prefix and so matches any entry; "a(*" matches "a(1)". A '*'
  // elsewhere in the pattern is compared literally.
  if (!pattern.empty() && pattern.back() == L'*')
    return entry.starts_with(std::wstring_view(pattern).substr(0, pattern.size() - 1));
  return pattern == entry;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  // Failure messages are narrow strings, so characters outside ASCII are shown as '?'. Matching is
  // done on the wide text and is not affected.
  for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

// A mismatch index equal to the size of its list marks no row, which is how callers say that this
// side has no differing entry.
std::string SideBySide(const std::vector<std::wstring>& actual, const std::vector<std::wstring>& expected,
                       size_t actualMismatch, size_t expectedMismatch) {
  std::ostringstream out;
  out << "expected (" << expected.size() << "):\n";
  for (size_t i = 0; i < expected.size(); ++i)
    out << (i == expectedMismatch ? " >> " : "    ") << i << ": " << Narrow(expected[i]) << "\n";
  out << "actual (" << actual.size() << "):\n";
  for (size_t i = 0; i < actual.size(); ++i)
    out << (i == actualMismatch ? " >> " : "    ") << i << ": " << Narrow(actual[i]) << "\n";
  return out.str();
}

}  // namespace

testing::AssertionResult CallSequenceIs(const std::vector<std::wstring>& actual,
                                        const std::vector<std::wstring>& expected) {
  // Both indices advance on a match; a skipped optional entry advances only e. With actual a(1),
  // b() and expected a(1), ?z(), b(), the ?z() step moves e from 1 to 2 while a stays at 1.
  size_t a = 0, e = 0;
  while (e < expected.size()) {
    const std::wstring& pattern = expected[e];
    bool optional = !pattern.empty() && pattern.front() == L'?';
    std::wstring body = optional ? pattern.substr(1) : pattern;
    // The bound on a lets optional entries at the end be skipped once the actual calls have run
    // out, while a required one fails. An optional entry that matches takes the call at once, with
    // no backtracking.
    if (a < actual.size() && EntryMatches(body, actual[a])) {
      ++a;
      ++e;
    } else if (optional) {
      ++e;
    } else {
      return testing::AssertionFailure() << "call sequence differs at expected entry " << e << "\n"
                                         << SideBySide(actual, expected, a, e);
    }
  }
  if (a != actual.size())
    return testing::AssertionFailure() << "more calls than expected, from actual entry " << a << "\n"
                                       << SideBySide(actual, expected, a, expected.size());
  return testing::AssertionSuccess();
}

testing::AssertionResult CallsAre(const TCallLog& log, const std::vector<std::wstring>& expected) {
  return CallSequenceIs(log.Entries(), expected);
}

testing::AssertionResult CallsInclude(const TCallLog& log, const std::vector<std::wstring>& expected) {
  std::vector<std::wstring> actual = log.Entries();
  size_t e = 0;
  // Each actual entry satisfies at most one expected entry, so a repeated expectation needs as
  // many calls. An empty expected list succeeds, and a leading '?' has no special meaning here.
  for (size_t a = 0; a < actual.size() && e < expected.size(); ++a)
    if (EntryMatches(expected[e], actual[a])) ++e;
  if (e == expected.size()) return testing::AssertionSuccess();
  // The scan ran through the whole log, so no actual row is to blame; passing actual.size() marks
  // only the expected one.
  return testing::AssertionFailure() << "expected entry " << e << " not found in order\n"
                                     << SideBySide(actual, expected, actual.size(), e);
}
