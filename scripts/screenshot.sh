#!/usr/bin/env bash
# Takes the README's screenshot: packages the demo, starts it on a virtual display,
# captures the screen after it has settled and closes the player.
#   scripts/screenshot.sh [OUTPUT.png]   (default docs/demo.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/demo.png}
mkdir -p "$(dirname "$out")" build/demo
bash scripts/setup.sh
cmake --preset native >/dev/null && cmake --build build/native --target kavrin-pack >/dev/null
cmake --preset win32 >/dev/null && cmake --build build/win32 --target orvinta >/dev/null
build/native/bin/kavrin-pack build samples/demo.json -o build/demo/demo.exe --player build/win32/bin/orvinta.exe
unset DISPLAY
scripts/wine-env.sh build/demo bash -c '
  wine build/demo/demo.exe & pid=$!
  sleep "${SCREENSHOT_DELAY:-6}"
  import -window root -crop 800x600+0+0 "'"$out"'"
  kill $pid 2>/dev/null || true
'
echo "wrote $out" >&2
