// Time per engine point of the solver, measured side by side in one run:
// - on small circuits, the Newton path (Newton calls plus the two FuncCompo passes) of an
//   RC step, an RL sine and a diode half-wave, and the linear mode (one CalCirLin) of the
//   RC step;
// - on a resistor chain, an RC ladder and a diode ladder of 10, 100, 1,000 and 5,000
//   elements, against ngspice on the same netlists with the same step (its time per
//   accepted time point, from its own accounting of the transient analysis). Goals: within
//   2x of ngspice from 1,000 elements up, and 5,000 elements at most 7 times 1,000.
// `kvbench_solver FILTER` runs only the rows of the second table whose circuit and size
// ("RC ladder 5000") contain FILTER, to profile one case; the goals are then not judged.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestCircuit.h"
#include "bench/telquard/core/Solver.h"

namespace {

using kv::test::Kind;
using kv::test::RunSettings;
using kv::test::TestCircuit;

struct Case {
  const char* name;
  std::function<int(TestCircuit&)> build;  // returns the meter's element
  bool linear;
};

double microsecondsPerPoint(const Case& c, int points) {
  TestCircuit circuit;
  const int meter = c.build(circuit);
  circuit.finish();
  RunSettings s;
  s.dt = 1e-3;
  s.points = points;
  s.linear = c.linear;
  const auto t0 = std::chrono::steady_clock::now();
  const kv::test::RunResult r = kv::test::runTransient(circuit, circuit.branchOf(meter), s);
  const auto t1 = std::chrono::steady_clock::now();
  if (!r.failure.empty()) std::printf("  %s failed: %s\n", c.name, r.failure.c_str());
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / points;
}

int rc(TestCircuit& c) {
  c.add(Kind::Voltage, 1, 0, {5, 0, 0, 0});
  c.add(Kind::Resistor, 1, 2, {1000});
  c.add(Kind::Capacitor, 3, 0, {1e-6, 0, 0});
  return c.addMeter(2, 3);
}

int rl(TestCircuit& c) {
  c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, 10, 100});
  c.add(Kind::Resistor, 1, 2, {1000});
  c.add(Kind::Inductor, 3, 0, {1, 0, 0});
  return c.addMeter(2, 3);
}

int halfWave(TestCircuit& c) {
  c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, 10, 50});
  c.add(Kind::Diode, 1, 2, {2.52e-9, 1.752, 0.568});
  c.add(Kind::Resistor, 3, 0, {1000});
  c.add(Kind::Capacitor, 3, 0, {10e-6, 0, 0});
  return c.addMeter(2, 3);
}

}  // namespace

// ---- Chains and ladders against ngspice ----

// One circuit of n elements as a netlist and as the same TestCircuit. Nodes are numbered
// from 1; the meter closes the circuit to ground.
struct Sized {
  std::string netlist;
  int meter = -1;
};

constexpr double kStep = 1e-3 / 30;  // the engine's point at 1 ms per division

enum class Shape { ResistorChain, RcLadder, DiodeLadder };
const char* shapeName(Shape s) {
  return s == Shape::ResistorChain ? "resistor chain" : s == Shape::RcLadder ? "RC ladder" : "diode ladder";
}

Sized build(Shape shape, int n, TestCircuit& c) {
  std::ostringstream net;
  net << shapeName(shape) << " of " << n << " elements\n";
  net << "V1 1 0 SIN(0 10 1k)\n";
  c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, 10, 1000});
  int node = 1;
  if (shape == Shape::ResistorChain) {
    for (int k = 0; k < n; ++k, ++node) {
      net << "R" << k + 1 << " " << node << " " << node + 1 << " 1\n";
      c.add(Kind::Resistor, node, node + 1, {1});
    }
  } else {
    // n / 2 sections: a series element into a node, a shunt element from it to ground.
    for (int k = 0; k < n / 2; ++k, ++node) {
      if (shape == Shape::RcLadder) {
        net << "R" << k + 1 << " " << node << " " << node + 1 << " 100\n";
        net << "C" << k + 1 << " " << node + 1 << " 0 10n\n";
        c.add(Kind::Resistor, node, node + 1, {100});
        c.add(Kind::Capacitor, node + 1, 0, {10e-9, 0, 0});
      } else {
        net << "D" << k + 1 << " " << node << " " << node + 1 << " DMOD\n";
        net << "R" << k + 1 << " " << node + 1 << " 0 10k\n";
        c.add(Kind::Diode, node, node + 1, {1e-14, 1, 0});
        c.add(Kind::Resistor, node + 1, 0, {10e3});
      }
    }
  }
  net << "VINS1 " << node << " 0 0\n";
  Sized s;
  s.meter = c.addMeter(node, 0);
  if (shape == Shape::DiodeLadder) net << ".model DMOD D(IS=1e-14 N=1 RS=0)\n";
  s.netlist = net.str();
  return s;
}

