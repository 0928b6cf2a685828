#include "startup/UnitSequence.h"

#include "loader/FlashOCXCodeProvider.h"

#include <cstddef>

namespace {

struct TUnit {
  const char* Name;
  void (*Init)();
  void (*Final)();
};

// In start order; finalised from the last to the first.
constexpr TUnit kUnits[] = {
    {"FlashOCXCodeProvider", FlashOCXUnitInit, FlashOCXUnitFinal},
};

size_t InitializedUnits = 0;

}  // namespace

void InitializeUnits() {
  for (const auto& unit : kUnits) {
    unit.Init();
    ++InitializedUnits;
  }
}

void FinalizeUnits() {
  while (InitializedUnits > 0)
    kUnits[--InitializedUnits].Final();
}
