// Times the assembly's topology steps (elements, links, circuit, nodes, branches) apart
// from its matrix steps (incidence matrix, CycMat) on a series chain and on a ladder of
// 1,000, 4,000 and 16,000 elements, and prints the growth from 4,000 to 16,000 elements
// measured in the same run. Linear work grows by 4; the dense matrices by up to 16.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "FakeHost.h"
#include "bench/common/BenchComponents.h"
#include "circuit/Assembly.h"
#include "plugin/core/TextFields.h"

using namespace kv;
using namespace kv::circuit;
using namespace kv::circuit::testing;

namespace {

using Net = std::vector<std::pair<int, int>>;  // (component, terminal)

// Every terminal of a net links to the next one, so every end has a link of its own.
void linkNets(Host& h, const std::vector<Net>& nets) {
  for (const Net& net : nets)
    for (size_t i = 0; net.size() > 1 && i < net.size(); ++i) {
      const auto& to = net[(i + 1) % net.size()];
      h.link(net[i].first, net[i].second, to.first, to.second);
    }
}

// Ground, meter from ground to node 1, then elements − 2 resistors in series back to ground.
Host chain(int elements, int& meter) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(bench::kGroundType, 0, "GND", 1, groundSpec());
  meter = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  std::vector<Net> nets(1);
  nets[0] = {{g, 0}, {meter, 0}};
  Net* open = &nets.emplace_back(Net{{meter, 1}});
  for (int i = 0; i < elements - 2; ++i) {
    const int r = h.add(bench::kResistorType, static_cast<uint16_t>(i + 1), "R", 2, twoTerminal());
    open->push_back({r, 0});
    if (i == elements - 3) {
      nets[0].push_back({r, 1});
    } else {
      nets.push_back(Net{{r, 1}});
      open = &nets.back();
    }
  }
  linkNets(h, nets);
  return h;
}

// Ground, meter from ground to node 1, then pairs of a series resistor to the next node
// and a shunt resistor from there to ground.
Host ladder(int elements, int& meter) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(bench::kGroundType, 0, "GND", 1, groundSpec());
  meter = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  std::vector<Net> nets(1);
  nets[0] = {{g, 0}, {meter, 0}};
  nets.push_back(Net{{meter, 1}});
  for (int i = 0; i < (elements - 2) / 2; ++i) {
    const int series = h.add(bench::kResistorType, static_cast<uint16_t>(2 * i + 1), "R", 2, twoTerminal());
    const int shunt = h.add(bench::kResistorType, static_cast<uint16_t>(2 * i + 2), "R", 2, twoTerminal());
    nets.back().push_back({series, 0});
    nets.push_back(Net{{series, 1}, {shunt, 0}});
    nets[0].push_back({shunt, 1});
  }
  linkNets(h, nets);
  return h;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Timing {
  double topology = 0, matrices = 0;
  int b = 0, l = 0;
};

// Best of `repeats` runs of each half.
Timing measure(Host& h, int meter, int repeats) {
  Timing t{1e30, 1e30};
  for (int i = 0; i < repeats; ++i) {
    FakeEnv env;
    Circuit out;
    const auto t0 = std::chrono::steady_clock::now();
    Outcome o = assembleTopology(h.input(meter), Engine::Frequency, env, out);
    const auto t1 = std::chrono::steady_clock::now();
    if (o == Outcome::Complete) o = assembleMatrices(h.input(meter), Engine::Frequency, env, out);
    const auto t2 = std::chrono::steady_clock::now();
    if (o != Outcome::Complete) {
      std::printf("  assembly failed: %s\n", narrow(out.s1).c_str());
      return Timing{-1, -1};
    }
    t.topology = std::min(t.topology, seconds(t1 - t0));
    t.matrices = std::min(t.matrices, seconds(t2 - t1));
    t.b = out.b;
    t.l = out.l;
  }
  return t;
}

}  // namespace

int main() {
  const int sizes[] = {1000, 4000, 16000};
  for (const char* kind : {"chain", "ladder"}) {
    std::printf("%s\n  %8s %8s %8s %14s %14s\n", kind, "elements", "b", "l", "steps 1-8 s", "steps 9-10 s");
    Timing at[3];
    for (int s = 0; s < 3; ++s) {
      int meter = 0;
      Host h = kind[0] == 'c' ? chain(sizes[s], meter) : ladder(sizes[s], meter);
      at[s] = measure(h, meter, s == 2 ? 2 : 5);
      std::printf("  %8d %8d %8d %14.6f %14.6f\n", sizes[s], at[s].b, at[s].l, at[s].topology, at[s].matrices);
    }
    if (at[1].topology > 0 && at[2].topology > 0)
      std::printf("  16000/4000: steps 1-8 x%.2f (target at most 5), steps 9-10 x%.2f\n",
                  at[2].topology / at[1].topology, at[2].matrices / at[1].matrices);
  }
  return 0;
}
