"""Tests of where the oracle keeps its references: the file kept with the sources, read
before the build's cache, and its refresh (python3 -m unittest, from tests/oracle)."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402

NETLIST = "generated circuit 7: rc, 1mS a division\nV1 in 0 DC 1\nR1 in a 1k\nVINS1 a 0 0\n.tran 1u 1m uic\n.end\n"


class References(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.kept = os.path.join(self.dir.name, "kept.jsonl.gz")
        self.build = os.path.join(self.dir.name, "cache")
        oracle._kept.clear()
        # ngspice must not run where a reference is kept: a call fails the test.
        self.ngspice_runs = 0

        def no_ngspice(*args, **kwargs):
            self.ngspice_runs += 1
            return [[t, 1e-3] for t in oracle.point_times(1e-3)], ""
        original = oracle.run_ngspice
        oracle.run_ngspice = no_ngspice
        self.addCleanup(setattr, oracle, "run_ngspice", original)

    def refresh(self, netlist=NETLIST):
        """Keeps the reference of netlist in the kept file, as --refresh-references does."""
        record = os.path.join(self.dir.name, "record")
        os.makedirs(record, exist_ok=True)
        cache = oracle.ReferenceCache(self.build, None, record)
        with contextlib.redirect_stderr(io.StringIO()):
            values = oracle.converged_reference(netlist, 1e-3, 0.2, cache)
        oracle.write_kept(self.kept, record, "7-7")
        oracle._kept.clear()
        return values

    # Tests that a kept reference is used as it was kept, without ngspice and without
    # a word, even with an empty build cache.
    def test_kept_reference_is_read_without_ngspice(self):
        values, why = self.refresh()
        self.assertIsNotNone(values)
        runs = self.ngspice_runs
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            again = oracle.converged_reference(NETLIST, 1e-3, 0.2, oracle.ReferenceCache(None, self.kept))
        self.assertEqual(again, (values, why))
        self.assertEqual(self.ngspice_runs, runs)
        self.assertEqual(err.getvalue(), "")

    # Tests that a circuit the kept file does not hold (another element value here) is
    # computed by ngspice, and that the run names it and the way to refresh.
    def test_changed_circuit_is_computed_and_said(self):
        self.refresh()
        runs = self.ngspice_runs
        changed = NETLIST.replace("R1 in a 1k", "R1 in a 2k")
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            values, _ = oracle.converged_reference(changed, 1e-3, 0.2, oracle.ReferenceCache(None, self.kept))
        self.assertIsNotNone(values)
        self.assertGreater(self.ngspice_runs, runs)
        self.assertIn("generated circuit 7", err.getvalue())
        self.assertIn("computed by ngspice", err.getvalue())
        self.assertIn("--refresh-references", err.getvalue())

    # Tests that a refresh that finds the same references writes the same bytes, and
    # that the file names the seeds a later refresh takes.
    def test_refresh_is_reproducible(self):
        self.refresh()
        with open(self.kept, "rb") as f:
            first = f.read()
        self.assertEqual(first[4:8], bytes(4), "a time stamp in the gzip header")
        self.refresh()
        with open(self.kept, "rb") as f:
            self.assertEqual(f.read(), first)
        header, entries = oracle.read_kept(self.kept)
        self.assertEqual(header["seeds"], "7-7")
        self.assertEqual(len(entries), 1)


if __name__ == "__main__":
    unittest.main()
