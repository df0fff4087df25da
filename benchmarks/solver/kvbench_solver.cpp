// Time per engine point of the solver on small circuits, measured side by side in one run:
// the Newton path (Newton calls plus the two FuncCompo passes) of an RC step, an RL sine
// and a diode half-wave, and the linear mode (one CalCirLin) of the RC step.
#include <chrono>
#include <cstdio>
#include <functional>

#include "TestCircuit.h"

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

int main() {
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
  return 0;
}
