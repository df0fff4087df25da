// Tests the solver on circuits read from netlists and assembled by the real circuit
// assembly, with the bench's component models standing in for their libraries: the
// element fields the models write (ground, K's dependency and inductor names) are what
// the assembly and the solver expect of each other.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>

#include "TestCircuit.h"
#include "bench/common/BenchComponents.h"
#include "bench/netlist/CircuitBuilder.h"
#include "bench/netlist/Netlist.h"
#include "bench/telquard/core/CycMat.h"
#include "circuit/Assembly.h"
#include "plugin/core/TextFields.h"

namespace kv::test {
namespace {

using bench::components::Kind;

template <Kind K>
int32_t rInCompo(uint64_t, AComposant*, TabLibDll* const*, double* const*) {
  return 1;
}
template <Kind K>
uint8_t initParCompo(uint64_t, uint16_t k, uint16_t* index, AComposant* const* comps, RComposant* const* elems,
                     TabLibDll* const*, uint16_t* rank, double* const*, uint16_t, double*, uint8_t) {
  return bench::components::initParCompo(K, k, index, comps, elems, rank) ? 1 : 0;
}
template <Kind K>
uint8_t calCompo(uint16_t op, void* a, void* b, uint16_t n) {
  return bench::components::calCompo(K, op, a, b, n);
}

// The meter's library as the bench's host finds it: one element of 0.01 Ω, no computation.
uint8_t meterInit(uint64_t, uint16_t k, uint16_t* index, AComposant* const*, RComposant* const* elems,
                  TabLibDll* const*, uint16_t* rank, double* const*, uint16_t, double*, uint8_t) {
  RComposant* e = DynVar<RComposant>(elems).at(*index);
  if (!e || *rank == 65535) return 0;
  *e = RComposant{};
  e->RComposant = kMeterElementId;
  e->RNumCompo = kMeterKind;
  e->AffiCompo = k;
  e->RangCompo = ++*rank;
  e->RNbBorn = 2;
  e->RABorn[1] = 1;
  e->RDonne[0] = 0.01;
  return 1;
}
uint8_t meterCal(uint16_t, void*, void*, uint16_t) { return 0; }
uint8_t cycMatExport(double** const* ta, int32_t b, int32_t l, double** const* tc, int32_t m) {
  return bench::cycMat(ta, b, l, tc, m) ? 1 : 0;
}

struct Entry {
  uint32_t type;
  void* rIn;
  void* init;
  void* cal;
};

// Libraries known by module handle = index + 1; telquard is the last.
class BenchEnvironment : public circuit::Environment {
 public:
  BenchEnvironment() {
    add(kMeterElementId, reinterpret_cast<void*>(&rInCompo<Kind::Resistor>), reinterpret_cast<void*>(&meterInit),
        reinterpret_cast<void*>(&meterCal));
    addKind<Kind::Ground>();
    addKind<Kind::Resistor>();
    addKind<Kind::Capacitor>();
    addKind<Kind::Inductor>();
    addKind<Kind::Voltage>();
    addKind<Kind::Current>();
    addKind<Kind::Diode>();
    addKind<Kind::Coupling>();
    telquard = entries_.size() + 1;
    tab.resize(static_cast<int64_t>(entries_.size()) + 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      tab[static_cast<int64_t>(i)].Handle = i + 1;
      tab[static_cast<int64_t>(i)].Composant = entries_[i].type;
    }
    tab[static_cast<int64_t>(entries_.size())].Handle = telquard;
    setFieldText(tab[static_cast<int64_t>(entries_.size())].Name, kNameUnits, u"telquard.dll");
  }
  void* find(uint64_t module, const char* name) override {
    const std::string n(name);
    if (module == telquard) return n == "CycMat" ? reinterpret_cast<void*>(&cycMatExport) : nullptr;
    if (module == 0 || module > entries_.size()) return nullptr;
    const Entry& e = entries_[module - 1];
    return n == "RInCompo" ? e.rIn : n == "InitParCompo" ? e.init : n == "CalCompo" ? e.cal : nullptr;
  }
  std::u16string text(uint16_t n) override { return u"text " + decimal(n); }
  void sendToHost(std::u16string_view t, int) override { sent.emplace_back(t); }

