// Tests the bench components' own logic: the element InitParCompo writes, its refusals,
// and the source waveforms and junction limiting that the stamps rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "bench/common/BenchComponents.h"
#include "bench/components/core/Models.h"
#include "plugin/DynArray.h"

namespace kv::test {
namespace {

using bench::components::Kind;
using bench::components::initParCompo;

struct Lists {
  DynOwned<AComposant> components;
  DynOwned<RComposant> elements;
  Lists() {
    components.resize(3);
    elements.resize(4);
  }
};

struct KindRow {
  const char* name;
  Kind kind;
  uint32_t id;
  uint16_t ends;
};

class InitParCompoKinds : public ::testing::TestWithParam<KindRow> {};

// Tests that every kind writes its element at the index it receives, with the next rank,
// its owner, its ends on terminals 0 and 1, and leaves the index where it was.
TEST_P(InitParCompoKinds, WritesItsElement) {
  const KindRow& row = GetParam();
  Lists l;
  double* v = bench::values(l.components[2]);
  v[0] = row.kind == Kind::Coupling ? 0.5 : 1e-3;
  v[1] = 1;  // N of a diode, AC magnitude of a source, HasIc of C and L
  uint16_t index = 3, rank = 41;
  ASSERT_TRUE(initParCompo(row.kind, 2, &index, l.components.var(), l.elements.var(), &rank));
  const RComposant& e = l.elements[3];
  EXPECT_EQ(index, 3);
  EXPECT_EQ(rank, 42);
  EXPECT_EQ(e.RangCompo, 42);
  EXPECT_EQ(e.RComposant, row.id);
  EXPECT_EQ(e.AffiCompo, 2);
  EXPECT_EQ(e.RNbBorn, row.ends);
  EXPECT_EQ(e.RABorn[0], 0);
  EXPECT_EQ(e.LienCompo, row.kind == Kind::Coupling ? kDependentLink : 0);
  if (row.kind == Kind::Ground) EXPECT_EQ(e.RNumCompo, kGroundKind);
  if (row.kind != Kind::Ground) EXPECT_EQ(e.RDonne[0], v[0]);
}

INSTANTIATE_TEST_SUITE_P(
    All, InitParCompoKinds,
    ::testing::Values(KindRow{"ground", Kind::Ground, kMeterElementId, 1},
                      KindRow{"resistor", Kind::Resistor, bench::kResistorType, 2},
                      KindRow{"capacitor", Kind::Capacitor, bench::kCapacitorType, 2},
                      KindRow{"inductor", Kind::Inductor, bench::kInductorType, 2},
                      KindRow{"vsource", Kind::Voltage, bench::kVoltageType, 2},
                      KindRow{"isource", Kind::Current, bench::kCurrentType, 2},
                      KindRow{"diode", Kind::Diode, bench::kDiodeType, 2},
                      KindRow{"coupling", Kind::Coupling, bench::kCouplingType, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests the refusals: nothing is written and the rank counter stays.
TEST(InitParCompo, RefusesWithoutTouchingAnything) {
  struct Row {
    const char* what;
    uint16_t k, index, rank;
    double value;
    Kind kind;
  };
  const Row rows[] = {
      {"rank counter at 65535", 0, 0, 65535, 1.0, Kind::Resistor},
      {"component index beyond the array", 3, 0, 0, 1.0, Kind::Resistor},
      {"element index beyond the list", 0, 4, 0, 1.0, Kind::Resistor},
      {"NaN value", 0, 0, 0, std::nan(""), Kind::Resistor},
      {"negative capacitance", 0, 0, 0, -1.0, Kind::Capacitor},
      {"diode IS of 0", 0, 0, 0, 0.0, Kind::Diode},
      {"coupling above 1", 0, 0, 0, 1.5, Kind::Coupling},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Lists l;
    bench::values(l.components[0])[0] = r.value;
    bench::values(l.components[0])[1] = 1;
    uint16_t index = r.index, rank = r.rank;
    EXPECT_FALSE(initParCompo(r.kind, r.k, &index, l.components.var(), l.elements.var(), &rank));
    EXPECT_EQ(rank, r.rank);
    for (int64_t i = 0; i < l.elements.size(); ++i) EXPECT_EQ(l.elements[i].RComposant, 0u);
  }
  Lists l;
  uint16_t index = 0, rank = 0;
  AComposant* const* nil = nullptr;
  EXPECT_FALSE(initParCompo(Kind::Resistor, 0, &index, nil, l.elements.var(), &rank));
}

// Tests that two calls with one counter give consecutive ranks.
TEST(InitParCompo, ConsecutiveRanks) {
  Lists l;
  bench::values(l.components[0])[0] = 10;
  uint16_t rank = 7;
  for (uint16_t index : {uint16_t{0}, uint16_t{1}})
    ASSERT_TRUE(initParCompo(Kind::Resistor, 0, &index, l.components.var(), l.elements.var(), &rank));
  EXPECT_EQ(l.elements[0].RangCompo, 8);
  EXPECT_EQ(l.elements[1].RangCompo, 9);
}

RComposant source(int wave, std::initializer_list<double> params) {
  RComposant e{};
  e.RNumCompo = static_cast<uint16_t>(wave);
  e.RDonne[0] = 0.25;  // DC
  int i = 3;
  for (double p : params) e.RDonne[i++] = p;
  return e;
}

TEST(SourceValue, Waveforms) {
  using bench::components::sourceValue;
  constexpr double pi = std::numbers::pi;
  struct Row {
    const char* what;
    RComposant e;
    double t, expected;
  };
  const Row rows[] = {
      {"DC", source(0, {}), 1.0, 0.25},
      {"SIN at a quarter period", source(1, {1, 2, 50}), 0.005, 3},
      {"SIN before its delay holds VO + VA·sin(PHASE)", source(1, {0, 1, 50, 0.01, 0, 90}), 0.004, 1},
      {"SIN damped by THETA", source(1, {0, 1, 50, 0, 10}), 0.005, std::exp(-0.05)},
      {"SIN phase in degrees", source(1, {0, 1, 50, 0, 0, 30}), 0, std::sin(pi / 6)},
      {"PULSE before its delay", source(2, {0, 5, 1e-3, 1e-4, 1e-4, 1e-3, 4e-3}), 0.5e-3, 0},
      {"PULSE half-way up its rise", source(2, {0, 5, 1e-3, 1e-4, 1e-4, 1e-3, 4e-3}), 1.05e-3, 2.5},
      {"PULSE on its top", source(2, {0, 5, 1e-3, 1e-4, 1e-4, 1e-3, 4e-3}), 1.5e-3, 5},
      {"PULSE half-way down its fall", source(2, {0, 5, 1e-3, 1e-4, 1e-4, 1e-3, 4e-3}), 2.15e-3, 2.5},
      {"PULSE in its second period", source(2, {0, 5, 1e-3, 1e-4, 1e-4, 1e-3, 4e-3}), 5.5e-3, 5},
      // TR, TF left out take the point's length (1e-5 here); PW, PER left out: no end.
      {"PULSE default rise", source(2, {1, 3}), 0.5e-5, 2},
      {"PULSE default width lasts", source(2, {1, 3}), 100.0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_NEAR(sourceValue(r.e, r.t, 1e-5), r.expected, 1e-9);
  }
}

// Tests the junction-voltage limiting of the Newton step.
TEST(DiodeModel, LimitsLargeForwardSteps) {
  using bench::components::limitJunction;
  using bench::components::kThermalVoltage;
  bool limited = false;
  // From 0 V a step to 5 V becomes vt·ln(5/vt).
  EXPECT_NEAR(limitJunction(5, 0, 1e-14, 1, limited), kThermalVoltage * std::log(5 / kThermalVoltage), 1e-12);
  EXPECT_TRUE(limited);
  // From 0.6 V a step to 1.6 V grows by vt·ln(1 + 1/vt) only.
  EXPECT_NEAR(limitJunction(1.6, 0.6, 1e-14, 1, limited), 0.6 + kThermalVoltage * std::log(1 + 1 / kThermalVoltage), 1e-12);
  EXPECT_TRUE(limited);
  // Small steps and steps below the critical voltage stand.
  EXPECT_EQ(limitJunction(0.61, 0.6, 1e-14, 1, limited), 0.61);
  EXPECT_FALSE(limited);
  EXPECT_EQ(limitJunction(0.3, -0.2, 1e-14, 1, limited), 0.3);
  EXPECT_FALSE(limited);
  // A large reverse step from 0.7 V stops at −1.7 V.
  EXPECT_EQ(limitJunction(-10, 0.7, 1e-14, 1, limited), -1.7);
  EXPECT_TRUE(limited);
}

TEST(DiodeModel, CurrentAndConductanceAreConsistent) {
  using bench::components::diodeAt;
  for (double vj : {-5.0, -0.1, 0.0, 0.3, 0.65, 0.8}) {
    SCOPED_TRACE(vj);
    const double h = 1e-7;
    const double slope = (diodeAt(vj + h, 1e-14, 1.2).id - diodeAt(vj - h, 1e-14, 1.2).id) / (2 * h);
    EXPECT_NEAR(diodeAt(vj, 1e-14, 1.2).gd, slope, 1e-5 * std::fabs(slope) + 1e-13);
  }
  EXPECT_NEAR(bench::components::kThermalVoltage, 0.025864, 1e-6);
}

}  // namespace
}  // namespace kv::test
