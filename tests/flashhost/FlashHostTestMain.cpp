// The host tests run on the UI thread as the player does: the framework started (its
// application object initialises OLE), then the content manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

#include "content/ContentManager.h"
#include "framework/Forms.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  FormsUnitInit(GetModuleHandleW(nullptr));
  Application->Initialize();
  Application->SetTitle(L"flashhost tests");
  int rc = 1;
  try {
    ContentManagerUnitInit();
    rc = RUN_ALL_TESTS();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unit start: %s\n", e.what());
  }
  ContentManagerUnitFinal();
  FormsUnitFinal();
  return rc;
}
