#!/usr/bin/env bash
# A full disk without root: a file-size limit (ulimit -f) with SIGXFSZ ignored makes every
# write past 16 KiB short, for the meter's recording as for kvhost's own files. The run
# must fail even with --accept-cut, naming the system's reason (never the size limit),
# keep every whole record written, and leave no output file that could not be written.
#   full-disk.sh BIN_DIR WINE_RUN WORK_DIR
set -euo pipefail
bin=$1 wine_run=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export KV_WINEPREFIX=$work/prefix
# The prefix is prepared before the limit: wine writes far more than 16 KiB to make one.
bash "$wine_run" --xvfb "$bin/kvhost.exe" texts >/dev/null 2>&1
printf 'rc\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n' > rc.cir
status=0
output=$( (trap '' XFSZ; ulimit -f 16
          exec bash "$wine_run" --xvfb "$bin/kvhost.exe" run rc.cir --meter time --timebase 1mS --end 40ms \
               --accept-cut --timeout 300 --out out) 2>&1 | grep -v -e '^wineserver:' -e ' points/s') || status=$?
fail() { echo "full-disk: $*"; echo "kvhost said: $output"; exit 1; }
# 16384 bytes hold 819 records of 20 and 4 bytes of the 820th.
want="kvhost: the recording stopped after 819 points: "
[ "$status" = 1 ] || fail "status $status, not 1"
[[ $output == "$want"* ]] || fail "expected '$want…'"
[[ $output != *"size limit"* ]] || fail "a full disk is not the size limit"
[[ $output == *"cannot write points.csv: "?* ]] || fail "points.csv could not be written and must say why"
[ "$(wc -l <<<"$output")" = 1 ] || fail "one line expected"
[ ! -e out/points.csv ] || fail "points.csv was left behind"
[ "$(stat -c %s out/recording.Osc)" = 16384 ] || fail "the recording keeps every record written"
grep -q "0132;Kavorel.dll;.*recording stopped after 819 points: " out/journal.txt || fail "no journal line"
# The records written are whole: the export takes the 819, leaving out the fragment.
exported=$(bash "$wine_run" "$bin/kvhost.exe" export out/recording.Osc --out out/export.csv 2>&1 | grep -v '^wineserver:')
[[ $exported == *"ends in a fragment of 4 of the 20 bytes"*"819 points in out/export.csv"* ]] || fail "export: $exported"
[ "$(wc -l < out/export.csv)" = 820 ] || fail "export.csv rows"
echo "full-disk: ok"
