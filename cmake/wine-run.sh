#!/usr/bin/env bash
# Runs a Windows program under wine with a prefix of its own.
#   wine-run.sh [--xvfb] PROGRAM.exe [ARGS...]
#   wine-run.sh --prepare PROGRAM.exe   only prepares the Xvfb prefix that runs of PROGRAM
#                                       use (PROGRAM need not be built yet), and exits
# The prefix lives in $KV_WINEPREFIX, or beside the program's build tree: `wineprefix` for
# runs on a private Xvfb server, `wineprefix-display` for runs on the user's display (the
# two differ in their window-manager setting, see wine-prefix-setup.sh). A prefix is
# created once, under a lock, so that runs started in parallel do not race on it, and set
# up again whenever wine-prefix-setup.sh changes.
# With KV_WINEPREFIX_FRESH=1 the prefix in $KV_WINEPREFIX is made anew for every run as a
# copy of the prepared Xvfb prefix: each test suite gets one of its own, so that suites can
# run in parallel without their windows, desktops or registries meeting.
# With KV_WINEPREFIX_FROM naming a ready Xvfb prefix, a new Xvfb prefix is a copy of it: a
# copy takes a second, wine's own set-up about 15 s of a core.
# With --xvfb the program runs on a private Xvfb server (window-creating suites, the
# demo), unless KV_DISPLAY names a display to use instead.
# Kept session: runs on the prepared Xvfb prefix (`./kv run`, the demo) leave its wine
# server and its Xvfb display running for KV_WINE_LINGER seconds (5 by default, 0 for
# none), so that the next run within that time starts in a tenth of a second instead of
# a second and a half; whatever stays ends by itself when that time has passed.
set -euo pipefail
# Descriptors the caller left open (a pipe it reads to its end, a lock) are closed: a
# wine server or display kept after the run would hold them, and the caller would wait.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  # (255 is the shell's own copy of this script, closed on exec.)
  [ "$fd" -gt 2 ] 2>/dev/null && [ "$fd" != 255 ] && eval "exec $fd>&-" 2>/dev/null || true
done
xvfb=0 prepare=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
if [ "${1:-}" = "--prepare" ]; then prepare=1 xvfb=1; shift; fi
prog=$1; shift
[ "$prepare" = 0 ] || mkdir -p "$(dirname "$prog")"
here=$(cd "$(dirname "$prog")" && pwd)
cmake_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET, no browser engine, and no menu entries or file associations for the desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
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
      [ -n "${KV_QUIET_PREPARE:-}" ] || echo "kv: preparing the wine prefix $dir (once, about 15 s)" >&2
      export WINEPREFIX=$dir
      local from=${KV_WINEPREFIX_FROM:-}
      if [ "$kind" = xvfb ] && [ -n "$from" ] && [ ! -e "$dir" ] &&
         [ "$(cat "$from/.kv-setup" 2>/dev/null)" = "$setup_stamp" ]; then
        # Whole or not at all: a run looks for the prefix's stamp without the lock.
        rm -rf "$dir.copy"
        cp -a "$from" "$dir.copy"
        mv "$dir.copy" "$dir"
        exit 0
      fi
      if [ ! -f "$dir/system.reg" ]; then
        "$wine" wineboot --init >/dev/null 2>&1 9>&- || true
        wineserver -w 2>/dev/null || true
      fi
      bash "$cmake_dir/wine-prefix-setup.sh" "$kind" 9>&-
      echo "$setup_stamp" > "$dir/.kv-setup"
    fi
  ) 9>"$dir.lock"
}

if [ "$prepare" = 1 ]; then
  ensure_prefix "$prepared" xvfb
  exit 0
fi

session=0
if [ -n "${KV_WINEPREFIX:-}" ] && [ "${KV_WINEPREFIX_FRESH:-}" = 1 ]; then
  KV_QUIET_PREPARE=1 ensure_prefix "$prepared" xvfb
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
  linger=${KV_WINE_LINGER:-5}
  [[ "$linger" =~ ^[0-9]+$ ]] || linger=5
  [ "$xvfb" = 1 ] && [ -z "${KV_DISPLAY:-}" ] && [ "$linger" -gt 0 ] && session=1
fi

# Every run holds a shared lock on its prefix while it runs, so that the last one out
# knows it is last (and a kept session is not ended under a run). No child inherits the
# lock's descriptors: a wine server that outlives the run would hold the lock with them.
exec 7>"$WINEPREFIX.users"
flock -s 7

