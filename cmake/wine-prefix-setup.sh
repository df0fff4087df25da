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
  # dialog would wait on a display nobody looks at until the test's timeout. No debugger
  # is started for it: the one wine starts by itself ends the crashed process with exit
  # code 0, so that a suite that crashed halfway would pass; without it the process ends
  # with the exception's code.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\n"Debugger"=""\n"Auto"="0"\n\n'
  if [ "$mode" = xvfb ]; then
    # Xvfb has no window manager: a managed window that is hidden or destroyed makes wine
    # wait 2 s for a withdrawn state that never comes. On a real display windows keep
    # their window manager.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n\n'
  fi
} > "$reg"

"$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
wineserver -w 2>/dev/null || true

# ---- Fonts and the clock of the meters' screens -------------------------------------------
# The layouts are drawn for MS Sans Serif, which wine lacks: its stand-in would be DejaVu
# Sans, a fifth wider, and captions, read-outs and the end-time field would be cut. FreeSans
# (fonts-freefont-ttf) has MS Sans Serif's metrics within a pixel over the layouts' texts,
# and Latin, Cyrillic, Hebrew and Devanagari glyphs; the characters it lacks come from the
# faces linked to it: DejaVu Sans, then WenQuanYi Micro Hei for Chinese and Japanese. An
# Arabic interface asks for Microsoft Sans Serif (ui/Fonts.h): FreeSerif stands in, the one
# installed face with MS Sans Serif's Latin metrics that holds Arabic letters and joins them
# itself (a linked face would show them apart). Window captions are in MS Shell Dlg, which
# wine maps to Tahoma: FreeSerif stands in for Tahoma too, as the one face that shapes both
# Arabic and Devanagari titles. The fonts are found through fontconfig.
for font in /usr/share/fonts/truetype/freefont/FreeSans.ttf \
            /usr/share/fonts/truetype/freefont/FreeSerif.ttf \
            /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
            /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
  [ -f "$font" ] || echo "wine-prefix-setup: $font is missing (see the packages in ./kv);" \
                         "the meters' screens will show other faces" >&2
done

# multi_sz TEXT... : a REGEDIT4 hex(7) value holding the strings given.
multi_sz() {
  local s out="hex(7):"
  for s in "$@"; do out+=$(printf '%s' "$s" | od -An -tx1 -v | tr -s ' \n' ',,' | sed 's/^,//'); out+="00,"; done
  printf '%s00' "$out"
}

# logfont HEIGHT WEIGHT FACE : a LOGFONTW (92 bytes) as REGEDIT4 hex bytes, pitch and
# family as wine's own caption font (variable pitch, swiss).
logfont() {
  python3 - "$@" <<'PY'
import struct, sys
height, weight, face = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
lf = struct.pack('<5l8B', height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0x22)
lf += face.encode('utf-16-le').ljust(64, b'\0')
print(','.join('%02x' % b for b in lf))
PY
}

fonts_reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg" "$fonts_reg"' EXIT
{
  printf 'REGEDIT4\n\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\n'
  printf '"MS Sans Serif"="FreeSans"\n"Microsoft Sans Serif"="FreeSerif"\n\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n"Tahoma"="FreeSerif"\n\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\n'
  printf '"FreeSans"=%s\n' "$(multi_sz 'DejaVuSans.ttf,DejaVu Sans' 'wqy-microhei.ttc,WenQuanYi Micro Hei')"
  printf '"FreeSerif"=%s\n' "$(multi_sz 'wqy-microhei.ttc,WenQuanYi Micro Hei')"
  printf '"Tahoma"=%s\n\n' "$(multi_sz 'wqy-microhei.ttc,WenQuanYi Micro Hei')"
  # The window captions' font, MS Shell Dlg at 8 points, in regular rather than bold
  # weight: wine links no face into a bold font, and Chinese and Japanese captions would
  # show empty boxes.
  printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\n"CaptionFont"=hex:%s\n\n' \
    "$(logfont -11 400 'MS Shell Dlg')"
  # The simulated-time read-out is the time of day in the user's long time format; a
  # 24-hour clock makes it read like the end-time field (00:00:01:000000) rather than
  # "12:00:01 AM:000000", which runs into the screen's edge.
  printf '[HKEY_CURRENT_USER\\Control Panel\\International]\n"sTimeFormat"="HH:mm:ss"\n\n'
} > "$fonts_reg"
"$wine" regedit /S "Z:${fonts_reg//\//\\}" >/dev/null 2>&1
wineserver -w 2>/dev/null || true
