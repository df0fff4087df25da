// One run of a netlist's first meter through the bench's netlist reader, the circuit
// assembly and the solver, natively:
//   kvsolve NETLIST TIMEBASE_S POINTS   time domain, stepped as the transient engine steps
//                                       the solver (30 points a division of TIMEBASE_S
//                                       seconds): "time_s,current_A" lines
//   kvsolve --ac NETLIST DECADES        the frequency engine's solves at the frequency
//                                       meter's 120 logarithmic points from 1 Hz over
//                                       DECADES decades: "freq_hz,re_A,im_A" lines
//   kvsolve --modes NETLIST             the fastest natural oscillation of the circuit, in
//                                       hertz (0 when it has none), as the solver sees it
// The accuracy table of ./kv bench and the generated circuits of tests/oracle compare
// these with ngspice. Exit 1 with the reason when the netlist cannot be read or the run
// fails.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>

#include "NetlistCircuit.h"
#include "bench/telquard/core/Modes.h"
#include "bench/telquard/core/Network.h"
#include "plugin/core/TextFields.h"

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int timeRun(const char* path, const char* dt, const char* points) {
  kv::test::Assembled a(readFile(path).c_str());
  kv::test::RunSettings s;
  s.dt = std::strtod(dt, nullptr);
  s.points = std::atoi(points);
  const kv::test::RunResult r = kv::test::runTransient(a.c, a.meterBranch, s);
  if (!r.failure.empty()) {
    std::fprintf(stderr, "kvsolve: %s\n", r.failure.c_str());
    return 1;
  }
  std::printf("time_s,current_A\n");
  for (std::size_t p = 0; p < r.time.size(); ++p) std::printf("%.12g,%.12g\n", r.time[p], r.current[p]);
  return 0;
}

int sweep(const char* path, const char* decadesText) {
  kv::test::Assembled a(readFile(path).c_str());
  const double decades = std::strtod(decadesText, nullptr);
  std::printf("freq_hz,re_A,im_A\n");
  for (int k = 0; k < 120; ++k) {
    const double f = std::pow(10.0, k * decades / 120);
    const kv::test::AcPoint p = kv::test::solveAc(a.c, a.meterBranch, f);
    if (p.result != 0) {
      std::fprintf(stderr, "kvsolve: the solve at %.6g Hz failed (%d): %s\n", f, p.result,
                   kv::narrow(kv::test::pendingMessages(a.c)).c_str());
      return 1;
    }
    std::printf("%.12g,%.12g,%.12g\n", f, p.re, p.im);
  }
  return 0;
}

int modes(const char* path) {
  kv::test::Assembled a(readFile(path).c_str());
  kv::bench::solver::Network net;
  std::u16string error;
  if (!net.gather(&a.c.block, error)) throw std::runtime_error(kv::narrow(error));
  double fastest = 0;
  for (const auto& s : kv::bench::solver::oscillatingModes(net, true))
    fastest = std::max(fastest, s.imag() / (2 * std::numbers::pi));
  std::printf("%.9g\n", fastest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "--ac") == 0) return sweep(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--modes") == 0) return modes(argv[2]);
    if (argc == 4 && argv[1][0] != '-') return timeRun(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvsolve: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: kvsolve NETLIST TIMEBASE_S POINTS | --ac NETLIST DECADES | --modes NETLIST\n");
  return 2;
}
