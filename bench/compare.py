#!/usr/bin/env python3
"""Compares a meter run of the bench with the analytic solution and with ngspice.

    compare.py time NETLIST POINTS_CSV EXAMPLE
    compare.py freq NETLIST POINTS_CSV EXAMPLE --axis log|lin --fq HZ --decades N

Prints one tab-separated line; each figure is "-" when there is no such reference (no
analytic formula for the example, ngspice not installed or failing).
Time meter: points, then against the analytic formula and against ngspice the largest
|meter - reference| as a percentage of the reference's peak-to-peak span over the run.
Frequency meter: points, then against each reference the largest amplitude error as a
percentage of the reference amplitude and the largest phase difference in degrees.

ngspice runs the same netlist with a small maximum step (time) or at the meter's own
frequencies (frequency), and the reference is interpolated at the meter's times. Both
references count the meter as what it is in the bench, its 0.01 ohm in series, so that
they compare like with like; the points are in full precision (a frequency run's
points.csv comes from the meter's own data, not from its four-digit read-out).
"""
import argparse
import bisect
import cmath
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile


def read_points(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return [[float(x) for x in r] for r in rows[1:] if r]


# The meter's series resistance in the bench (its record's first value).
METER_OHMS = 0.01


# --- analytic solutions of the examples, the meter's resistance in series -----------------

def rc_step(t):
    r = 1000.0 + METER_OHMS
    return 5.0 / r * math.exp(-t / (r * 1e-6))


def rl_sine(t):
    r, l, v, f = 1000.0 + METER_OHMS, 1.0, 10.0, 100.0
    w = 2 * math.pi * f
    z = math.hypot(r, w * l)
    phi = math.atan2(w * l, r)
    return v / z * (math.sin(w * t - phi) + math.sin(phi) * math.exp(-t * r / l))


def rlc_bandpass(f):
    w = 2 * math.pi * f
    return 1.0 / complex(100.0 + METER_OHMS, w * 10e-3 - 1.0 / (w * 100e-9))


def rc_lowpass_ac(f):
    w = 2 * math.pi * f
    return 1.0 / complex(1000.0 + METER_OHMS, -1.0 / (w * 1e-6))


ANALYTIC_TIME = {"rc_step": rc_step, "rl_sine": rl_sine}
ANALYTIC_FREQ = {"rlc_bandpass": rlc_bandpass, "rc_lowpass_ac": rc_lowpass_ac}


# --- ngspice ----------------------------------------------------------------------------

def strip_analyses(netlist_text):
    """The netlist without its analysis cards and .end, continuation lines kept."""
    keep = []
    for line in netlist_text.splitlines():
        low = line.strip().lower()
        if low.startswith((".tran", ".ac", ".end", ".control", ".endc", ".op")):
            continue
        keep.append(line)
    return keep


METER_CARD = re.compile(r"^(\s*)(vins\d+)(\s+)(\S+)(\s+)(\S+)(.*)$", re.IGNORECASE)


def with_meter_resistance(lines):
    """Each meter VINSn a b 0 as the bench has it: the zero-volt source that ngspice
    measures i(vinsn) through, then the meter's 0.01 ohm to b."""
    out = []
    for line in lines:
        m = METER_CARD.match(line)
        if not m:
            out.append(line)
            continue
        lead, name, s1, a, s2, b, rest = m.groups()
        inner = f"kv_{name.lower()}_r"
        out.append(f"{lead}{name}{s1}{a}{s2}{inner}{rest}")
        out.append(f"R_{name.lower()}_meter {inner} {b} {METER_OHMS!r}")
    return out


def run_ngspice(lines, analysis, vector):
    ngspice = shutil.which("ngspice")
    if not ngspice:
        return None
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.txt")
        cir = os.path.join(d, "run.cir")
        with open(cir, "w") as f:
            f.write("\n".join(with_meter_resistance(lines)) + "\n")
            f.write(analysis + "\n")
            f.write(".control\nset wr_singlescale\nset wr_vecnames\nrun\n")
            f.write(f"wrdata {out} {vector}\nquit\n.endc\n.end\n")
        try:
            subprocess.run([ngspice, "-b", cir], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300, check=False)
        except (OSError, subprocess.TimeoutExpired):
            return None
        if not os.path.exists(out):
            return None
        data = []
        with open(out) as f:
            for line in f:
                parts = line.split()
                try:
                    data.append([float(p) for p in parts])
                except ValueError:
                    continue  # the header line
        return data


def interpolate(xs, ys, x):
    i = bisect.bisect_left(xs, x)
    if i <= 0:
        return ys[0]
    if i >= len(xs):
        return ys[-1]
    x0, x1 = xs[i - 1], xs[i]
    if x1 == x0:
        return ys[i]
    return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - x0) / (x1 - x0)


