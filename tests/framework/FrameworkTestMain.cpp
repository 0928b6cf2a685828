// The framework's units start once for the whole test program, as main would.
#include <gtest/gtest.h>

#include "framework/Forms.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  FormsUnitInit(GetModuleHandleW(nullptr));
  Application->Initialize();
  Application->SetTitle(L"framework tests");
  int rc = RUN_ALL_TESTS();
  FormsUnitFinal();
  return rc;
}