// Time and work per point of one side.
struct PerPoint {
  double seconds = -1;   // negative when it could not be run
  double steps = 0;       // time points tried (ngspice) or steps of the solver's own (ours) per engine point
  double iterations = 0;  // Newton iterations per engine point
  double rejected = 0;    // of the steps, those tried again shorter (ours)
};

// ngspice's seconds and iterations per accepted time point for the netlist over `points`
// steps, from its own accounting.
PerPoint ngspicePerPoint(const std::string& netlist, int points) {
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string cir = dir + "/kvbench_solver.cir", log = dir + "/kvbench_solver.log";
  {
    std::ofstream f(cir);
    char tran[160];
    std::snprintf(tran, sizeof tran, ".tran %.9g %.9g 0 %.9g uic\n", kStep, kStep * points, kStep);
    f << netlist << ".options acct\n" << tran << ".control\nrun\nrusage all\n.endc\n.end\n";
  }
  // ngspice ends a batch run with a control section on status 1: its log tells.
  (void)std::system(("ngspice -b " + cir + " > " + log + " 2>&1").c_str());
  std::ifstream in(log);
  std::string line;
  double seconds = -1, accepted = -1, timepoints = 0, iterations = 0;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const double value = std::atof(line.c_str() + eq + 3);
    if (line.rfind("Transient analysis time", 0) == 0) seconds = value;
    if (line.rfind("Accepted timepoints", 0) == 0) accepted = value;
    if (line.rfind("Transient timepoints", 0) == 0) timepoints = value;
    if (line.rfind("Transient iterations", 0) == 0 && line.find("last") == std::string::npos) iterations = value;
  }
  PerPoint p;
  if (!(seconds > 0 && accepted > 0)) return p;
  p.seconds = seconds / accepted;
  p.steps = timepoints / points;
  p.iterations = iterations / points;
  return p;
}

// Our seconds, steps and iterations per point for the same circuit, stepped as the engine
// steps the solver.
PerPoint oursPerPoint(Shape shape, int n, int points, std::string& netlist) {
  TestCircuit c;
  const Sized s = build(shape, n, c);
  netlist = s.netlist;
  c.finish();
  RunSettings rs;
  rs.dt = kStep * 30;
  rs.points = points;
  const kv::bench::solver::WorkCounts w0 = kv::bench::solver::workCounts();
  const auto t0 = std::chrono::steady_clock::now();
  const kv::test::RunResult r = kv::test::runTransient(c, c.branchOf(s.meter), rs);
  const auto t1 = std::chrono::steady_clock::now();
  const kv::bench::solver::WorkCounts w1 = kv::bench::solver::workCounts();
  PerPoint p;
  if (!r.failure.empty()) {
    std::printf("  %s of %d failed: %s\n", shapeName(shape), n, r.failure.c_str());
    return p;
  }
  p.seconds = std::chrono::duration<double>(t1 - t0).count() / points;
  p.steps = static_cast<double>(w1.steps - w0.steps + w1.rejected - w0.rejected) / points;
  p.iterations = static_cast<double>(w1.iterations - w0.iterations) / points;
  p.rejected = static_cast<double>(w1.rejected - w0.rejected) / points;
  return p;
}

