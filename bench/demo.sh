#!/usr/bin/env bash
# The main job: the bench host drives the meters of the real Kavorel.dll. Run by
# `./kv demo` after `./kv build`, from the repository root.
#
# First the meter's texts in all thirteen interface languages, then each example circuit
# through `kvhost run` into out/demo/<example>/; each has a function of its own
# (demo_<example>) that adds a row to the time-meter or the frequency-meter table (points,
# largest deviation from the analytic formula and from ngspice); add a function and list
# it in EXAMPLES to add a row. Each run's picture, run.png and run.svg, is drawn beside it.
set -uo pipefail
cd "$(dirname "$0")/.."

KVHOST=(bash cmake/wine-run.sh --xvfb out/bin/kvhost.exe)
# No run of the examples takes a minute; a run that hangs is ended rather than waited for.
TIMEOUT=(--timeout 10min)
# Debian's python3 has the plotting library (python3-matplotlib) for run.png.
PLOT_PYTHON=/usr/bin/python3
[ -x "$PLOT_PYTHON" ] || PLOT_PYTHON=python3
OUT=out/demo
EXAMPLES=(rc_step rl_sine half_wave rlc_bandpass rc_lowpass_ac rc_step_ref half_wave_spec rl_sine_trigger)
TIME_ROWS=()
FREQ_ROWS=()
status=0

# kvhost_run EXAMPLE NETLIST ARGS... : one meter run of NETLIST into $OUT/EXAMPLE and the
# picture of the whole run (run.png, run.svg); the exit status of kvhost.
kvhost_run() {
  local name=$1 netlist=$2
  shift 2
  mkdir -p "$OUT/$name"
  "${KVHOST[@]}" run "$netlist" "$@" "${TIMEOUT[@]}" --out "$OUT/$name" || return
  "$PLOT_PYTHON" bench/plot_run.py "$OUT/$name" --netlist "$netlist" | sed 's/^/  /' || true
}

# points EXAMPLE : number of data rows in its points.csv.
points() {
  local f="$OUT/$1/points.csv"
  [ -f "$f" ] && echo $(( $(wc -l < "$f") - 1 )) || echo 0
}

# time_row EXAMPLE POINTS ANALYTIC NGSPICE : one line of the time-meter table.
time_row() { TIME_ROWS+=("$(printf '%-16s %7s %14s %14s' "$@")"); }
# freq_row EXAMPLE POINTS AMP PHASE AMP PHASE : one line of the frequency-meter table
# (against the analytic formula, then against ngspice).
freq_row() { FREQ_ROWS+=("$(printf '%-16s %7s %11s %10s %11s %10s' "$@")"); }

# compared METER EXAMPLE [compare.py options] : points, deviation from the analytic solution
# and from ngspice, as compare.py prints them.
compared() {
  local meter=$1 name=$2; shift 2
  python3 bench/compare.py "$meter" "bench/examples/$name.cir" "$OUT/$name/points.csv" "$name" "$@"
}

# example_options EXAMPLE : the options of its run as bench/examples/runs.txt gives them
# (the Pascal host's comparison runs with the same), one a line.
example_options() {
  awk -v n="$1" '$1 == n { for (i = 2; i <= NF; i++) print $i; exit }' bench/examples/runs.txt
}

