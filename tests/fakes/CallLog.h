// A shared, ordered log of calls for tests of call protocols. Fakes append one entry
// per call they receive or make; a test clears it, drives the code under test and
// compares the entries with an expected sequence.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TCallLog {
public:
  void Add(std::wstring entry);
  void Clear();

  // Called with each entry right after it is recorded (ignored ones too), on the
  // recording thread and outside the log's lock, so it may read the log. Lets a test
  // look at other state at the moment a call arrives. An empty function clears it.
  void SetOnAdd(std::function<void(const std::wstring& entry)> hook);

  // Entries whose text starts with one of these prefixes are left out of Entries(),
  // Count() and the comparisons (they are still kept, see AllEntries()). Noisy
  // entries such as L"IUnknown::QueryInterface" or L"window:WM_MOUSEMOVE" go here.
  void Ignore(std::wstring prefix);
  void ClearIgnored();

  std::vector<std::wstring> Entries() const;     // filtered
  std::vector<std::wstring> AllEntries() const;  // everything, in order
  // Entries (filtered) starting with prefix.
  std::vector<std::wstring> EntriesStartingWith(const std::wstring& prefix) const;
  size_t Count(const std::wstring& prefix) const;  // filtered entries starting with prefix
  bool Contains(const std::wstring& prefix) const { return Count(prefix) != 0; }
  // Filtered entries after the first one starting with prefix (all when none does).
  std::vector<std::wstring> EntriesFrom(const std::wstring& prefix) const;

  // One entry a line, for failure messages.
  std::wstring Dump() const;

private:
  bool Kept(const std::wstring& entry) const;
  mutable std::mutex FLock;
  std::function<void(const std::wstring&)> FOnAdd;
  std::vector<std::wstring> FEntries;
  std::vector<std::wstring> FIgnored;
};

// Compares a sequence of entries with an expected one. An expected entry that starts
// with '?' is optional: it matches the next actual entry when equal and is skipped
// otherwise. An expected entry ending in '*' matches any entry with that prefix. On a
// mismatch both sequences are printed side by side with the first difference marked.
testing::AssertionResult CallSequenceIs(const std::vector<std::wstring>& actual,
                                        const std::vector<std::wstring>& expected);
// The log's filtered entries against expected: EXPECT_TRUE(CallsAre(log, {...})).
testing::AssertionResult CallsAre(const TCallLog& log, const std::vector<std::wstring>& expected);
// True when expected occurs in the filtered log in this order, other entries allowed
// between and around them.
testing::AssertionResult CallsInclude(const TCallLog& log, const std::vector<std::wstring>& expected);
