// kvsolve NETLIST TIMEBASE_S POINTS: the meter's current at each point of a time-domain
// run of the netlist's first meter, stepped as the transient engine steps the solver
// (30 points a division of TIMEBASE_S seconds), as "time_s,current_A" lines. The
// accuracy table of ./kv bench compares these with ngspice. Exit 1 with the reason when
// the netlist cannot be read or the run fails.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "NetlistCircuit.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kvsolve NETLIST TIMEBASE_S POINTS\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "kvsolve: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    kv::test::Assembled a(text.str().c_str());
    kv::test::RunSettings s;
    s.dt = std::strtod(argv[2], nullptr);
    s.points = std::atoi(argv[3]);
    const kv::test::RunResult r = kv::test::runTransient(a.c, a.meterBranch, s);
    if (!r.failure.empty()) {
      std::fprintf(stderr, "kvsolve: %s\n", r.failure.c_str());
      return 1;
    }
    std::printf("time_s,current_A\n");
    for (std::size_t p = 0; p < r.time.size(); ++p) std::printf("%.12g,%.12g\n", r.time[p], r.current[p]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvsolve: %s\n", e.what());
    return 1;
  }
  return 0;
}
