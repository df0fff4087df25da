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
EXAMPLES=(rc_step rl_sine half_wave rlc_bandpass rc_lowpass_ac)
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
row() { ROWS+=("$(printf '%-16s %-6s %7s %24s %24s' "$@")"); }

# compared METER EXAMPLE [compare.py options] : points, deviation from the analytic solution
# and from ngspice, as compare.py prints them.
compared() {
  local meter=$1 name=$2; shift 2
  python3 bench/compare.py "$meter" "bench/examples/$name.cir" "$OUT/$name/points.csv" "$name" "$@"
}

# freq_example EXAMPLE RANGE_KNOB FQ DECADES CURRENT_RANGE : a sweep and its table row.
freq_example() {
  local name=$1 range=$2 fq=$3 decades=$4 current=$5
  echo "== $name (frequency meter, $range range)"
  if ! kvhost_run "$name" --meter freq --freq-range "$range" --range "$current"; then
    row "$name" freq "$(points "$name")" failed failed
    return 1
  fi
  local n a g
  IFS=$'\t' read -r n a g < <(compared freq "$name" --axis log --fq "$fq" --decades "$decades")
  row "$name" freq "$n" "$a" "$g"
}

# time_example EXAMPLE TIMEBASE END CURRENT_RANGE : a run and its table row.
time_example() {
  local name=$1 timebase=$2 end=$3 current=$4
  echo "== $name (time-domain meter, $timebase per division)"
  if ! kvhost_run "$name" --meter time --timebase "$timebase" --end "$end" --range "$current"; then
    row "$name" time "$(points "$name")" failed failed
    return 1
  fi
  local n a g
  IFS=$'\t' read -r n a g < <(compared time "$name")
  row "$name" time "$n" "$a" "$g"
}

demo_rc_step() { time_example rc_step 1mS 00:00:00:010000 1mA; }
demo_rl_sine() { time_example rl_sine 2mS 00:00:00:020000 5mA; }
demo_half_wave() { time_example half_wave 500uS 00:00:00:043000 10mA; }
demo_rlc_bandpass() { freq_example rlc_bandpass Khz 1e6 6 5mA; }
demo_rc_lowpass_ac() { freq_example rc_lowpass_ac Khz 1e6 6 .5mA; }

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
  printf '%-16s %-6s %7s %24s %24s\n' example meter points "vs analytic" "vs ngspice"
  printf '%s\n' "${ROWS[@]}"
fi
exit $status
