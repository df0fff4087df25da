#!/usr/bin/env bash
# The main job: the bench host drives the meters of the real Kavorel.dll. Run by
# `./kv demo` after `./kv build`, from the repository root.
#
# Today: the meter's texts in all thirteen interface languages. Each example circuit gets
# a function of its own (demo_<example>) that runs it through `kvhost run` into
# out/demo/<example>/ and adds a row to the table (example, meter, points, largest
# deviation from the analytic solution and from ngspice); add a function and list it in
# EXAMPLES to add a row.
set -uo pipefail
cd "$(dirname "$0")/.."

KVHOST=(bash cmake/wine-run.sh --xvfb out/bin/kvhost.exe)
OUT=out/demo
EXAMPLES=()   # e.g. rc_step rl_sine rlc_bandpass rc_lowpass_ac half_wave, as they are added
ROWS=()
status=0

# kvhost_run EXAMPLE ARGS... : one meter run into $OUT/EXAMPLE; the exit status of kvhost.
kvhost_run() {
  local name=$1; shift
  mkdir -p "$OUT/$name"
  "${KVHOST[@]}" run "bench/examples/$name.cir" "$@" --out "$OUT/$name"
}

# points EXAMPLE : number of data rows in its points.csv.
points() {
  local f="$OUT/$1/points.csv"
  [ -f "$f" ] && echo $(( $(wc -l < "$f") - 1 )) || echo 0
}

# row EXAMPLE METER POINTS ANALYTIC NGSPICE : one line of the table.
row() { ROWS+=("$(printf '%-16s %-6s %7s %14s %14s' "$@")"); }

demo_texts() {
  echo "== the meter's texts (kvhost texts)"
  "${KVHOST[@]}" texts || status=1
}

demo_texts
for example in "${EXAMPLES[@]}"; do
  "demo_$example" || status=1
done
if [ ${#ROWS[@]} -gt 0 ]; then
  echo
  printf '%-16s %-6s %7s %14s %14s\n' example meter points "vs analytic" "vs ngspice"
  printf '%s\n' "${ROWS[@]}"
fi
exit $status