# option_value NAME OPTIONS... : the value that follows option NAME.
option_value() {
  local name=$1; shift
  while [ $# -gt 1 ]; do [ "$1" = "$name" ] && { echo "$2"; return; }; shift; done
}

# freq_example EXAMPLE FQ DECADES : a sweep and its table row.
freq_example() {
  local name=$1 fq=$2 decades=$3 opts
  mapfile -t opts < <(example_options "$name")
  echo "== $name (frequency meter, $(option_value --freq-range "${opts[@]}") range)"
  if ! kvhost_run "$name" "bench/examples/$name.cir" "${opts[@]}"; then
    freq_row "$name" "$(points "$name")" failed failed failed failed
    return 1
  fi
  local n aa ap ga gp
  IFS=$'\t' read -r n aa ap ga gp < <(compared freq "$name" --axis log --fq "$fq" --decades "$decades")
  freq_row "$name" "$n" "$aa" "$ap" "$ga" "$gp"
}

# time_example EXAMPLE : a run and its table row.
time_example() {
  local name=$1 opts
  mapfile -t opts < <(example_options "$name")
  echo "== $name (time-domain meter, $(option_value --timebase "${opts[@]}") per division)"
  if ! kvhost_run "$name" "bench/examples/$name.cir" "${opts[@]}"; then
    time_row "$name" "$(points "$name")" failed failed
    return 1
  fi
  local n a g
  IFS=$'\t' read -r n a g < <(compared time "$name")
  time_row "$name" "$n" "$a" "$g"
}

demo_rc_step() { time_example rc_step; }
demo_rl_sine() { time_example rl_sine; }
demo_half_wave() { time_example half_wave; }
demo_rlc_bandpass() { freq_example rlc_bandpass 1e6 6; }
demo_rc_lowpass_ac() { freq_example rc_lowpass_ac 1e6 6; }

# The screen tools: the RC step run after its 2 kOhm variant, which the meter holds as the
# reference overlay (dim, under the live trace in meter.png), markers A and B at 1 ms and
# 3 ms, the measurements printed, the screen's CSV in screen.csv.
demo_rc_step_ref() {
  local name=rc_step_ref opts
  mapfile -t opts < <(example_options rc_step)
  echo "== $name (time-domain meter, the 2 kOhm step held as reference, markers at 1 ms and 3 ms)"
  if ! kvhost_run "$name" bench/examples/rc_step.cir "${opts[@]}" \
       --reference bench/examples/rc_step_2k.cir --markers 0.001,0.003 --measure; then
    time_row "$name" "$(points "$name")" failed failed
    return 1
  fi
  local n a g
  IFS=$'\t' read -r n a g < <(python3 bench/compare.py time bench/examples/rc_step.cir "$OUT/$name/points.csv" rc_step)
  time_row "$name" "$n" "$a" "$g"
}

# The spectrum and the trigger: the half-wave rectifier's diode current over three periods
# with its spectrum (spectrum.png: the 50 Hz fundamental and its harmonics, the peaks, DC
# and THD printed); the RL sine on the cyclic display triggered on its rising edge at 2 mA,
# with the scale labels (meter.png: the sweep starts at the crossing).
demo_half_wave_spec() {
  local name=half_wave_spec
  echo "== $name (time-domain meter, the spectrum of the whole run)"
  if ! kvhost_run "$name" bench/examples/half_wave.cir --meter time --timebase 500uS --end 00:00:00:060000 --range 10mA \
       --spectrum --measure; then
    time_row "$name" "$(points "$name")" failed failed
    return 1
  fi
  local n a g
  IFS=$'\t' read -r n a g < <(python3 bench/compare.py time bench/examples/half_wave.cir "$OUT/$name/points.csv" half_wave)
  time_row "$name" "$n" "$a" "$g"
}

demo_rl_sine_trigger() {
  local name=rl_sine_trigger
  echo "== $name (time-domain meter, cyclic display triggered on the rising edge at 2 mA, scale labels)"
  if ! kvhost_run "$name" bench/examples/rl_sine.cir --meter time --timebase 1mS --end 00:00:00:040000 --range 5mA \
       --trigger rise,2mA --labels; then
    time_row "$name" "$(points "$name")" failed failed
    return 1
  fi
  local n a g
  IFS=$'\t' read -r n a g < <(python3 bench/compare.py time bench/examples/rl_sine.cir "$OUT/$name/points.csv" rl_sine)
  time_row "$name" "$n" "$a" "$g"
}

# The rows of `kvhost texts` as a table a reader can scan: language, its identifier and
# the meter's name in it, one language a row. The printed line and the identity are shown
# once when every language follows the same pattern, and per language where one does not.
show_texts() {
  python3 -c '
import sys
rows = [l.rstrip("\r\n").split("\t") for l in sys.stdin if l[:1].isdigit()]
print("  %-11s %4s  %s" % ("language", "id", "name of the meter (its printout: \"Components Kavorel: NAME:\")"))
odd = []
for r in rows:
    if len(r) != 6:
        odd.append("\t".join(r)); continue
    lang, language, name, printed, ident, fields = r
    print("  %-11s %4s  %s" % (language, lang, name))
    if printed != "Components Kavorel: %s:" % name:
        odd.append("%s printout: %s" % (language, printed))
idents = {(r[4], r[5]) for r in rows if len(r) == 6}
for ident, fields in sorted(idents):
    print("  identity%s: %s  (%s)" % ("" if len(idents) == 1 else " of some languages", ident, fields))
for o in odd:
    print("  unexpected: " + o)
print("  %d languages" % len(rows))
'
}

demo_texts() {
  echo "== the meter's texts in its interface languages (kvhost texts)"
  local texts
  if ! texts=$("${KVHOST[@]}" texts); then status=1; fi
  printf '%s\n' "$texts" | show_texts
  printf '%s\n' "$texts" | grep -v '^[0-9]' | grep -v '^lang' || true  # the journal, if any
}

demo_texts
for example in "${EXAMPLES[@]}"; do
  "demo_$example" || status=1
done
if [ ${#TIME_ROWS[@]} -gt 0 ]; then
  echo
  echo "Time-domain meter: largest |meter - reference| over the run, as a share of the reference's"
  echo "peak-to-peak span. References, the meter's 0.01 ohm in series: the analytic formula of the"
  echo "circuit, ngspice with a fine step."
  printf '%-16s %7s %14s %14s\n' example points "vs formula" "vs ngspice"
  printf '%s\n' "${TIME_ROWS[@]}"
fi
if [ ${#FREQ_ROWS[@]} -gt 0 ]; then
  echo
  echo "Frequency meter: largest amplitude error (share of the reference amplitude) and phase"
  echo "difference over the 120 points, in full precision. References, the meter's 0.01 ohm in"
  echo "series: the analytic formula of the circuit, ngspice .ac at the meter's frequencies."
  printf '%-16s %7s %22s %22s\n' "" "" "vs formula" "vs ngspice"
  printf '%-16s %7s %11s %10s %11s %10s\n' example points amplitude phase amplitude phase
  printf '%s\n' "${FREQ_ROWS[@]}"
fi
if [ ${#TIME_ROWS[@]} -gt 0 ] || [ ${#FREQ_ROWS[@]} -gt 0 ]; then
  if command -v ngspice >/dev/null; then
    echo "(- : the circuit has no analytic formula)"
  else
    echo "(- : the circuit has no analytic formula, or ngspice is not installed)"
  fi
fi
bash bench/pascal/same-points.sh "$OUT" || status=1
exit $status
