#include "base/StartupTrace.h"

// Only the packaged player's start is traced; the portable tools have nothing to mark.
void StartupMark(const char*) {}

void StartupMarkOnce(bool& done, const char*) { done = true; }
