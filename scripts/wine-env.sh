#!/usr/bin/env bash
# The Wine test environment, in one place.
#   scripts/wine-env.sh BUILD_DIR COMMAND [ARGS...]
# runs COMMAND with:
#   - a private WINEPREFIX inside BUILD_DIR (created once with wineboot -i),
#   - a persistent wineserver (wineserver -p) for the run, stopped at its end,
#   - WINEDEBUG=-all,
#   - Xvfb on a free display when DISPLAY is unset, stopped afterwards,
#   - a HOME whose .asoundrc sends the default ALSA device to a raw PCM file
#     (KAVRIN_AUDIO_SINK, exported), so tests can read what was played via waveOut.
# Only processes this script started are stopped, by pid.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR COMMAND [ARGS...]" >&2
  exit 2
fi
build_dir=$(realpath -m "$1")
shift
mkdir -p "$build_dir/wine"

export WINEPREFIX="$build_dir/wine/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32
export KAVRIN_AUDIO_SINK="$build_dir/wine/audio-sink.raw"
wine_home="$build_dir/wine/home"
mkdir -p "$wine_home"
cat >"$wine_home/.asoundrc" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "$KAVRIN_AUDIO_SINK"
  format "raw"
}
ASOUND
: >"$KAVRIN_AUDIO_SINK"
export HOME="$wine_home"
# Wine's own fonts (fonts-wine: Tahoma, Marlett for the caption buttons...) are not in
# fontconfig's folders, and this Wine finds TrueType fonts only there: a user font
# folder that links to them makes windows look as on Windows.
if [ -d /usr/share/wine/fonts ]; then
  mkdir -p "$wine_home/.local/share/fonts"
  for f in /usr/share/wine/fonts/*.ttf; do
    [ -e "$f" ] && ln -sf "$f" "$wine_home/.local/share/fonts/"
  done
fi
# Wine itself writes nothing beside the source tree's caches.
export XDG_CACHE_HOME="$wine_home/.cache"

started_pids=()
cleanup() {
  local rc=$?
  # The prefix is private to this build tree and its server was started here, so
  # every Wine process on it is one of ours: end them through that server, then
  # stop what was started, last first (the wineserver, then Xvfb).
  if [ ${#started_pids[@]} -gt 0 ] && [ -n "${wineserver_pid:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    kill "${started_pids[$i]}" >/dev/null 2>&1 || true
    wait "${started_pids[$i]}" 2>/dev/null || true
  done
  exit $rc
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  display=""
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      display=":$n"
      break
    fi
  done
  [ -n "$display" ] || { echo "wine-env: no free X display" >&2; exit 1; }
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$build_dir/wine/xvfb.log" 2>&1 &
  started_pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.05
  done
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-env: creating the Wine prefix in $WINEPREFIX" >&2
  wineboot -i >"$build_dir/wine/wineboot.log" 2>&1 || true
fi
# The prefix's settings, applied once per prefix (again when this list changes, so an
# older prefix in a build tree catches up):
# - Xvfb runs no window manager: Wine draws captions and frames itself, so windows look
#   (and measure) as on Windows.
# - A crashing program prints its backtrace and ends, instead of waiting on the crash
#   dialog until the test runner's timeout.
settings_mark="$build_dir/wine/settings-2"
if [ ! -f "$settings_mark" ]; then
  {
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  } >>"$build_dir/wine/wineboot.log" 2>&1 || true
  wineserver -w
  touch "$settings_mark"
fi

# A persistent wineserver for the run, in the foreground of a background job so that
# its pid is ours to stop.
wineserver -f -p >"$build_dir/wine/wineserver.log" 2>&1 &
wineserver_pid=$!
started_pids+=($wineserver_pid)
prefix_id=$(stat -c '%d %i' "$WINEPREFIX")
server_socket="/tmp/.wine-$(id -u)/server-$(printf '%x-%x' $prefix_id)/socket"
for _ in $(seq 1 100); do
  [ -S "$server_socket" ] && break
  sleep 0.05
done
# Start Wine's own services (and the desktop process) now, with their output going to
# a log: processes started later inherit the caller's pipes, and a test runner would
# wait for those pipes to close until its timeout.
wineboot >"$build_dir/wine/services.log" 2>&1 </dev/null || true
wine cmd /c exit >>"$build_dir/wine/services.log" 2>&1 </dev/null || true

"$@"