  DynOwned<TabLibDll> tab;
  std::vector<std::u16string> sent;

 private:
  template <Kind K>
  void addKind() {
    add(bench::components::typeOf(K), reinterpret_cast<void*>(&rInCompo<K>), reinterpret_cast<void*>(&initParCompo<K>),
        reinterpret_cast<void*>(&calCompo<K>));
  }
  void add(uint32_t type, void* r, void* i, void* c) { entries_.push_back({type, r, i, c}); }
  std::vector<Entry> entries_;
};

// The assembly wants a link on every end of a non-ground element, while the reader records
// each connection on the later terminal only, leaving the first terminal of a node bare.
// Linking each bare terminal back to one that names it gives every end a link (both
// directions of one connection are the same connection to the assembly).
void linkBareTerminals(DynOwned<AComposant>& comps) {
  for (int64_t k = 0; k < comps.size(); ++k) {
    for (int t = 0; t < comps[k].RNbBorn; ++t) {
      if (comps[k].RBorne[t].LinkId != 0) continue;
      for (int64_t m = 0; m < comps.size() && comps[k].RBorne[t].LinkId == 0; ++m) {
        for (int u = 0; u < comps[m].RNbBorn; ++u) {
          const TerminalRecord& r = comps[m].RBorne[u];
          if (r.LinkId != comps[k].RComposant || r.LinkRank != comps[k].RangCompo || r.LinkTerminal != t) continue;
          comps[k].RBorne[t].LinkId = comps[m].RComposant;
          comps[k].RBorne[t].LinkRank = comps[m].RangCompo;
          comps[k].RBorne[t].LinkTerminal = static_cast<uint8_t>(u);
          break;
        }
      }
    }
  }
}

// Reads, places and assembles a netlist for its first meter, as an engine would.
struct Assembled {
  BenchEnvironment env;
  netlist::PlacedCircuit placed;
  circuit::Circuit circuit;
  DynOwned<double> parms;
  TestCircuit c;
  int meterBranch = -1;

