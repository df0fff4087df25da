#!/usr/bin/env bash
# Builds Free Pascal's win64 run-time library once, from Debian's fpc-source, into DEST
# (DEST/units/x86_64-win64 then holds the units that ppcx64 -Twin64 links against).
# Debian ships no win64 units, but its own ppcx64 targets win64 and assembles and links PE
# files itself. Its source package lacks rtl/x86_64/makefile.cpu, which only lists the
# CPU's include files for the Makefiles' dependencies, so we write it, and the Makefiles,
# which fpcmake regenerates from Makefile.fpc.
#   build-rtl.sh DEST PPCX64 FPCMAKE
set -euo pipefail
dest=$1 ppc=$2 fpcmake=$3
src=/usr/share/fpcsrc/3.2.2/rtl
stamp="$dest/units/x86_64-win64/system.ppu"
[ -f "$stamp" ] && [ "$stamp" -nt "$ppc" ] && exit 0

if [ ! -d "$src/win64" ]; then
  echo "build-rtl.sh: $src/win64 is missing: install fpc-source-3.2.2" >&2
  exit 1
fi
work="$dest/src"
rm -rf "$work" "$dest/units"
mkdir -p "$work"
cp -r "$src" "$work/rtl"
(
  cd "$work/rtl/x86_64"
  names=$(ls ./*.inc | sed 's|^\./||; s|\.inc$||' | tr '\n' ' ')
  printf 'CPUNAMES=%s\nCPUINCNAMES=$(addsuffix .inc,$(CPUNAMES))\n' "$names" > makefile.cpu
)
log="$dest/build-rtl.log"
(
  cd "$work/rtl/win64"
  "$fpcmake" -Twin64
  make all FPC="$ppc" OS_TARGET=win64 CPU_TARGET=x86_64 -j4
) > "$log" 2>&1 || {
  echo "build-rtl.sh: the win64 run-time library did not build; the end of $log:" >&2
  tail -20 "$log" >&2
  exit 1
}
mkdir -p "$dest/units"
rm -rf "$dest/units/x86_64-win64"
mv "$work/rtl/units/x86_64-win64" "$dest/units/"
rm -rf "$work"
