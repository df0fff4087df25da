#!/usr/bin/env bash
# Runs a Windows program under wine with a prefix of its own.
#   wine-run.sh [--xvfb] PROGRAM.exe [ARGS...]
# The prefix lives in $KV_WINEPREFIX, or beside the program's build tree; it is created
# once, under a lock, so that suites started in parallel do not race on its creation.
# With --xvfb (or when no display is set and KV_XVFB=1) the program runs in a private
# Xvfb server, which window-creating suites need.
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

if [ "$xvfb" = 1 ] && [ -z "${KV_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$prog" "$@"
fi
[ -n "${KV_DISPLAY:-}" ] && export DISPLAY=$KV_DISPLAY
exec "$wine" "$prog" "$@"