  explicit Assembled(const char* text) {
    netlist::Netlist net;
    std::string error;
    if (!netlist::parseNetlist(text, net, error)) throw std::runtime_error(error);
    if (!netlist::buildComponents(net, placed, error)) throw std::runtime_error(error);
    linkBareTerminals(placed.components);
    parms.resize(60);
    circuit::Input in;
    in.PA = placed.components.var();
    in.PD = env.tab.var();
    in.Parms = parms.var();
    in.INbrComposant = static_cast<uint16_t>(placed.components.size() - 1);
    in.IPosDroit = static_cast<uint16_t>(placed.meters.at(0));
    if (circuit::assemble(in, circuit::Engine::Frequency, env, circuit) != circuit::Outcome::Complete)
      throw std::runtime_error("assembly failed: " + narrow(circuit.s1));
    meterBranch = circuit.PR[circuit.JCompo].Indice;
    c.adopt(circuit, std::move(placed.components));
  }
};

TEST(NetlistRun, RcStepFromTheExample) {
  Assembled a(
      "RC low-pass, 5 V step\n"
      "V1 in 0 PULSE(0 5 0 1n 1n 1 2)\n"
      "R1 in a 1k\n"
      "VINS1 a out 0\n"
      "C1 out 0 1u\n"
      ".tran 10u 10m uic\n.end\n");
  ASSERT_GE(a.meterBranch, 0);
  RunSettings s;
  s.dt = 1e-3;
  s.points = 150;
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  double worst = 0;
  for (std::size_t p = 0; p < r.time.size(); ++p)
    worst = std::max(worst, std::fabs(r.current[p] - 5 / 1000.01 * std::exp(-r.time[p] / (1000.01e-6))));
  EXPECT_LT(worst / (5 / 1000.01), 0.002);
}

// Tests a K coupling read from a netlist: the assembly resolves its second inductor by
// slot 1, the inductor model finds the first by the name in slot 2.
TEST(NetlistRun, CoupledInductorsFromANetlist) {
  Assembled a(
      "transformer\n"
      "V1 in 0 AC 1\n"
      "R1 in p 10\n"
      "Lp p 0 2m\n"
      "Ls s 0 1m\n"
      "K1 Lp Ls 0.8\n"
      "R2 s x 20\n"
      "VINS1 x 0 0\n"
      ".ac dec 10 1 1meg\n.end\n");
  const double w = 2 * std::numbers::pi * 1000, M = 0.8 * std::sqrt(2e-3 * 1e-3);
  using C = std::complex<double>;
  const C za = C(10, w * 2e-3), zm = C(0, w * M), zb = C(20.01, w * 1e-3);
  const C i2 = -zm / (za * zb - zm * zm);  // down through Ls
  const AcPoint p = solveAc(a.c, a.meterBranch, 1000);
  ASSERT_EQ(p.result, 0);
  EXPECT_NEAR(p.re, -i2.real(), 1e-9);
  EXPECT_NEAR(p.im, -i2.imag(), 1e-9);
}

// Circuits whose equations have no unique solution are refused on both solve paths with
// one reason, in the netlist's names; the time run ends (here on the sub-step limit, with
// the reason handed over), the sweep's solve fails.
struct SingularCase {
  const char* name;
  const char* netlist;
  std::vector<const char*> reason;  // parts the reason must contain
};

class Singular : public ::testing::TestWithParam<SingularCase> {};

TEST_P(Singular, RefusedOnBothPathsInTheNetlistsNames) {
  const SingularCase& k = GetParam();
  std::u16string timeReason, acReason;
  {
    Assembled a(k.netlist);
    RunSettings s;
    s.points = 3;
    const RunResult r = runTransient(a.c, a.meterBranch, s);
    ASSERT_NE(r.failure, "") << "the time run must not go on";
    timeReason = toU16(r.failure);
  }
  {
    Assembled a(k.netlist);
    const AcPoint p = solveAc(a.c, a.meterBranch, 50);
    EXPECT_NE(p.result, 0);
    acReason = pendingMessages(a.c);
  }
  for (const char* part : k.reason) {
    EXPECT_NE(timeReason.find(toU16(part)), std::u16string::npos) << part << " in " << narrow(timeReason);
    EXPECT_NE(acReason.find(toU16(part)), std::u16string::npos) << part << " in " << narrow(acReason);
  }
  // The same words after the place and time of each path.
  const auto reasonOf = [](const std::u16string& t) {
    const std::size_t colon = t.rfind(u"s: ");
    std::u16string r = colon == std::u16string::npos ? t : t.substr(colon + 3);
    while (!r.empty() && r.back() == u';') r.pop_back();
    return r;
  };
  EXPECT_EQ(narrow(reasonOf(timeReason)), narrow(reasonOf(acReason)));
}

INSTANTIATE_TEST_SUITE_P(
    Circuits, Singular,
    ::testing::Values(
        SingularCase{"VoltageSourcesInParallel",
                     "parallel sources\nV1 a 0 SIN(0 1 50) AC 1\nV2 a 0 SIN(0 1 50) AC 1\nR1 a b 100\nVINS1 b 0 0\n.end\n",
                     {"V2 and V1 form a loop of voltage sources"}},
        SingularCase{"CurrentSourcesInSeries",
                     "series sources\nI1 0 a SIN(0 1m 50) AC 1m\nI2 a b SIN(0 1m 50) AC 1m\nR1 b c 100\nVINS1 c 0 0\n.end\n",
                     {"I1 and I2 form a cut set of current sources", "node a has no other path to ground"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests that a node between two capacitors floats at 0 Hz (the sweep's 0 Hz mode), and is
// refused by name rather than solved with a made-up shunt.
TEST(NetlistRun, NodeBetweenCapacitorsFloatsAtZeroHertz) {
  Assembled a("coupling capacitors\nV1 a 0 AC 1\nC1 a mid 1u\nC2 mid b 1u\nR1 b c 100\nVINS1 c 0 0\n.end\n");
  EXPECT_NE(solveAc(a.c, a.meterBranch, 0).result, 0);
  const std::u16string text = pendingMessages(a.c);
  EXPECT_NE(text.find(u"C1 and C2 form a cut set of current sources or open circuits: node mid has no other path to ground"),
            std::u16string::npos)
      << narrow(text);
  EXPECT_EQ(solveAc(a.c, a.meterBranch, 50).result, 0) << "at 50 Hz the capacitors conduct";
}

}  // namespace
}  // namespace kv::test
