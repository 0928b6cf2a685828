#include "tests/fakes/FakeFlashCodeProvider.h"

#include <gtest/gtest.h>

TEST(FakeFlash, ReleasesItselfOnItsLastReference) {
  LONG before = FakeFlashLiveCount();
  {
    auto fake = TFakeFlashComponent::Create();
    EXPECT_EQ(before + 1, FakeFlashLiveCount());
  }
  EXPECT_EQ(before, FakeFlashLiveCount());
  EXPECT_EQ(0, FakeFlashReferenceCount());
}
