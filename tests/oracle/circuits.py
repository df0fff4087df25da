"""Random well-posed circuits for the bench, reproducible from a seed.

generate(seed) gives a Circuit: a netlist that both the bench and ngspice read, the meter's
time base, and what the coverage table counts it under. The circuits are built on nodes
from ground outwards, every node reached from one before it, with the rules that keep
their equations well posed in both simulators:
  - every node has a path to ground through R, L, V or the meter (no cut set of C and I);
  - no loop of L and V (the operating point of the sweep takes L as short circuits), and
    no loop of C and V with a V in it (no V across a C, straight or through other
    capacitors): a source's slope would set a capacitor's current, C·dV/dt, that jumps at
    each corner and that the trapezoidal rule leaves ringing;
  - couplings only between inductors, at most 0.999, the inductance matrix of every group
    of coupled inductors positive definite (checked by its Cholesky factor);
  - diodes only in series with a resistor, so that their current stays bounded.
Values spread the time constants over six decades around the meter's point, and
resonators (series RLC, parallel LC) take a Q of 1 to 1,000. The time base is a step of
the time-base knob from 1 us to 5 ms per division; the caller keeps it only when a point
spans at most one period of the circuit's fastest natural oscillation and of its
fastest source (oracle.py asks the solver for the former).
"""
import math
import random

# The time-base knob's steps from 1 us to 5 ms per division: (kvhost caption, seconds).
TIME_BASES = [("1uS", 1e-6), ("2uS", 2e-6), ("5uS", 5e-6), ("10uS", 1e-5), ("20uS", 2e-5),
              ("50uS", 5e-5), ("100uS", 1e-4), ("200uS", 2e-4), ("500uS", 5e-4), ("1mS", 1e-3),
              ("2mS", 2e-3), ("5mS", 5e-3)]
POINTS = 360  # one screen: twelve divisions of 30 points

CLASSES = ["rc", "rl", "rlc", "coupled", "diode", "mixed"]


class Circuit:
    def __init__(self, seed):
        self.seed = seed
        self.kind = ""
        self.timebase = None     # index into TIME_BASES
        self.on_grid = False     # the sources' corners lie on the meter's points
        self.q = None            # the highest Q of its resonators, or None
        self.ac = False          # it has an AC source: the sweep runs too
        self.decades = 0         # of the sweep, from 1 Hz
        self.source_hz = 0.0     # its fastest source (SIN frequency, PULSE or PWL repeat)
        self.lines = []          # element cards
        self.models = []
        self.diodes = False

    @property
    def dt(self):
        return TIME_BASES[self.timebase][1]

    @property
    def point(self):
        return self.dt / 30

    def netlist(self):
        title = (f"generated circuit {self.seed}: {self.kind}, {TIME_BASES[self.timebase][0]} a division"
                 f"{', corners on the points' if self.on_grid else ''}"
                 f"{f', Q {self.q:.3g}' if self.q else ''}")
        end = POINTS * self.point
        return "\n".join([title] + self.lines + self.models +
                         [f".tran {self.point:.6g} {end:.6g} uic", ".end"]) + "\n"


def num(v):
    return f"{v:.6g}"


def log_uniform(r, lo, hi):
    return math.exp(r.uniform(math.log(lo), math.log(hi)))


