#!/usr/bin/env python3
"""Generated circuits through the bench, checked against ngspice.

    oracle.py --kvsolve KVSOLVE (--seeds A-B | --minutes N) [--jobs N] [--cache DIR] [--references FILE]
    oracle.py --kvhost KVHOST --wine-run WINE_RUN_SH --seeds A-B [--jobs N] [--cache DIR] [--references FILE]
    oracle.py --kvsolve KVSOLVE --refresh-references FILE [--seeds A-B] [--cache DIR]

Each seed makes one circuit (circuits.py). It runs through the real bench path, natively
(KVSOLVE: the netlist reader, the assembly and the solver, stepped as the transient engine
steps it, plus the frequency engine's solves when it has an AC source) or through the real
DLLs under wine (kvhost run, the time meter), and ngspice runs the same netlist with the
meter's 0.01 ohm in series, `.tran ... uic` and a breakpoint at every one of the meter's
points (a source's own where its corner falls on the point: see CORNER_AT_POINT). The
reference must have converged: it is solved again with half the step and the two must
agree within a tenth of the goal, halving on until they do (at most four times).
The figure is max |I - I_ref| over the meter's points over I_ref's peak-to-peak (over 1 nA,
a tenth of the meter's finest division, where it swings by less); the goal 0.2 % (1 % with
diodes); the sweep's is max |I - I_ref| over the largest |I_ref| (or 1 nA, or where more the
current whose 0.1 % is the rounding of the circuit's node voltages across the meter), 0.1 %.

Refusals: right when ngspice refuses the circuit too; any other refusal of a generated
(well-posed) circuit is a failure. Every circuit is counted in the coverage table, also
those skipped (the time base fits no point of the circuit's fastest oscillation or
source) and those whose reference did not converge.

Prints every failing circuit as a netlist that can be kept as a fixture, then the table
and the worst deviation per class and time base. Exit 1 when a circuit failed (with
--known, one not on the list of known failures, or a listed one that passes now).
"""
import argparse
import bisect
import concurrent.futures
import gzip
import hashlib
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import circuits  # noqa: E402

NGSPICE_OPTIONS = ".options reltol=1e-6 abstol=1e-15 vntol=1e-9 chgtol=1e-18 temp=27 tnom=27 gmin=1e-12"
# Where ngspice gives up with those ("timestep too small"), SPICE's own tolerances; the
# halving of the step still decides whether the reference has converged.
NGSPICE_FALLBACK = ".options reltol=1e-4 temp=27 tnom=27 gmin=1e-12"
LINEAR_GOAL = 0.2
DIODE_GOAL = 1.0
SWEEP_GOAL = 0.1
MOST_HALVINGS = 4
NGSPICE_SECONDS = 30


# ---- ngspice ------------------------------------------------------------------------------

def spice_lines(netlist_text):
    """The netlist for ngspice: without its analyses, the meter as its 0.01 ohm."""
    out = []
    for line in netlist_text.splitlines():
        low = line.strip().lower()
        if low.startswith((".tran", ".ac", ".end")):
            continue
        parts = line.split()
        if parts and parts[0].lower() == "vins1":
            out.append(f"VINS1 {parts[1]} ins_meter 0")
            out.append(f"RINS1 ins_meter {parts[2]} 0.01")
            continue
        out.append(line)
    return out


def run_ngspice(lines, analysis, vector, extra=(), options=NGSPICE_OPTIONS):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.txt")
        cir = os.path.join(d, "run.cir")
        with open(cir, "w") as f:
            f.write("\n".join(lines + [options] + list(extra)) + "\n")
            f.write(analysis + "\n")
            f.write(f".save {vector}\n")
            f.write(".control\nset wr_singlescale\nset wr_vecnames\nset numdgt=12\nrun\n")
            f.write(f"wrdata {out} {vector}\nquit\n.endc\n.end\n")
        try:
            r = subprocess.run(["ngspice", "-b", cir], capture_output=True, text=True, timeout=NGSPICE_SECONDS)
        except subprocess.TimeoutExpired:
            return None, f"ngspice took more than {NGSPICE_SECONDS} s"
        if not os.path.exists(out):
            tail = [ln for ln in (r.stdout + r.stderr).splitlines() if "rror" in ln or "singular" in ln.lower()]
            return None, (tail[0] if tail else "ngspice wrote no data").strip()
        data = []
        with open(out) as f:
            for line in f:
                try:
                    data.append([float(p) for p in line.split()])
                except ValueError:
                    continue
        return data, ""