def time_deviation(points, reference):
    ref = [reference(t) for t, _ in points]
    span = max(ref) - min(ref)
    if span == 0:
        return None
    return 100.0 * max(abs(i - r) for (_, i), r in zip(points, ref)) / span


def compare_time(netlist, points, example):
    analytic = ANALYTIC_TIME.get(example)
    a = time_deviation(points, analytic) if analytic else None
    end = points[-1][0]
    step = min(points[1][0] - points[0][0], end / 300) / 20 if len(points) > 1 else end / 1e4
    data = run_ngspice(strip_analyses(open(netlist).read()),
                       f".tran {step:.6g} {end * 1.001:.6g} 0 {step:.6g} uic", "i(vins1)")
    n = None
    if data:
        ts = [r[0] for r in data]
        vs = [r[1] for r in data]
        n = time_deviation(points, lambda t: interpolate(ts, vs, t))
    return a, n


def meter_frequencies(axis, fq, decades):
    if axis == "lin":
        return [1 + k * (fq - 1) / 120 for k in range(120)]
    return [10 ** (k * decades / 120) for k in range(120)]


def freq_deviation(points, freqs, reference):
    amp_err = 0.0
    phase_err = 0.0
    for (_, amp, ph), f in zip(points, freqs):
        z = reference(f)
        ref_amp = abs(z)
        ref_ph = math.degrees(cmath.phase(z))
        if ref_amp > 0:
            amp_err = max(amp_err, 100.0 * abs(amp - ref_amp) / ref_amp)
        phase_err = max(phase_err, abs((ph - ref_ph + 180.0) % 360.0 - 180.0))
    return amp_err, phase_err


def compare_freq(netlist, points, example, axis, fq, decades):
    freqs = meter_frequencies(axis, fq, decades)[: len(points)]
    analytic = ANALYTIC_FREQ.get(example)
    a = freq_deviation(points, freqs, analytic) if analytic else None
    lines = strip_analyses(open(netlist).read())
    if axis == "lin":
        analysis = f".ac lin 120 1 {freqs[-1]!r}"
    else:
        per_decade = round(120 / decades)
        analysis = f".ac dec {per_decade} 1 {10 ** (119 * decades / 120)!r}"
    data = run_ngspice(lines, analysis, "i(vins1)")
    n = None
    if data and len(data) >= len(freqs):
        table = {}
        fs = [r[0] for r in data]
        re_ = [r[1] for r in data]
        im_ = [r[2] if len(r) > 2 else 0.0 for r in data]

        def ngs(f):
            return complex(interpolate(fs, re_, f), interpolate(fs, im_, f))

        n = freq_deviation(points, freqs, ngs)
    return a, n


def fmt(v, kind):
    if kind == "time":
        return "-" if v is None else f"{v:.3f} %"
    if v is None:
        return "-\t-"
    amp, ph = v
    return f"{amp:.4f} %\t{ph:.3f} deg"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("meter", choices=["time", "freq"])
    p.add_argument("netlist")
    p.add_argument("points")
    p.add_argument("example")
    p.add_argument("--axis", default="log")
    p.add_argument("--fq", type=float, default=1e6)
    p.add_argument("--decades", type=int, default=6)
    args = p.parse_args()
    points = read_points(args.points)
    if not points:
        print("\t".join(["0"] + ["-"] * (2 if args.meter == "time" else 4)))
        return 1
    if args.meter == "time":
        a, n = compare_time(args.netlist, points, args.example)
    else:
        a, n = compare_freq(args.netlist, points, args.example, args.axis, args.fq, args.decades)
    print(f"{len(points)}\t{fmt(a, args.meter)}\t{fmt(n, args.meter)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
