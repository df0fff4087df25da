#!/usr/bin/env bash
# Runs a Windows program under wine with a prefix of its own.
#   wine-run.sh [--xvfb] PROGRAM.exe [ARGS...]
# The prefix lives in $KV_WINEPREFIX, or beside the program's build tree: `wineprefix` for
# runs on a private Xvfb server, `wineprefix-display` for runs on the user's display (the
# two differ in their window-manager setting, see wine-prefix-setup.sh). A prefix is
# created once, under a lock, so that runs started in parallel do not race on it, and set
# up again whenever wine-prefix-setup.sh changes.
# With KV_WINEPREFIX_FRESH=1 the prefix in $KV_WINEPREFIX is made anew for every run as a
# copy of the prepared Xvfb prefix: each test suite gets one of its own, so that suites can
# run in parallel without their windows, desktops or registries meeting.
# With --xvfb the program runs on a private Xvfb server (window-creating suites, the
# demo), unless KV_DISPLAY names a display to use instead. Display numbers are handed out
# under a lock: parallel `xvfb-run -a` starts race for the same number.
set -euo pipefail
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
prog=$1; shift
here=$(cd "$(dirname "$prog")" && pwd)
cmake_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
wine=$(command -v wine || command -v wine64)
setup_stamp=$(sha1sum "$cmake_dir/wine-prefix-setup.sh" | cut -c1-40)

mode=xvfb
[ "$xvfb" = 1 ] || [ -n "${KV_DISPLAY:-}" ] || mode=display
prepared=$(dirname "$here")/wineprefix
[ "$mode" = xvfb ] || prepared=$(dirname "$here")/wineprefix-display

# ensure_prefix DIR MODE : creates and sets up the prefix DIR unless it is ready.
ensure_prefix() {
  local dir=$1 kind=$2
  [ "$(cat "$dir/.kv-setup" 2>/dev/null)" = "$setup_stamp" ] && return 0
  mkdir -p "$(dirname "$dir")"
  (
    flock 9
    if [ "$(cat "$dir/.kv-setup" 2>/dev/null)" != "$setup_stamp" ]; then
      export WINEPREFIX=$dir
      if [ ! -f "$dir/system.reg" ]; then
        "$wine" wineboot --init >/dev/null 2>&1 || true
        wineserver -w 2>/dev/null || true
      fi
      bash "$cmake_dir/wine-prefix-setup.sh" "$kind"
      echo "$setup_stamp" > "$dir/.kv-setup"
    fi
  ) 9>"$dir.lock"
}

if [ -n "${KV_WINEPREFIX:-}" ] && [ "${KV_WINEPREFIX_FRESH:-}" = 1 ]; then
  ensure_prefix "$prepared" xvfb
  # Hard links make the copy instant; the registry files, which wine rewrites, are copied
  # for real so that the prepared prefix never changes.
  rm -rf "$KV_WINEPREFIX"
  mkdir -p "$(dirname "$KV_WINEPREFIX")"
  cp -al "$prepared" "$KV_WINEPREFIX"
  for f in "$KV_WINEPREFIX"/*.reg; do cp --remove-destination "$prepared/$(basename "$f")" "$f"; done
  export WINEPREFIX=$KV_WINEPREFIX
else
  export WINEPREFIX=${KV_WINEPREFIX:-$prepared}
  ensure_prefix "$WINEPREFIX" "$mode"
fi

# Every run holds a shared lock on its prefix while it runs, so that the last one out
# knows it is last.
exec 7>"$WINEPREFIX.users"
flock -s 7

# finish STATUS : ends the wine processes the program leaves behind in the prefix (its
# desktop and services) before the caller takes their display away, so that none of them
# reports a broken X connection (they would linger two seconds and then do just that);
# the server writes the registry out as it stops. A run that shares its prefix with
# others still running leaves the processes to the last one. Then exits with STATUS.
finish() {
  if flock -x -n 7; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  exit "$1"
}

if [ -n "${KV_DISPLAY:-}" ]; then
  export DISPLAY=$KV_DISPLAY
elif [ "$xvfb" = 1 ]; then
  unset DISPLAY
  xpid=""
  cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null || true; }
  trap cleanup EXIT
  for attempt in 1 2 3 4 5 6 7 8; do
    num=$(
      exec 8>/tmp/.kv-display.lock
      flock 8
      n=$(( $(cat /tmp/.kv-display-counter 2>/dev/null || echo 0) + 1 ))
      [ "$n" -gt 400 ] && n=1
      echo "$n" > /tmp/.kv-display-counter
      echo $(( 100 + n ))
    )
    [ -e "/tmp/.X11-unix/X$num" ] || [ -e "/tmp/.X$num-lock" ] && continue
    Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$num" ] && break
      kill -0 "$xpid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$num" ]; then
      export DISPLAY=":$num"
      break
    fi
    xpid=""
  done
  [ -n "${DISPLAY:-}" ] || { echo "wine-run: no Xvfb display could be started" >&2; exit 1; }
fi
status=0
"$wine" "$prog" "$@" || status=$?
finish $status