def point_times(dt):
    """The meter's points: p * dt / 30, accumulated by repeated addition as the engine does."""
    times, t = [], 0.0
    for _ in range(circuits.POINTS):
        t += dt / 30
        times.append(t)
    return times


def interpolate(ts, vs, t):
    i = bisect.bisect_left(ts, t)
    if i <= 0:
        return vs[0]
    if i >= len(ts):
        return vs[-1]
    t0, t1 = ts[i - 1], ts[i]
    if abs(t1 - t) <= 1e-9 * abs(t):
        return vs[i]
    if t1 == t0:
        return vs[i]
    return vs[i - 1] + (vs[i] - vs[i - 1]) * (t - t0) / (t1 - t0)


_WAVE = re.compile(r"\b(PULSE|PWL|SIN)\s*\(([^)]*)\)", re.IGNORECASE)
_NUMBER = re.compile(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)(meg|mil|[tgkmunpf])?[a-z]*$", re.IGNORECASE)
_SCALE = {"t": 1e12, "g": 1e9, "meg": 1e6, "k": 1e3, "mil": 25.4e-6, "m": 1e-3, "u": 1e-6, "n": 1e-9,
          "p": 1e-12, "f": 1e-15}


def spice_number(text):
    """A number as SPICE reads it (2.5u, 1meg, 3ns); ValueError when it is none."""
    m = _NUMBER.match(text)
    if not m:
        raise ValueError(text)
    return float(m.group(1)) * _SCALE.get((m.group(2) or "").lower(), 1)


def source_corners(lines, tstep, tstop):
    """(time, ngspice breaks there) of every corner of a source's waveform (where its slope
    jumps) up to tstop, in time order: every period's four of a PULSE (with SPICE's defaults
    for a zero rise, fall, width or period) and the points of a PWL, where ngspice sets
    breakpoints of its own, and the delay of a SIN, where it does not."""
    corners = []
    for line in lines[1:]:
        parts = line.split()
        if not parts or parts[0][0].upper() not in "VI" or parts[0].upper() == "VINS1":
            continue
        for wave, args in _WAVE.findall(line):
            try:
                a = [spice_number(x) for x in args.replace(",", " ").split()]
            except ValueError:
                continue
            wave = wave.upper()
            if wave == "PULSE" and len(a) >= 3:
                a += [0.0] * (7 - len(a))
                td = a[2]
                tr, tf, pw, per = (x if x > 0 else default for x, default in zip(a[3:7], (tstep, tstep, tstop, tstop)))
                base = td
                while base <= tstop:
                    corners += [(t, True) for t in (base, base + tr, base + tr + pw, base + tr + pw + tf)]
                    base += per
            elif wave == "PWL":
                corners += [(t, True) for t in a[0::2]]
            elif wave == "SIN" and len(a) >= 4 and a[3] > 0:
                corners.append((a[3], False))
    return sorted(c for c in corners if 0 < c[0] <= tstop)


# A source's corner this close to a point (a share of a point) is on the point: the
# netlist writes times to six digits, which puts a corner meant on point p up to 2E-4 of a
# point either side of it. ngspice lands on the corner, its own breakpoint; a breakpoint of
# the point's as well, a rounding away, made it take a step of that rounding's length, on
# which a capacitor's current (C·Δv/h) carries Newton's tolerance magnified by the tiny h:
# 3.5E-10 A of ringing on a current of 1E-8 A (or "timestep too small").
CORNER_WINDOW = 1e-3
# What the meter shows at a point with a corner near it is the state at the point's time,
# which closes the sub-step ending there. A corner at the point itself (within this share
# of a point: the rounding of the points' accumulated times) starts the next sub-step: the
# point shows the current just before it, as SPICE reports a breakpoint's value from the
# step that ends there and as the bench lands its sub-step on such a corner as its end.
# A corner just after the point is ahead of it: the current before it, likewise. A corner
# just before the point is behind it: the current after the corner, as far as the modes
# faster than the corner's distance from the point have settled, which ngspice's first step
# after the corner (longer than that distance) does not resolve. There the reference is
# the pair of ngspice's lowest and highest current from the corner to its first solve past
# the point, and the bench is right anywhere between them.
CORNER_AT_POINT = 1e-9


