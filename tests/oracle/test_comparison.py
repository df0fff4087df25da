"""Tests of the oracle's comparison: the reference at a point that a source's corner falls
on, and the sweep's floor of the circuit's own scale (python3 -m unittest, from tests/oracle)."""
import math
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402

# A capacitor straight across a source through the meter: its current C dV/dt jumps at each
# corner, 0, then 1E-6 A while the PWL rises, -1E-6 A while it falls. At 10 us a division
# (points of 1/3 us) the rise starts 3E-5 of a point before point 30, ends on point 60, and
# the fall ends 3E-5 of a point after point 90 (30 additions of 1E-5/30 are 1E-5 to rounding).
JUMPS = """corners near points
V1 1 0 DC 0 PWL(0 0 9.99999e-06 0 2e-05 1 3.00001e-05 0)
R1 1 0 1k
VINS1 1 2 0
C1 2 0 10p
.tran 3.33333e-07 0.00012 uic
.end
"""

# A sine that starts from its delay on point 30, where ngspice sets no breakpoint itself.
SINE = """sine from a delay on a point
I1 0 1 DC 0 SIN(0 1m 100k 1e-05)
VINS1 1 2 0
R1 2 0 1k
.end
"""


class CornerOnPoint(unittest.TestCase):
    def test_corners_of_the_waveforms(self):
        us = 1e-6
        rows = [
            # four corners a period, the last one on the end of the run
            ("V1 a 0 DC 0 PULSE(0 1 1u 1u 2u 3u 10u)", 25 * us, [1, 2, 5, 7, 11, 12, 15, 17, 21, 22, 25]),
            # SPICE's defaults: rise and fall of a step (1 us), a period of the whole run
            ("V1 a 0 PULSE(0 1 0 0 0 5u)", 12 * us, [1, 6, 7, 12]),
            ("I1 0 a DC 0 AC 1 SIN(0 1 1k 3u)", 25 * us, [3]),
            ("V1 a 0 PWL(0 0 1u 1 4u 0)", 25 * us, [1, 4]),
            ("VINS1 a b 0", 25 * us, []),
        ]
        for line, stop, want in rows:
            got = [t for t, _ in oracle.source_corners(["title", line], 1 * us, stop)]
            self.assertEqual(len(got), len(want), line)
            for g, w in zip(got, want):
                self.assertAlmostEqual(g / us, w, places=9, msg=line)

    # Tests that a corner just before a point gives the pair of the currents before and
    # after it there, and that a corner on a point or just after one gives the current
    # before it.
    @unittest.skipUnless(shutil.which("ngspice"), "ngspice is not installed")
    def test_reference_at_corners(self):
        lines = oracle.spice_lines(JUMPS)
        near = oracle.corners_at_points(lines, 1e-5)
        self.assertEqual(sorted(near), [29, 59, 89])
        ref, why = oracle.tran_reference(lines, 1e-5, 1 / 40, near)
        self.assertEqual(why, "")
        lo, hi = ref[29]
        self.assertLess(abs(lo), 1e-9)
        self.assertAlmostEqual(hi, 1e-6, delta=1e-8)
        self.assertAlmostEqual(ref[59], 1e-6, delta=1e-8)
        self.assertAlmostEqual(ref[89], -1e-6, delta=1e-8)
        # The bench's current after the corner at point 30 (its step past the corner) is
        # right; one beyond the pair is as far off as it is.
        bench = [1e-6 if isinstance(r, list) else r for r in ref]
        self.assertLess(oracle.deviation(bench, ref), 0.01)
        bench[29] = -0.5e-6
        self.assertAlmostEqual(oracle.deviation(bench, ref), 25, delta=0.1)
        # Solved on the sine's delay, not interpolated across it (1.3E-6 A then).
        lines = oracle.spice_lines(SINE)
        ref, why = oracle.tran_reference(lines, 1e-5, 1 / 40, oracle.corners_at_points(lines, 1e-5))
        self.assertLess(abs(ref[29]), 1e-9)
        self.assertAlmostEqual(ref[30], 1e-3 * math.sin(2 * math.pi * 100e3 * 1e-5 / 30), delta=1e-9)


class SweepFloor(unittest.TestCase):
    # Tests that a current far below the circuit's node voltages is compared with their
    # rounding across the meter, and that an ordinary circuit keeps the 1 nA floor.
    def test_floor_follows_the_node_voltages(self):
        off = 2e-12  # a few units of the last place of 1E4 V, over 0.01 ohm
        for volts, passes in [(1e4, True), (1.0, False)]:
            ref = [[10.0 ** (k / 20), 1e-12, 0.0, volts] for k in range(120)]
            sweep = [[f, re + off, im] for f, re, im, _ in ref]
            self.assertEqual(oracle.sweep_deviation(sweep, ref) <= oracle.SWEEP_GOAL, passes, volts)


if __name__ == "__main__":
    unittest.main()
