#!/usr/bin/env python3
"""The picture of a whole run, beside kvhost's points.csv: run.png and run.svg.

    plot_run.py DIR [--netlist NETLIST] [--rank N]
    plot_run.py --serve

A time-meter run (time_s,current_A) becomes the current against time, every point of the
run; a sweep (freq_hz,amplitude_A,phase_deg) a Bode plot: amplitude and phase over a
logarithmic frequency axis (a linear one for a linear sweep). Axes carry SI prefixes;
the title names the netlist and the meter. Prints where the pictures are.

--serve imports the plotting library first and then reads one line from stdin,
"DIR<TAB>NETLIST<TAB>RANK" (NETLIST and RANK may be empty), and plots it; an empty input
ends it without a picture. `./kv run` starts it beside the run, so that the library's
import (about half a second) is paid while the run goes on.
"""
import csv
import math
import os
import re
import sys


def load_plotting():
    import matplotlib
    matplotlib.use("Agg")
    # Texts of the SVG stay texts (found, selected, read out), not outlines.
    matplotlib.rcParams["svg.fonttype"] = "none"
    import matplotlib.pyplot as plt
    from matplotlib.ticker import EngFormatter
    return plt, EngFormatter


def netlist_text(path):
    """The netlist's text in whichever encoding kvhost reads (UTF-8 or UTF-16)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16", errors="replace")
    if data.count(b"\0") > len(data) // 4:
        even_nuls = data[0::2].count(b"\0")
        return data.decode("utf-16-be" if even_nuls > len(data) // 4 else "utf-16-le", errors="replace")
    return data.decode("utf-8", errors="replace")


def meter_name(netlist, rank):
    """The meter as the host names it (Ins<rank>): the one asked for, or the netlist's first."""
    if rank:
        return "Ins" + rank
    if netlist:
        try:
            for line in netlist_text(netlist).splitlines():
                m = re.match(r"\s*vins(\d+)\s", line, re.IGNORECASE)
                if m:
                    return "Ins" + m.group(1)
        except OSError:
            pass
    return "the meter"


def read_points(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if not rows:
        raise ValueError(path + " is empty")
    header, body = rows[0], rows[1:]
    columns = list(zip(*[[float(v) for v in r] for r in body if r])) if body else [[] for _ in header]
    return header, columns


def geometric(f):
    """True when the frequencies grow by a constant ratio (a logarithmic sweep)."""
    if len(f) < 3 or min(f) <= 0:
        return False
    r1, r2 = f[1] / f[0], f[-1] / f[-2]
    return abs(r1 - r2) <= 1e-3 * r2 and r1 > 1.0001


def plot(directory, netlist="", rank="", plotting=None):
    plt, EngFormatter = plotting or load_plotting()
    header, columns = read_points(os.path.join(directory, "points.csv"))
    points = len(columns[0])
    name = os.path.basename(netlist) if netlist else os.path.basename(os.path.normpath(directory))
    meter = meter_name(netlist, rank)
    count = "{:,} point{}".format(points, "" if points == 1 else "s")
    if header[0] == "time_s":
        t, i = columns[0], columns[1]
        fig, ax = plt.subplots(figsize=(10, 5.5))
        ax.plot(t, i, color="tab:green", linewidth=1, marker="." if points <= 60 else None, markersize=3)
        ax.set_xlabel("simulated time")
        ax.set_ylabel("current")
        ax.xaxis.set_major_formatter(EngFormatter(unit="s"))
        ax.yaxis.set_major_formatter(EngFormatter(unit="A"))
        ax.axhline(0, color="0.6", linewidth=0.8)
        ax.grid(True, color="0.88")
        ax.set_title("{}: time-domain meter {} ({})".format(name, meter, count))
    elif header[0] == "freq_hz":
        f, amp, phase = columns[0], columns[1], columns[2]
        fig, (ax1, ax2) = plt.subplots(2, 1, sharex=True, figsize=(10, 7))
        for ax in (ax1, ax2):
            if geometric(f):
                ax.set_xscale("log")
            ax.grid(True, which="both", color="0.88")
        ax1.plot(f, amp, color="tab:blue", linewidth=1.2)
        # Decades of amplitude as a Bode plot shows them, where the sweep spans some.
        if amp and min(amp) > 0 and max(amp) > 100 * min(amp):
            ax1.set_yscale("log")
        ax1.set_ylabel("amplitude")
        ax1.yaxis.set_major_formatter(EngFormatter(unit="A"))
        ax2.plot(f, phase, color="tab:red", linewidth=1.2)
        ax2.set_ylabel("phase (°)")
        ax2.set_xlabel("frequency")
        ax2.xaxis.set_major_formatter(EngFormatter(unit="Hz"))
        ax1.set_title("{}: frequency meter {} ({})".format(name, meter, count))
    else:
        raise ValueError("{}: not a points.csv of kvhost (header {})".format(directory, ",".join(header)))
    fig.tight_layout()
    png, svg = os.path.join(directory, "run.png"), os.path.join(directory, "run.svg")
    fig.savefig(png, dpi=100)
    fig.savefig(svg)
    plt.close(fig)
    return png, svg


def main(argv):
    try:
        if argv[1:] == ["--serve"]:
            plotting = load_plotting()
            line = sys.stdin.readline().rstrip("\n")
            if not line:
                return 0
            directory, netlist, rank = (line.split("\t") + ["", ""])[:3]
            png, svg = plot(directory, netlist, rank, plotting)
        else:
            args = argv[1:]
            directory, netlist, rank = "", "", ""
            while args:
                a = args.pop(0)
                if a == "--netlist" and args:
                    netlist = args.pop(0)
                elif a == "--rank" and args:
                    rank = args.pop(0)
                elif not directory and not a.startswith("--"):
                    directory = a
                else:
                    print(__doc__.strip().splitlines()[2], file=sys.stderr)
                    return 2
            if not directory:
                print("usage: plot_run.py DIR [--netlist NETLIST] [--rank N]", file=sys.stderr)
                return 2
            png, svg = plot(directory, netlist, rank)
    except (OSError, ValueError, IndexError) as e:
        print("kv: no picture of the run: {}".format(e), file=sys.stderr)
        return 1
    print("the whole run in {} and {}".format(png, svg))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