def corners_at_points(lines, dt):
    """{point index: (the last corner within CORNER_WINDOW before it by more than
    CORNER_AT_POINT, or None when those near it are at it or after it; the corners near it
    that ngspice sets no breakpoint at)} for the points that have a corner within
    CORNER_WINDOW."""
    times = point_times(dt)
    point = dt / 30
    corners = source_corners(lines, point, times[-1] * 1.0001)
    at = [c for c, _ in corners]
    near = {}
    for k, t in enumerate(times):
        lo = bisect.bisect_left(at, t - CORNER_WINDOW * point)
        hi = bisect.bisect_right(at, t + CORNER_WINDOW * point)
        if lo < hi:
            before = [c for c, _ in corners[lo:hi] if c < t - CORNER_AT_POINT * point]
            near[k] = before[-1] if before else None, [c for c, breaks in corners[lo:hi] if not breaks]
    return near


def bracket(ts, vs, corner, t, point):
    """(low, high) of ngspice's values from the corner (its own breakpoint) to its first
    at or after the point's time t: a current that runs one way over that stretch, or as
    good as that (a fast mode settling after the corner, a slow one drifting), is between
    them at the point."""
    lo = bisect.bisect_left(ts, corner - 1e-6 * point)
    if lo == len(ts) or ts[lo] > corner + 1e-6 * point:
        lo = max(lo - 1, 0)  # none at the corner: from the one before it
    hi = min(bisect.bisect_left(ts, t), len(ts) - 1)
    stretch = vs[lo:hi + 1]
    return [min(stretch), max(stretch)]


def tran_reference(lines, dt, step_share, near=None):
    """The reference at the meter's points: a value a point, or, at a point that a corner
    of a source falls just before, the pair (low, high) that brackets it (see `bracket`)."""
    times = point_times(dt)
    point = dt / 30
    near = near or {}
    # A breakpoint at every point (a PWL of nothing on a node of its own), so that ngspice
    # solves at the very times of the points and nothing is interpolated; a point with a
    # corner on it has the corner's instead (ngspice's own, or one here where it sets none).
    marks = sorted({t for k, t in enumerate(times) if k not in near} | {c for _, cs in near.values() for c in cs})
    brk = "VORACLEBRK oracle_brk 0 PWL(0 0 " + " ".join(f"{t:.15g} 0" for t in marks) + ")"
    extra = [brk, "RORACLEBRK oracle_brk 0 1"]
    step = point * step_share
    analysis = f".tran {point:.15g} {times[-1] * 1.0001:.15g} 0 {step:.15g} uic"
    data, why = run_ngspice(lines, analysis, "i(vins1)", extra)
    if not data or data[-1][0] < times[-1] * (1 - 1e-9):
        data, why = run_ngspice(lines, analysis, "i(vins1)", extra, NGSPICE_FALLBACK)
    if data and data[-1][0] < times[-1] * (1 - 1e-9):
        return None, f"ngspice stopped at t = {data[-1][0]:.6g} s"
    if not data:
        return None, why
    ts = [row[0] for row in data]
    vs = [row[1] for row in data]
    values = [interpolate(ts, vs, t) for t in times]
    for k, (corner, _) in near.items():
        if corner is not None:
            values[k] = bracket(ts, vs, corner, times[k], point)
    return values, ""


# The finest detail a figure is taken relative to: a tenth of the meter's finest range
# (10 nA a division). A current that swings by less is compared with this instead.
FINEST_AMPS = 1e-9


def limits(r):
    """A reference's (low, high) at a point: a pair's own, a value's twice."""
    return (r[0], r[1]) if isinstance(r, list) else (r, r)


