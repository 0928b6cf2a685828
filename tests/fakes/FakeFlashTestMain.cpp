// The fake's tests run in one single-threaded OLE apartment, as the player's start-up
// leaves the host control's thread.
#include <gtest/gtest.h>
#include <ole2.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (FAILED(OleInitialize(nullptr))) {
    std::fprintf(stderr, "OleInitialize failed\n");
    return 1;
  }
  int result = RUN_ALL_TESTS();
  OleUninitialize();
  return result;
}
