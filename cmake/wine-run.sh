#!/usr/bin/env bash
# Runs a Windows program under wine with a prefix of its own.
#   wine-run.sh [--xvfb] PROGRAM.exe [ARGS...]
# The prefix lives in $KV_WINEPREFIX, or beside the program's build tree; it is created
# once, under a lock, so that suites started in parallel do not race on its creation.
# With --xvfb the program runs on a private Xvfb server (window-creating suites, the
# demo), unless KV_DISPLAY names a display to use instead. Display numbers are handed out
# under a lock: parallel `xvfb-run -a` starts race for the same number.
set -euo pipefail
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
prog=$1; shift
here=$(cd "$(dirname "$prog")" && pwd)
export WINEPREFIX=${KV_WINEPREFIX:-$(dirname "$here")/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
wine=$(command -v wine || command -v wine64)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      wineserver -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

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
  status=0
  "$wine" "$prog" "$@" || status=$?
  exit $status
fi
exec "$wine" "$prog" "$@"
