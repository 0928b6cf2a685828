#!/usr/bin/env bash
# Takes the README's screenshot of the demo player on a virtual display.
#   scripts/screenshot.sh [OUTPUT.png]   (default docs/demo.png)
exec "$(dirname "$0")/demo.sh" --screenshot "${1:-docs/demo.png}"
