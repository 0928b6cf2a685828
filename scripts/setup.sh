#!/usr/bin/env bash
# Installs everything the project needs to build and test. Idempotent: when every
# package is already present it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake ninja-build
  g++-mingw-w64-i686-posix mingw-w64-i686-dev libz-mingw-w64-dev
  mingw-w64-tools
  wine wine32:i386 fonts-wine
  xvfb xauth x11-utils imagemagick
  zlib1g-dev libjpeg-dev
  # the raster benchmark's yardstick only; nothing shipped links it
  libcairo2-dev
  googletest libbenchmark-dev nlohmann-json3-dev libcli11-dev
  clang-14 libfuzzer-14-dev
  libmpg123-dev
  # a test-time oracle only (sound and video fixtures and their reference decoding);
  # nothing links it
  ffmpeg
  # device fonts of text fields natively; DejaVu is the deterministic sans face tests use
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
echo "setup.sh: installing ${missing[*]}" >&2
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
