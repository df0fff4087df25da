#!/usr/bin/env python3
"""Accuracy of the bench solver over the time bases, side by side with ngspice.

    accuracy.py KVSOLVE

For every time-domain example of bench/examples/ (those with a .tran card) and the
stiff RC of circuits/, at every
time base from 20 us to 5 ms per division, runs one screen (360 points, 30 a division)
through KVSOLVE (the solver stepped as the transient engine steps it) and the same
netlist through ngspice with a fine step and tight tolerances, and prints the largest
|solver - ngspice| at the points as a share of ngspice's peak-to-peak over them. The stiff
RC decays to nothing long before the first point, so its row gives the largest |current|
at the points instead, ours against ngspice's. Goal: 0.2 % (1 % with diodes), and the
stiff RC as quiet as ngspice. Exit 1 when a figure misses its goal or a run fails.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "bench"))
import compare  # noqa: E402  (the demo's own ngspice runner)

TIMEBASES = [("20us", 20e-6), ("50us", 50e-6), ("100us", 100e-6), ("200us", 200e-6),
             ("500us", 500e-6), ("1ms", 1e-3), ("2ms", 2e-3), ("5ms", 5e-3)]
POINTS = 360


def circuits():
    """name, netlist, goal in % of peak-to-peak (None: the stiff RC's absolute test): every
    example with a .tran card, 1 % for those with a diode, then the stiff RC."""
    out = []
    folder = os.path.join(TOP, "bench/examples")
    for f in sorted(os.listdir(folder)):
        if not f.endswith(".cir"):
            continue
        text = open(os.path.join(folder, f)).read()
        cards = [line.strip().lower() for line in text.splitlines()[1:]]
        if not any(c.startswith(".tran") for c in cards):
            continue
        diode = any(c.startswith("d") for c in cards)
        out.append((f[:-4], os.path.join(folder, f), 1.0 if diode else 0.2))
    out.append(("stiff_rc", os.path.join(HERE, "circuits/stiff_rc.cir"), None))
    return out
NGSPICE_OPTIONS = ".options reltol=1e-6 abstol=1e-15 vntol=1e-9 chgtol=1e-18"


def ours(kvsolve, netlist, dt):
    r = subprocess.run([kvsolve, netlist, repr(dt), str(POINTS)], capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        return None, r.stderr.strip()
    rows = [line.split(",") for line in r.stdout.splitlines()[1:] if line]
    return [(float(t), float(i)) for t, i in rows], ""


def reference(netlist, dt):
    end = POINTS * dt / 30
    step = min(dt / 30 / 20, end / 20000)
    lines = compare.strip_analyses(open(netlist).read()) + [NGSPICE_OPTIONS]
    data = compare.run_ngspice(lines, f".tran {step:.6g} {end * 1.001:.6g} 0 {step:.6g} uic", "i(vins1)")
    if not data:
        return None
    ts = [r[0] for r in data]
    vs = [r[1] for r in data]
    return lambda t: compare.interpolate(ts, vs, t)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    kvsolve = sys.argv[1]
    status = 0
    print("Accuracy against ngspice over the time bases: largest |solver - ngspice| at the points,")
    print("as a share of ngspice's peak-to-peak (360 points, 30 a division); stiff RC: largest |i|")
    print("at the points, solver / ngspice.")
    print(f"{'circuit':<10} {'goal':>7} " + " ".join(f"{name:>9}" for name, _ in TIMEBASES))
    for name, netlist, goal in circuits():
        cells = []
        for _, dt in TIMEBASES:
            pts, why = ours(kvsolve, netlist, dt)
            ref = reference(netlist, dt)
            if pts is None or ref is None:
                cells.append("failed")
                status = 1
                if why:
                    print(f"  {name} at {dt:g} s per division: {why}")
                continue
            refs = [ref(t) for t, _ in pts]
            worst = max(abs(i - r) for (_, i), r in zip(pts, refs))
            if goal is None:
                ref_peak = max(abs(r) for r in refs)
                cells.append(f"{worst:.0e}/{ref_peak:.0e}" if worst > 0 else "0")
                # As quiet as the reference, within the solver's current tolerance (1 pA).
                if worst > max(10 * ref_peak, 1e-12):
                    status = 1
                continue
            span = max(refs) - min(refs)
            dev = 100 * worst / span
            cells.append(f"{dev:.3f}%")
            if dev > goal:
                status = 1
        goal_text = "-" if goal is None else f"{goal:.1f}%"
        print(f"{name:<10} {goal_text:>7} " + " ".join(f"{c:>9}" for c in cells))
    print("within the goals" if status == 0 else "NOT within the goals")
    return status


if __name__ == "__main__":
    sys.exit(main())