class _Builder:
    def __init__(self, r, c):
        self.r = r
        self.c = c
        self.nodes = ["0"]
        self.counts = {}
        self.dc_groups = {"0": "0"}  # union-find over R, L, V, meter: every node must join ground
        self.lv_groups = {}          # union-find over L and V: no loop of them
        self.cv_groups = {}          # union-find over C and V, and over C alone: no loop
        self.c_groups = {}           # of C and V that holds a V (one of C alone is well posed)
        self.inductors = []          # (name, henries)
        self.elements = 0
        self.terminals = {}          # node: how many ends of elements are on it

    def name(self, letter):
        self.counts[letter] = self.counts.get(letter, 0) + 1
        return f"{letter}{self.counts[letter]}"

    def new_node(self):
        n = f"n{len(self.nodes)}"
        self.nodes.append(n)
        return n

    @staticmethod
    def _find(groups, x):
        groups.setdefault(x, x)
        while groups[x] != x:
            groups[x] = groups[groups[x]]
            x = groups[x]
        return x

    def _union(self, groups, a, b):
        groups[self._find(groups, a)] = self._find(groups, b)

    def lv_loop(self, a, b):
        return self._find(self.lv_groups, a) == self._find(self.lv_groups, b)

    def cv_loop(self, a, b):
        """A capacitor between a and b would close a loop with a V source in it. The V
        sources in the loops of C and V so far are none, so each is a bridge of their
        graph: a path of C and V between a and b holds one when no path of C alone does."""
        return (self._find(self.cv_groups, a) == self._find(self.cv_groups, b) and
                self._find(self.c_groups, a) != self._find(self.c_groups, b))

    def add(self, letter, a, b, value_text, conducts_dc=True, lv=False, cv=False):
        n = self.name(letter)
        self.c.lines.append(f"{n} {a} {b} {value_text}")
        for x in (a, b):
            self.terminals[x] = self.terminals.get(x, 0) + 1
        if conducts_dc:
            self._union(self.dc_groups, a, b)
        if lv:
            self._union(self.lv_groups, a, b)
        if cv:
            self._union(self.cv_groups, a, b)
            if letter == "C":
                self._union(self.c_groups, a, b)
        self.elements += 1
        return n

    def grounded(self):
        return all(self._find(self.dc_groups, n) == self._find(self.dc_groups, "0") for n in self.nodes)


def _tau(r, point):
    """A time constant within six decades around the point: 1/100 of a point to 10,000."""
    return log_uniform(r, point / 100, point * 1e4)


def _resistance(r):
    return log_uniform(r, 1, 1e5)


def _source(b, c, r, a, point, screen, allow_current):
    """A V (behind its own resistor) or I source driving node a from ground; returns the
    node it drives. Waveforms: DC, PULSE, SIN, PWL; corners on the grid or off."""
    use_i = allow_current and r.random() < 0.3
    wave = r.choice(["pulse", "pulse", "sin", "pwl", "dc"])
    amp = log_uniform(r, 1e-3, 10) if not use_i else log_uniform(r, 1e-6, 1e-1)

    def corner_time(lo_points, hi_points):
        if c.on_grid:
            return r.randint(lo_points, hi_points) * point
        return r.uniform(lo_points, hi_points) * point

    if wave == "dc":
        text = f"DC {num(amp)}"
        start = amp
    elif wave == "pulse":
        v1 = 0 if r.random() < 0.6 else -amp * r.random()
        td = corner_time(0, 60)
        tr = corner_time(1, 30) if c.on_grid else log_uniform(r, point / 1000, point * 20)
        tf = corner_time(1, 30) if c.on_grid else log_uniform(r, point / 1000, point * 20)
        pw = corner_time(1, 120)
        per = 0
        if r.random() < 0.5:
            per = tr + pw + tf + corner_time(1, 120)
            c.source_hz = max(c.source_hz, 1 / per)
        text = f"PULSE({num(v1)} {num(amp)} {num(td)} {num(tr)} {num(tf)} {num(pw)} {num(per if per else screen * 10)})"
        start = v1
    elif wave == "sin":
        freq = 1 / log_uniform(r, point, screen * 2)
        c.source_hz = max(c.source_hz, freq)
        td = corner_time(0, 60) if r.random() < 0.5 else 0
        theta = 0 if r.random() < 0.7 else log_uniform(r, 0.1, 10) / screen
        phase = 0 if r.random() < 0.5 else r.uniform(-180, 180)
        vo = 0 if r.random() < 0.7 else amp * r.uniform(-0.5, 0.5)
        text = f"SIN({num(vo)} {num(amp)} {num(freq)} {num(td)} {num(theta)} {num(phase)})"
        start = vo + amp * math.sin(math.radians(phase))
    else:
        pairs, t = [], 0.0
        for _ in range(r.randint(2, 8)):
            t += corner_time(1, 60) if c.on_grid else log_uniform(r, point / 100, point * 60)
            pairs.append((t, amp * r.uniform(-1, 1)))
        if r.random() < 0.5:
            pairs.insert(0, (0.0, 0.0))
        text = "PWL(" + " ".join(f"{num(tt)} {num(v)}" for tt, v in pairs) + ")"
        start = pairs[0][1]
    ac = ""
    if r.random() < 0.3:
        c.ac = True
        ac = " AC 1"
    # The DC value is the waveform's at t = 0 in both simulators (the sweep's operating point).
    text = f"DC {num(start)}{ac} {text}" if wave != "dc" else text + ac
    if use_i:
        b.add("I", "0", a, text, conducts_dc=False)
        b.add("R", a, "0", num(_resistance(r)))
        return a
    s = b.new_node()
    b.add("V", s, "0", text, lv=True, cv=True)
    b.add("R", s, a, num(log_uniform(r, 1, 1e4)))
    return a


