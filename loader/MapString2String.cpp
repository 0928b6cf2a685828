#include "loader/MapString2String.h"

#include <windows.h>

void TMapString2String::Add(const std::wstring& String1, const std::wstring& String2) {
  for (TStringPair& pair : FListOfStringPairs)
    if (lstrcmpiW(pair.String1.c_str(), String1.c_str()) == 0) {
      pair.String2 = String2;
      return;
    }
  FListOfStringPairs.push_back({String1, String2});
}

bool TMapString2String::Find(const std::wstring& String1, std::wstring& String2) const {
  for (const TStringPair& pair : FListOfStringPairs)
    if (lstrcmpiW(pair.String1.c_str(), String1.c_str()) == 0) {
      String2 = pair.String2;
      return true;
    }
  return false;
}
