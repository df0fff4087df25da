#!/usr/bin/env bash
# Prepares a new wine prefix for the project's programs; wine-run.sh calls it once per
# prefix (again whenever this file changes), with WINEPREFIX set and wine on PATH.
#   wine-prefix-setup.sh xvfb|display
# xvfb: a prefix for the private Xvfb displays of the suites and the demo; display: the
# prefix that `./kv open` uses on the user's own display.
set -euo pipefail
mode=$1
wine=$(command -v wine || command -v wine64)
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT

{
  printf 'REGEDIT4\n\n'
  # A crash prints its backtrace on the console and ends the process at once; the crash
  # dialog would wait on a display nobody looks at until the test's timeout.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n\n'
  if [ "$mode" = xvfb ]; then
    # Xvfb has no window manager: a managed window that is hidden or destroyed makes wine
    # wait 2 s for a withdrawn state that never comes. On a real display windows keep
    # their window manager.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n\n'
  fi
} > "$reg"

"$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
wineserver -w 2>/dev/null || true
