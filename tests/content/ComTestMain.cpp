// The COM tests run in one single-threaded apartment with the content unit started,
// as the player's start-up sequence leaves them.
#include "content/ContentManager.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fprintf(stderr, "CoInitializeEx failed\n");
    return 1;
  }
  int result = 1;
  try {
    ContentManagerUnitInit();
    result = RUN_ALL_TESTS();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "content unit start: %s\n", e.what());
  }
  ContentManagerUnitFinal();
  CoUninitialize();
  return result;
}