bool sizedTable(const std::string& filter) {
  const int sizes[] = {10, 100, 1000, 5000};
  bool ok = true;
  std::printf("\nPer point against ngspice (same netlist, step %.4g s; ngspice: transient analysis time\n"
              "per accepted time point). Goals: ratio <= 2 from 1000 up, 5000/1000 <= 7. Steps: time\n"
              "points tried (ours: steps of the solver's own, rejected ones included); iterations:\n"
              "Newton iterations (linear solves); both per engine point, start-up included.\n", kStep);
  std::printf("%-16s %6s %14s %14s %8s %14s %14s\n", "circuit", "size", "ours us/pt", "ngspice us/pt", "ratio",
              "steps ours/ng", "iters ours/ng");
  for (Shape shape : {Shape::ResistorChain, Shape::RcLadder, Shape::DiodeLadder}) {
    double at1000 = 0;
    for (int n : sizes) {
      // Enough points for ngspice's millisecond clock to count.
      const int points = n <= 100 ? 3000 : n <= 1000 ? 600 : 200;
      if ((std::string(shapeName(shape)) + " " + std::to_string(n)).find(filter) == std::string::npos) continue;
      std::string netlist;
      const PerPoint o = oursPerPoint(shape, n, points, netlist);
      const PerPoint g = ngspicePerPoint(netlist, points);
      const double us = o.seconds * 1e6, ng = g.seconds * 1e6;
      const double ratio = ng > 0 && us > 0 ? us / ng : -1;
      std::printf("%-16s %6d %14.1f %14.1f %8.2f %7.2f/%-6.2f %7.2f/%-6.2f\n", shapeName(shape), n, us, ng, ratio,
                  o.steps, g.steps, o.iterations, g.iterations);
      if (n == 1000) at1000 = us;
      if (n >= 1000 && (ratio < 0 || ratio > 2)) ok = false;
      if (n == 5000 && at1000 > 0) {
        std::printf("%-16s 5000/1000 growth %.2f\n", shapeName(shape), us / at1000);
        if (us / at1000 > 7) ok = false;
      }
    }
  }
  std::printf("%s\n", ok ? "within the goals" : "NOT within the goals");
  return ok;
}

// kvbench_solver [FILTER]: with a filter ("diode ladder 5000"), only the rows of the
// ngspice table that contain it. kvbench_solver resistor|rc|diode SIZE POINTS: only our
// side of one circuit (for a profiler), its time, steps and iterations per point.
int main(int argc, char** argv) {
  if (argc == 4) {
    const std::string which = argv[1];
    const Shape shape = which == "rc" ? Shape::RcLadder : which == "diode" ? Shape::DiodeLadder : Shape::ResistorChain;
    std::string netlist;
    const PerPoint o = oursPerPoint(shape, std::atoi(argv[2]), std::atoi(argv[3]), netlist);
    std::printf("%s of %s: %.1f us/pt, %.2f steps/pt (%.2f rejected), %.2f iterations/pt\n", shapeName(shape),
                argv[2], o.seconds * 1e6, o.steps, o.rejected, o.iterations);
    return o.seconds > 0 ? 0 : 1;
  }
  if (argc > 1) {
    sizedTable(argv[1]);
    return 0;
  }
  const Case cases[] = {
      {"RC step, Newton + update passes", rc, false},
      {"RC step, linear mode (CalCirLin)", rc, true},
      {"RL sine, Newton + update passes", rl, false},
      {"diode half-wave, Newton + update passes", halfWave, false},
  };
  constexpr int kPoints = 3000;
  double us[4];
  for (int round = 0; round < 2; ++round)  // the first round warms caches and the allocator
    for (int i = 0; i < 4; ++i) us[i] = microsecondsPerPoint(cases[i], kPoints);
  for (int i = 0; i < 4; ++i) std::printf("%-42s %8.2f us/point\n", cases[i].name, us[i]);
  std::printf("ratio Newton path / linear mode (RC):      %6.2f\n", us[0] / us[1]);
  std::printf("ratio diode half-wave / RC (Newton path):  %6.2f\n", us[3] / us[0]);
  return sizedTable("") ? 0 : 1;
}