# start_xvfb : a new Xvfb server on a free display, which it picks itself and names on
# -displayfd once it accepts connections. Sets xvfb_pid and xvfb_display; false when none
# could be started.
start_xvfb() {
  local fifo num=""
  fifo=$(mktemp -u /tmp/.kv-xvfb.XXXXXX)
  mkfifo "$fifo"
  # Its own session: a kept display must not go with the terminal's Ctrl-C.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 6>&- 7>&- &
  xvfb_pid=$!
  read -r -t 20 num < "$fifo" || true
  rm -f "$fifo"
  if [[ "$num" =~ ^[0-9]+$ ]]; then
    xvfb_display=":$num"
    return 0
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  return 1
}

# finish STATUS : ends the wine processes the program leaves behind in the prefix (its
# desktop and services) before the caller takes their display away, so that none of them
# reports a broken X connection (they would linger two seconds and then do just that);
# the server writes the registry out as it stops. A run that shares its prefix with
# others still running leaves the processes to the last one. The last one also ends a
# display kept by an earlier run on the prefix: that run's watcher, woken by the server's
# end, finds this run still on and leaves the display to it (left alone, every display kept
# before a run without --xvfb stayed for good). Then exits with STATUS.
finish() {
  if flock -x -n 7; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    local pid disp
    if { read -r pid disp < "$WINEPREFIX.session"; } 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      rm -f "$WINEPREFIX.session"
    fi
  fi
  exit "$1"
}

# ---- The kept session: one Xvfb display and the prefix's wine server ---------------------
# $WINEPREFIX.session holds "XVFB_PID DISPLAY" of the kept display; a run uses it while it
# holds $WINEPREFIX.display (runs in parallel take private displays: a screenshot reads
# the display, and two meters would overlap). The last run to end writes its token into
# $WINEPREFIX.token and leaves a watcher that ends the display once the server has ended
# by itself (`wineserver -p`), unless a later run has taken over by then.

# session_display : the kept display if it is free and alive, else a new one kept.
session_display() {
  local pid disp
  if [ -f "$WINEPREFIX.session" ] && read -r pid disp < "$WINEPREFIX.session" && kill -0 "$pid" 2>/dev/null &&
     [ -e "/tmp/.X11-unix/X${disp#:}" ]; then
    xvfb_display=$disp
    return 0
  fi
  start_xvfb || return 1
  echo "$xvfb_pid $xvfb_display" > "$WINEPREFIX.session"
}

# session_end : hands the kept session to a watcher that ends its display after the server.
session_end() {
  local token="$$.$(date +%s%N)"
  echo "$token" > "$WINEPREFIX.token"
  (
    exec </dev/null >/dev/null 2>&1 6>&- 7>&-
    trap '' HUP INT  # the terminal's end or Ctrl-C must not leave the display behind
    wineserver -w || true
    # Every watcher wakes as the server ends: only the last run's goes on.
    [ "$(cat "$WINEPREFIX.token" 2>/dev/null)" = "$token" ] || exit 0
    exec 7>"$WINEPREFIX.users"
    flock -x -n 7 || exit 0                                  # a run is on: it hands over itself
    [ "$(cat "$WINEPREFIX.token" 2>/dev/null)" = "$token" ] || exit 0   # one just ended
    local pid disp
    if { read -r pid disp < "$WINEPREFIX.session"; } 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      rm -f "$WINEPREFIX.session"
    fi
  ) &
  disown
}

xpid=""
# On every way out (an interrupted run too): the private display goes, a kept one is
# handed to its watcher.
cleanup() {
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null || true; fi
  if [ "$session" = 1 ]; then session=0; session_end; fi
}
trap cleanup EXIT
if [ -n "${KV_DISPLAY:-}" ]; then
  export DISPLAY=$KV_DISPLAY
elif [ "$xvfb" = 1 ]; then
  unset DISPLAY
  if [ "$session" = 1 ]; then
    exec 6>"$WINEPREFIX.display"
    if flock -x -n 6 && session_display; then
      export DISPLAY=$xvfb_display
    else
      session=0
    fi
  fi
  if [ -z "${DISPLAY:-}" ]; then
    start_xvfb || { echo "wine-run: no Xvfb display could be started" >&2; exit 1; }
    xpid=$xvfb_pid
    export DISPLAY=$xvfb_display
  fi
fi

if [ "$session" = 1 ]; then
  # A server started here, with its system processes, is started apart from the program:
  # they would otherwise keep the caller's output open for as long as they run.
  if wineserver -p"$linger" </dev/null >/dev/null 2>&1 6>&- 7>&-; then
    "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 6>&- 7>&- || true
  fi
fi

status=0
"$wine" "$prog" "$@" 6>&- 7>&- || status=$?
[ "$session" = 1 ] && exit "$status"   # the server ends by itself, the display after it
finish $status
