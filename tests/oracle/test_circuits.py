"""Tests of the rules the generated circuits keep (python3 -m unittest, from tests/oracle)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import circuits  # noqa: E402


def source_in_loop_of_capacitors(c):
    """The V source that a loop of capacitors, V sources and the meter (a wire) runs
    through, or None: with its card left out, its two nodes are still joined."""
    cards = [ln.split() for ln in c.lines if ln[0] in "CV"]
    for k, card in enumerate(cards):
        if card[0][0] != "V" or card[0] == "VINS1":
            continue
        groups = {}

        def find(x):
            while groups.setdefault(x, x) != x:
                x = groups[x]
            return x
        for j, other in enumerate(cards):
            if j != k:
                groups[find(other[1])] = find(other[2])
        if find(card[1]) == find(card[2]):
            return card[0]
    return None


class Rules(unittest.TestCase):
    # Tests that no circuit of the bounded runs (nor 12810 and 10020, whose capacitors
    # stood across a source, straight or behind the meter) puts a V source in a loop of
    # capacitors: a corner of the source would make their currents jump.
    def test_no_source_across_capacitors(self):
        for seed in list(range(1, 201)) + [10020, 12810]:
            c = circuits.generate(seed)
            self.assertIsNone(source_in_loop_of_capacitors(c), c.netlist())


if __name__ == "__main__":
    unittest.main()