def deviation(values, ref):
    """max |I - I_ref| over the points, in % of I_ref's peak-to-peak. values: the bench's
    currents (right anywhere within a pair of the reference's), or another reference (whose
    pairs are passed over: their width follows ngspice's first step after the corner,
    which the halving changes)."""
    lows, highs = zip(*map(limits, ref))
    span = max(highs) - min(lows)
    worst = 0.0
    for a, r in zip(values, ref):
        lo, hi = limits(r)
        if not isinstance(a, list):
            worst = max(worst, lo - a, a - hi)
    if span <= 1e-9 * max(max(highs), -min(lows)):
        # A flat current: compared with its level.
        span = max(max(highs), -min(lows))
    return 100 * worst / max(span, FINEST_AMPS)


def cache_key(netlist_text, analysis):
    """The circuit's hash: its elements as ngspice reads them (not its title or analysis
    cards) and what the reference is asked for."""
    return hashlib.sha256(("\n".join(spice_lines(netlist_text)[1:]) + analysis + "v5").encode()).hexdigest()


# ---- where references are kept -----------------------------------------------------------
# By their hash: in the build tree (a file each, written as they are computed) and, for the
# bounded runs' fixed seeds, with the sources (tests/oracle/references): one gzip file of
# JSON lines, a header and then a reference a line, which a clean clone reads instead of
# running ngspice for minutes. A circuit whose netlist or time base changed has another
# hash: ngspice computes its reference, and the run says so.

_kept = {}  # file -> (header, {key: entry}), read once per process


def read_kept(path):
    """The header and the entries of a file of kept references (both empty when it is missing)."""
    if path not in _kept:
        header, entries = {}, {}
        if os.path.exists(path):
            with gzip.open(path, "rt") as f:
                header = json.loads(f.readline())
                for line in f:
                    entry = json.loads(line)
                    entries[entry["key"]] = entry
        _kept[path] = header, entries
    return _kept[path]