def _two_terminal(b, r, kind, a, z, point, screen):
    """Places an element (or a small block) of the class between nodes a and z."""
    choices = {"rc": "RC", "rl": "RL", "rlc": "RLCX", "coupled": "RLC", "diode": "RCD", "mixed": "RLCDX"}[kind]
    pick = r.choice(choices)
    if (pick == "L" and b.lv_loop(a, z)) or (pick == "C" and b.cv_loop(a, z)):
        pick = "R"
    if pick == "R":
        b.add("R", a, z, num(_resistance(r)))
    elif pick == "C":
        tau = _tau(r, point)
        rr = _resistance(r)
        b.add("C", a, z, num(tau / rr) + (f" IC={num(r.uniform(-1, 1))}" if r.random() < 0.1 else ""),
              conducts_dc=False, cv=True)
    elif pick == "L":
        tau = _tau(r, point)
        henries = tau * _resistance(r)
        name = b.add("L", a, z, num(henries) + (f" IC={num(r.uniform(-1e-3, 1e-3))}" if r.random() < 0.1 else ""),
                     lv=True)
        b.inductors.append((name, henries))
    elif pick == "D":
        m = b.new_node()
        if r.random() < 0.5:
            a, z = z, a
        b.add("D", a, m, "DMOD", conducts_dc=False)
        b.add("R", m, z, num(log_uniform(r, 10, 1e4)))
    else:  # X: a resonator, series RLC or parallel LC with its loss
        period = log_uniform(r, point, screen * 2)
        w = 2 * math.pi / period
        q = log_uniform(r, 1, 1000)
        zc = log_uniform(r, 1, 1e4)  # characteristic impedance sqrt(L/C)
        henries, farads = zc / w, 1 / (zc * w)
        b.c.q = max(b.c.q or 0, q)
        # (The draw comes before the test of a loop of C and V, so that the circuits without
        # one are those they were before it.)
        if b.lv_loop(a, z) or r.random() < 0.5 or b.cv_loop(a, z):
            m1, m2 = b.new_node(), b.new_node()
            b.add("R", a, m1, num(zc / q))
            name = b.add("L", m1, m2, num(henries), lv=True)
            b.add("C", m2, z, num(farads), conducts_dc=False, cv=True)
            # The series branch blocks DC: the nodes inside it reach ground through a
            # resistor far above its impedance.
            b.add("R", m2, "0", num(zc * q * 100))
        else:
            name = b.add("L", a, z, num(henries), lv=True)
            b.add("C", a, z, num(farads), conducts_dc=False, cv=True)
            b.add("R", a, z, num(zc * q))
        b.inductors.append((name, henries))


def _positive_definite(m):
    n = len(m)
    low = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1):
            s = m[i][j] - sum(low[i][k] * low[j][k] for k in range(j))
            if i == j:
                if s <= 1e-9:
                    return False
                low[i][i] = math.sqrt(s)
            else:
                low[i][j] = s / low[j][j]
    return True


def _couple(b, r):
    """Couplings between the inductors, up to 0.999, keeping the coupling matrix of the
    inductors positive definite."""
    inds = [name for name, _ in b.inductors]
    if len(inds) < 2:
        return
    index = {n: k for k, n in enumerate(inds)}
    k = [[1.0 if i == j else 0.0 for j in range(len(inds))] for i in range(len(inds))]
    per = {n: 0 for n in inds}
    for _ in range(r.randint(1, min(2 * len(inds), 6))):
        p, q = r.sample(inds, 2)
        i, j = index[p], index[q]
        if k[i][j] != 0 or per[p] >= 3 or per[q] >= 3:
            continue
        coef = 0.999 if r.random() < 0.2 else round(r.uniform(0.05, 0.99), 3)
        k[i][j] = k[j][i] = coef
        if not _positive_definite(k):
            k[i][j] = k[j][i] = 0.0
            continue
        per[p] += 1
        per[q] += 1
        b.c.lines.append(f"K{len([ln for ln in b.c.lines if ln.startswith('K')]) + 1} {p} {q} {coef}")
        b.elements += 1


