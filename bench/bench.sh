#!/usr/bin/env bash
# Benchmarks: every kvbench_* program of both builds, each printing its own figures and
# the ratios it measured side by side in one run.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for b in build/native/bin/kvbench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
for b in build/win64/bin/kvbench_*.exe; do
  [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  bash cmake/wine-run.sh --xvfb "$b" || status=1
done
# The solver's accuracy over the time bases, against ngspice on the same netlists.
if [ -x build/native/bin/kvsolve ]; then
  echo "== solver accuracy (benchmarks/solver/accuracy.py)"
  python3 benchmarks/solver/accuracy.py build/native/bin/kvsolve || status=1
fi
exit $status