def write_kept(path, folder, seeds):
    """Keeps every reference written into folder in the file path; their number. The bytes
    depend on the references only (sorted, no time stamp): a refresh that changes nothing
    leaves the file as it was."""
    entries = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            entries.append(json.load(f))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + f".{os.getpid()}"
    with open(tmp, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", filename="", mtime=0) as f:
        f.write((json.dumps({"seeds": seeds, "references": len(entries)}) + "\n").encode())
        for e in entries:
            f.write((json.dumps(e, sort_keys=True) + "\n").encode())
    os.replace(tmp, path)
    return len(entries)


def write_entry(path, entry):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + f".{os.getpid()}"
    with open(tmp, "w") as f:
        json.dump(entry, f)
    os.replace(tmp, path)


class ReferenceCache:
    """folder: the build tree's cache (or None); kept: the file of kept references (or None);
    record: a folder that every reference the run uses is also written into, for write_kept."""

    def __init__(self, folder, kept=None, record=None):
        self.folder, self.kept, self.record = folder, kept, record

    def get(self, key, netlist_text, analysis):
        """(values, why) of the reference of that hash, or None when ngspice must compute it."""
        entry = read_kept(self.kept)[1].get(key) if self.kept else None
        if entry:
            return entry["values"], entry["why"]
        path = os.path.join(self.folder, key[:2], key + ".json") if self.folder else None
        if path and os.path.exists(path):
            with open(path) as f:
                entry = json.load(f)
        if self.kept:
            source = "taken from the build's cache" if entry else "computed by ngspice"
            sys.stderr.write(f"oracle: {netlist_text.splitlines()[0]} ({analysis}): not among the kept references "
                             f"(the circuit or its time base changed), {source}; ./kv oracle --refresh-references "
                             "keeps the references of the circuits as they are now\n")
        if not entry:
            return None
        if self.record:
            self.put(key, netlist_text, analysis, entry["values"], entry["why"], only_record=True)
        return entry["values"], entry["why"]

    def put(self, key, netlist_text, analysis, values, why, only_record=False):
        entry = {"key": key, "circuit": netlist_text.splitlines()[0], "analysis": analysis,
                 "values": values, "why": why}
        if self.folder and not only_record:
            write_entry(os.path.join(self.folder, key[:2], key + ".json"), entry)
        if self.record:
            write_entry(os.path.join(self.record, key + ".json"), entry)


def first_step_share(dt, fastest_hz):
    """The reference's first maximum step, as a share of a point: a twentieth, or what keeps
    the trapezoidal rule's phase error of the fastest oscillation (circuit or source) within
    1E-4 radians over the screen, |w|^3 h^2 T / 12, whichever is less (down to 1/2000).
    A step that only halves from too coarse a start can agree with itself and still be off:
    a 7 MHz drive at 1 us a division was 4.3 % off at a twentieth of a point and at a
    fortieth alike, 0.09 % at 1/400."""
    point = dt / 30
    share = 1 / 20
    if fastest_hz:
        w = 2 * math.pi * fastest_hz
        share = min(share, math.sqrt(12 * 1e-4 / (w ** 3 * circuits.POINTS * point)) / point)
    return max(share, 1 / 2000)


def converged_reference(netlist_text, dt, goal, cache, fastest_hz=0.0):
    """The reference at the points, halving its step until two agree within goal / 10:
    (values, None) or (None, why)."""
    share = first_step_share(dt, fastest_hz)
    lines = spice_lines(netlist_text)
    near = corners_at_points(lines, dt)
    # Only a circuit with a corner on a point has its reference in pairs: the others keep
    # the hash (and the references) they had.
    asked = repr(dt) + repr(share) + NGSPICE_OPTIONS + NGSPICE_FALLBACK
    if near:
        asked += f"corners bracketed within {CORNER_WINDOW!r}"
    if any(marks for _, marks in near.values()):
        asked += ", breakpoints at the corners that ngspice sets none at"
    key = cache_key(netlist_text, asked)
    saved = cache.get(key, netlist_text, "tran") if cache else None
    if saved:
        return saved
    before, why = tran_reference(lines, dt, share, near)
    result, reason = None, why
    if before is not None:
        reason = "the reference did not converge"
        for _ in range(MOST_HALVINGS):
            share /= 2
            finer, why = tran_reference(lines, dt, share, near)
            if finer is None:
                reason = why
                break
            if deviation(before, finer) <= goal / 10:
                result, reason = finer, None
                break
            before = finer
    if cache:
        cache.put(key, netlist_text, "tran", result, reason)
    return result, reason


def spice_nodes(lines):
    """The nodes of the netlist for ngspice, ground left out."""
    return sorted({n for line in lines[1:] if line[:1].upper() in "RLCDVI" for n in line.split()[1:3]} - {"0"})


def sweep_reference(netlist_text, decades, cache):
    """[frequency, re, im, largest node voltage] a frequency, or None, and why."""
    key = cache_key(netlist_text, f"ac{decades}" + NGSPICE_OPTIONS + " node voltages")
    saved = cache.get(key, netlist_text, "ac") if cache else None
    if saved:
        return saved
    per_decade = round(120 / decades)
    lines = spice_lines(netlist_text)
    nodes = spice_nodes(lines)
    data, why = run_ngspice(lines, f".ac dec {per_decade} 1 {10 ** (119 * decades / 120)!r}",
                            " ".join(["i(vins1)"] + [f"v({n})" for n in nodes]))
    values = None
    if data and len(data) >= 120 and all(len(row) == 3 + 2 * len(nodes) for row in data):
        values = [row[:3] + [max(math.hypot(row[k], row[k + 1]) for k in range(3, len(row), 2))]
                  for row in data[:120]]
        why = None
    elif data is not None:
        why = f"ngspice gave {len(data)} frequencies"
    if cache:
        cache.put(key, netlist_text, "ac", values, why)
    return values, why


# The meter's current is the voltage across its 0.01 ohm over that resistance, and each of
# the two node voltages is known to the rounding of the circuit's largest (a nodal solve's
# unknowns share one scale): 2 eps V_max / 0.01 ohm, whatever the current. A sweep whose
# current is a small share of its voltages (a meter in a loop that carries nothing, of
# nodes at 1E4 V: 1.8E-10 A of rounding) is compared with the current at which that
# rounding is the goal's share, where that exceeds its largest amplitude.
METER_OHMS = 0.01


def sweep_floor(node_volts):
    return 2 * 2.220446049250313e-16 * node_volts / METER_OHMS / (SWEEP_GOAL / 100)


def sweep_deviation(sweep, ref):
    """max |I - I_ref| over the frequencies, in % of the largest |I_ref| (or FINEST_AMPS, or
    at a frequency the sweep's floor of the circuit's scale, if more)."""
    big = max(max(math.hypot(re, im) for _, re, im, _ in ref), FINEST_AMPS)
    return max(100 * math.hypot(a[1] - b[1], a[2] - b[2]) / max(big, sweep_floor(b[3])) for a, b in zip(sweep, ref))


# ---- the bench ----------------------------------------------------------------------------

def native_time(kvsolve, cir, dt):
    r = subprocess.run([kvsolve, cir, repr(dt), str(circuits.POINTS)], capture_output=True, text=True, timeout=900)
    if r.returncode != 0:
        return None, (r.stderr.strip() or f"kvsolve exit {r.returncode}")
    rows = [ln.split(",") for ln in r.stdout.splitlines()[1:] if ln]
    return [float(i) for _, i in rows], ""


def native_sweep(kvsolve, cir, decades):
    r = subprocess.run([kvsolve, "--ac", cir, str(decades)], capture_output=True, text=True, timeout=900)
    if r.returncode != 0:
        return None, (r.stderr.strip() or f"kvsolve exit {r.returncode}")
    return [[float(x) for x in ln.split(",")] for ln in r.stdout.splitlines()[1:] if ln], ""


def fastest_mode(kvsolve, cir):
    r = subprocess.run([kvsolve, "--modes", cir], capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        return None
    return float(r.stdout.strip() or 0)


def wine_time(kvhost, wine_run, cir, caption, workdir):
    out = os.path.join(workdir, "run")
    # A wine prefix of its own (a copy of the prepared one): runs in parallel then share
    # no wine server, and with it no clipboard.
    env = dict(os.environ, KV_WINEPREFIX=os.path.join(workdir, "prefix"), KV_WINEPREFIX_FRESH="1")
    r = subprocess.run(["bash", wine_run, "--xvfb", kvhost, "run", cir, "--meter", "time", "--timebase", caption,
                        "--out", out], capture_output=True, text=True, timeout=900, env=env)
    points = os.path.join(out, "points.csv")
    if r.returncode != 0 or not os.path.exists(points):
        lines = [ln for ln in (r.stdout + r.stderr).splitlines() if ln.strip()]
        return None, (lines[-1] if lines else f"kvhost exit {r.returncode}")
    with open(points) as f:
        rows = [ln.split(",") for ln in f.read().splitlines()[1:] if ln]
    return [float(i) for _, i in rows], ""


# ---- one circuit --------------------------------------------------------------------------

def fits(c, fastest_hz):
    """A point spans at most one period of the fastest natural oscillation and source."""
    fastest = max(fastest_hz or 0, c.source_hz)
    return fastest == 0 or c.point <= 1 / fastest


def check(seed, args):
    c = circuits.generate(seed)
    goal = DIODE_GOAL if c.diodes else LINEAR_GOAL
    res = {"seed": seed, "kind": c.kind, "on_grid": c.on_grid, "q": c.q, "diodes": c.diodes, "ac": c.ac,
           "status": "ok", "figure": None, "sweep": None, "why": ""}
    with tempfile.TemporaryDirectory() as d:
        cir = os.path.join(d, f"gen{seed}.cir")
        # The time base: the generator's, or the slowest faster one that fits the circuit.
        with open(cir, "w") as f:
            f.write(c.netlist())
        fastest = fastest_mode(args.kvsolve or args.modes_from, cir)
        while not fits(c, fastest) and c.timebase > 0:
            c.timebase -= 1
        text = c.netlist()
        with open(cir, "w") as f:
            f.write(text)
        res["timebase"] = circuits.TIME_BASES[c.timebase][0]
        res["netlist"] = text
        if not fits(c, fastest):
            res["status"] = "skipped"
            res["why"] = "no time base from 1 us a division fits its fastest oscillation or source"
            return res
        if args.kvsolve:
            values, why = native_time(args.kvsolve, cir, c.dt)
        else:
            values, why = wine_time(args.kvhost, args.wine_run, cir, circuits.TIME_BASES[c.timebase][0], d)
        ref, ref_why = converged_reference(text, c.dt, goal, args.cache, max(fastest or 0, c.source_hz))
        if values is None:
            if ref is None and ref_why and "converge" not in ref_why:
                res["status"] = "refused by both"
                res["why"] = why
            else:
                res["status"] = "FAILED"
                res["why"] = f"the bench refused it: {why}"
            return res
        if ref is None:
            res["status"] = "reference not converged"
            res["why"] = ref_why
            return res
        res["figure"] = deviation(values, ref)
        if res["figure"] > goal:
            res["status"] = "FAILED"
            res["why"] = f"{res['figure']:.3f} % of the reference's peak-to-peak (goal {goal} %)"
        if c.ac and args.kvsolve:
            sweep, why = native_sweep(args.kvsolve, cir, c.decades)
            sref, swhy = sweep_reference(text, c.decades, args.cache)
            if sweep is None:
                if sref is not None:
                    res["status"] = "FAILED"
                    res["why"] = f"the sweep refused it: {why}"
            elif sref is not None:
                res["sweep"] = sweep_deviation(sweep, sref)
                if res["sweep"] > SWEEP_GOAL and res["status"] == "ok":
                    res["status"] = "FAILED"
                    res["why"] = f"the sweep is {res['sweep']:.3f} % off the largest reference amplitude"
    return res


# ---- the run ------------------------------------------------------------------------------

def q_bucket(q):
    if q is None:
        return "no resonator"
    return "Q 1-10" if q < 10 else "Q 10-100" if q < 100 else "Q 100-1000"


def print_failure(r, out=sys.stdout):
    out.write(f"\n* FAILED seed {r['seed']} at {r['timebase']} a division: {r['why']}\n")
    out.write(r["netlist"])
    out.flush()


def report(results, known=(), out=sys.stdout):
    """Prints the failures and the tables; 1 when a circuit failed that is not a known
    failure, or a known failure passes now (the list must shrink with every fix)."""
    failed = [r for r in results if r["status"] == "FAILED"]
    for r in failed:
        print_failure(r, out)
    new = [r["seed"] for r in failed if r["seed"] not in known]
    passing = sorted(set(known) & {r["seed"] for r in results if r["status"] != "FAILED"})
    bases = [cap for cap, _ in circuits.TIME_BASES]
    out.write(f"\n{len(results)} circuits, {len(failed)} failed\n")
    out.write("circuits (failed/not converged/skipped) per class and time base:\n")
    out.write(f"{'class':<9}" + "".join(f"{b:>12}" for b in bases) + f"{'all':>8}\n")
    for kind in circuits.CLASSES:
        row = [r for r in results if r["kind"] == kind]
        cells = []
        for b in bases:
            cell = [r for r in row if r.get("timebase") == b]
            nf = sum(r["status"] == "FAILED" for r in cell)
            nn = sum(r["status"] == "reference not converged" for r in cell)
            cells.append(f"{len(cell)}" + (f"({nf}/{nn})" if nf or nn else ""))
        skipped = sum(r["status"] == "skipped" for r in row)
        out.write(f"{kind:<9}" + "".join(f"{x:>12}" for x in cells) + f"{len(row):>8}"
                  + (f"  {skipped} skipped" if skipped else "") + "\n")
    out.write("worst deviation, % of peak-to-peak, per class and time base:\n")
    out.write(f"{'class':<9}" + "".join(f"{b:>8}" for b in bases) + "\n")
    for kind in circuits.CLASSES:
        cells = []
        for b in bases:
            figs = [r["figure"] for r in results if r["kind"] == kind and r.get("timebase") == b and r["figure"] is not None]
            cells.append(f"{max(figs):.3f}" if figs else "-")
        out.write(f"{kind:<9}" + "".join(f"{x:>8}" for x in cells) + "\n")
    grid = [r for r in results if r["on_grid"]]
    out.write(f"corners on the points: {len(grid)} circuits, {sum(r['status'] == 'FAILED' for r in grid)} failed\n")
    buckets = {}
    for r in results:
        buckets.setdefault(q_bucket(r["q"]), []).append(r)
    out.write("resonators: " + ", ".join(
        f"{k} {len(v)} (worst {max([x['figure'] for x in v if x['figure'] is not None] or [0]):.3f} %)"
        for k, v in sorted(buckets.items())) + "\n")
    sweeps = [r["sweep"] for r in results if r["sweep"] is not None]
    if sweeps:
        out.write(f"sweeps: {len(sweeps)}, worst {max(sweeps):.4f} % of the largest amplitude\n")
    counts = {}
    for r in results:
        counts[r["status"]] = counts.get(r["status"], 0) + 1
    out.write("outcomes: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())) + "\n")
    if known:
        out.write(f"known failures: {len(failed) - len(new)} of the {len(failed)}; new: {new or 'none'}\n")
    if passing:
        out.write(f"known failures that pass now (take them off the list): {passing}\n")
    return 1 if new or passing else 0


def seeds_of(text):
    a, _, b = text.partition("-")
    return list(range(int(a), int(b or a) + 1))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--kvsolve")
    p.add_argument("--kvhost")
    p.add_argument("--wine-run")
    p.add_argument("--modes-from", help="the kvsolve that tells the circuits' fastest oscillation (with --kvhost)")
    p.add_argument("--seeds")
    p.add_argument("--minutes", type=float)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--cache", help="the build tree's folder of references, by hash")
    p.add_argument("--references", help="the file of references kept with the sources, read before ngspice runs")
    p.add_argument("--refresh-references", metavar="FILE",
                   help="keep the references of the fixed seeds (FILE's, or --seeds) in FILE, and only those: "
                        "taken from --cache by their hash or computed by ngspice (with --kvsolve)")
    p.add_argument("--json", help="write every circuit's result here")
    p.add_argument("--known", help="a file of seeds known to fail, one a line (# comments): the run fails only "
                                   "on others, and on a known one that passes")
    args = p.parse_args()
    if not shutil.which("ngspice"):
        print("oracle: ngspice is not installed", file=sys.stderr)
        return 2
    if bool(args.kvsolve) == bool(args.kvhost) or (args.kvhost and not (args.wine_run and args.modes_from)):
        p.error("give --kvsolve, or --kvhost with --wine-run and --modes-from")
    record = None
    if args.refresh_references:
        if args.kvhost or args.minutes:
            p.error("--refresh-references runs fixed seeds with --kvsolve")
        args.seeds = args.seeds or read_kept(args.refresh_references)[0].get("seeds")
        if not args.seeds:
            p.error(f"{args.refresh_references} names no seeds: give --seeds")
        record = tempfile.mkdtemp(prefix="oracle-references.")
    if bool(args.seeds) == bool(args.minutes):
        p.error("give --seeds or --minutes")
    # A refresh reads no kept reference: what it keeps is in the build's cache or computed.
    args.cache = ReferenceCache(args.cache, None if record else args.references, record)
    results = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        if args.seeds:
            results = list(pool.map(check, seeds_of(args.seeds), [args] * len(seeds_of(args.seeds))))
        else:
            # Open-ended: seeds from the clock on, until the time is up.
            deadline = time.time() + args.minutes * 60
            seed = int(time.time()) % 1000000 * 1000
            running = set()
            while time.time() < deadline or running:
                while time.time() < deadline and len(running) < 2 * args.jobs:
                    running.add(pool.submit(check, seed, args))
                    seed += 1
                done, running = concurrent.futures.wait(running, timeout=5,
                                                        return_when=concurrent.futures.FIRST_COMPLETED)
                for f in done:
                    results.append(f.result())
                    if results[-1]["status"] == "FAILED":
                        print_failure(results[-1])
            print(f"seeds {int(min(r['seed'] for r in results))} ... {max(r['seed'] for r in results)}")
    results.sort(key=lambda r: r["seed"])
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f)
    known = []
    if args.known:
        with open(args.known) as f:
            known = [int(ln.split("#")[0]) for ln in f if ln.split("#")[0].strip()]
    status = report(results, known)
    if record:
        n = write_kept(args.refresh_references, record, args.seeds)
        shutil.rmtree(record)
        print(f"kept the {n} references of seeds {args.seeds} in {args.refresh_references}")
    return status


if __name__ == "__main__":
    sys.exit(main())
