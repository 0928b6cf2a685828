#!/usr/bin/env bash
# Sets up the machine, builds the native and Win32 presets and runs every test
# (the Win32 ones under Wine). Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

jobs=${KAVRIN_JOBS:-$(nproc)}  # KAVRIN_JOBS caps parallelism on a shared machine
status=0

echo "== native: configure and build" >&2
cmake --preset native >/dev/null && cmake --build build/native -j"$jobs" || exit 1
echo "== win32: configure and build" >&2
cmake --preset win32 >/dev/null && cmake --build build/win32 -j"$jobs" || exit 1

echo "== native tests" >&2
ctest --test-dir build/native --output-on-failure -j"$jobs" || status=1

echo "== win32 tests under Wine" >&2
scripts/wine-env.sh build/win32 ctest --test-dir build/win32 --output-on-failure -j"$(( jobs > 4 ? 4 : jobs ))" || status=1

exit $status
