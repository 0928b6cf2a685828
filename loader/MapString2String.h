// The module's window class names and the names they were really registered under.
#pragma once

#include <string>
#include <vector>

struct TStringPair {
  std::wstring String1;
  std::wstring String2;
};

// Keys compare ignoring case, as the platform compares class names. Not locked: used on
// the thread that creates the module's windows.
class TMapString2String {
public:
  // Replaces the value of an existing key, else appends the pair.
  void Add(const std::wstring& String1, const std::wstring& String2);
  bool Find(const std::wstring& String1, std::wstring& String2) const;

private:
  std::vector<TStringPair> FListOfStringPairs;  // in insertion order
};
