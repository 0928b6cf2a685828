#!/usr/bin/env bash
# Sets up, builds, packages samples/demo.json into build/demo/demo.exe and starts it
# (under Wine on Linux, directly on Windows).
set -euo pipefail
cd "$(dirname "$0")/.."

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) on_windows=1 ;;
  *) on_windows=0 ;;
esac

if [ $on_windows -eq 0 ]; then
  bash scripts/setup.sh
  cmake --preset native >/dev/null && cmake --build build/native -j"$(nproc)" --target kavrin-pack
fi
cmake --preset win32 >/dev/null && cmake --build build/win32 -j"$(nproc)" --target orvinta kavrin-pack

mkdir -p build/demo
if [ $on_windows -eq 1 ]; then
  build/win32/bin/kavrin-pack.exe build samples/demo.json -o build/demo/demo.exe --player build/win32/bin/orvinta.exe
  exec build/demo/demo.exe
fi
build/native/bin/kavrin-pack build samples/demo.json -o build/demo/demo.exe --player build/win32/bin/orvinta.exe
echo "packaged build/demo/demo.exe" >&2
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/wine-env.sh build/demo wine build/demo/demo.exe
fi
# No display: the demo runs on a virtual one (Xvfb); say how to see it.
echo "no DISPLAY set: running on a virtual display until the window closes" >&2
exec scripts/wine-env.sh build/demo wine build/demo/demo.exe
