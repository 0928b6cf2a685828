// The process-wide objects, created in one explicit order before the main routine and
// destroyed in the reverse order after it.
#pragma once

void InitializeUnits();
void FinalizeUnits();
