// Start-up timestamps for measuring where a packaged player's first frame goes. Off
// unless the environment names a file in KAVRIN_STARTUP_TRACE; then every mark appends
// one line "<seconds of the performance counter> <label>" to it. The counter is the
// system's, so the host, the component it maps and a program measuring them from
// outside all share one clock.
#pragma once

// Appends one line for `label` when tracing is on; costs a flag test otherwise.
void StartupMark(const char* label);

// Only the first call with a given flag writes: for marks inside loops and paint
// handlers that should show the first time only.
void StartupMarkOnce(bool& done, const char* label);