def generate(seed):
    r = random.Random(seed)
    c = Circuit(seed)
    c.kind = CLASSES[seed % len(CLASSES)] if seed >= 0 else r.choice(CLASSES)
    c.timebase = r.randrange(len(TIME_BASES))
    c.on_grid = r.random() < 0.4
    point, screen = c.point, POINTS * c.point
    b = _Builder(r, c)
    target = r.randint(2, 40)
    first = b.new_node()
    _source(b, c, r, first, point, screen, allow_current=True)
    if r.random() < 0.15:  # a second source somewhere later
        pass2 = True
    else:
        pass2 = False
    while b.elements < target - 1:
        a = r.choice(b.nodes)
        if r.random() < 0.6 or len(b.nodes) < 3:
            z = b.new_node()
        else:
            z = r.choice(b.nodes)
            if z == a:
                continue
        _two_terminal(b, r, c.kind, a, z, point, screen)
        if pass2 and b.elements > target // 2:
            _source(b, c, r, r.choice(b.nodes[1:]), point, screen, allow_current=True)
            pass2 = False
    if c.kind in ("coupled", "mixed"):
        _couple(b, r)
    # Nodes that reach ground only through C, I or D, and the ends of branches that lead
    # nowhere, get a resistor to ground.
    for n in list(b.nodes[1:]):
        if b._find(b.dc_groups, n) != b._find(b.dc_groups, "0") or b.terminals.get(n, 0) < 2:
            b.add("R", n, "0", num(_resistance(r) * 10))
    if any(ln.startswith("D") for ln in c.lines):
        c.diodes = True
        c.models.append(f".model DMOD D(IS={num(log_uniform(r, 1e-16, 1e-9))} N={num(r.uniform(1, 2))} "
                        f"RS={num(r.choice([0, log_uniform(r, 0.1, 10)]))})")
    _meter(b, r)
    _consistent_initial_conditions(c)
    c.decades = r.choice([3, 4, 5, 6])
    return c


def _connected(edges, a, z):
    groups = {}

    def find(x):
        groups.setdefault(x, x)
        while groups[x] != x:
            groups[x] = groups[groups[x]]
            x = groups[x]
        return x
    for p, q in edges:
        groups[find(p)] = find(q)
    return find(a) == find(z)


def _consistent_initial_conditions(c):
    """Drops the IC= that the circuit could not hold without an impulse: a capacitor's
    in a loop of capacitors and voltage sources (the meter is one in ngspice), an
    inductor's in a cut set of inductors and current sources."""
    cards = [ln.split() for ln in c.lines]
    for k, parts in enumerate(cards):
        if not parts[-1].startswith("IC="):
            continue
        kind, a, z = parts[0][0], parts[1], parts[2]
        others = [(p[1], p[2]) for j, p in enumerate(cards) if j != k and p[0][0] != "K"]
        if kind == "C":
            loop = [(p[1], p[2]) for j, p in enumerate(cards) if j != k and p[0][0] in "CV"]
            bad = _connected(loop, a, z)
        else:
            path = [(p[1], p[2]) for j, p in enumerate(cards) if j != k and p[0][0] not in "LIK"]
            bad = not _connected(path, a, z)
        del others
        if bad:
            parts.pop()
            c.lines[k] = " ".join(parts)


def _meter(b, r):
    """The meter in series with a random branch (not a source's own resistor's far end
    only): the branch's second node moves to a new node, the meter joins them."""
    c = b.c
    candidates = [k for k, ln in enumerate(c.lines) if ln[0] in "RLCD"]
    k = r.choice(candidates)
    parts = c.lines[k].split()
    m = b.new_node()
    if r.random() < 0.5:
        far, parts[2] = parts[2], m
        c.lines[k] = " ".join(parts)
        c.lines.append(f"VINS1 {m} {far} 0")
    else:
        far, parts[1] = parts[1], m
        c.lines[k] = " ".join(parts)
        c.lines.append(f"VINS1 {far} {m} 0")
