// Tests of kvhost run's screen-tool options and of the reference circuit's check and swap.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/kvhost/RunOptions.h"
#include "bench/kvhost/ScreenDriver.h"

namespace {

using namespace kv::host;

// Splits at whitespace only, with no quoting, so a single argument cannot contain a space.
std::vector<std::string> split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

TEST(ScreenOptions, MarkersReferenceAndMeasure) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --out d"), o, error)) << error;
  EXPECT_TRUE(o.markers.empty());
  EXPECT_TRUE(o.reference.empty());
  EXPECT_FALSE(o.measure);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --markers 0.001,3e-3 --reference r.cir --measure --out d"), o, error))
      << error;
  EXPECT_EQ(o.markers, (std::vector<double>{0.001, 0.003}));
  EXPECT_EQ(o.reference, "r.cir");
  EXPECT_TRUE(o.measure);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter freq --markers 1000 --out d"), o, error)) << error;
  EXPECT_EQ(o.markers, (std::vector<double>{1000.0}));
  // Units as the other options take them, and the old plain numbers.
  ASSERT_TRUE(parseRunOptions(split("c.cir --markers 2kHz,1.5MHz --meter freq --out d"), o, error)) << error;
  EXPECT_EQ(o.markers, (std::vector<double>{2e3, 1.5e6}));
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --markers 1.25ms,500us --out d"), o, error)) << error;
  EXPECT_DOUBLE_EQ(o.markers[0], 1.25e-3);
  EXPECT_DOUBLE_EQ(o.markers[1], 5e-4);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --markers 3m,4mS --end 5ms --out d"), o, error)) << error;
  EXPECT_EQ(o.markers, (std::vector<double>{3e-3, 4e-3}));
  EXPECT_EQ(o.end, "00:00:00:005000");
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --end 1.25ms --out d"), o, error)) << error;
  EXPECT_EQ(o.end, "00:00:00:001250");
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --end 00:01:30:250000 --out d"), o, error)) << error;
  EXPECT_EQ(o.end, "00:01:30:250000");
  EXPECT_TRUE(o.rangeAuto);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --range 1mA --out d"), o, error)) << error;
  EXPECT_FALSE(o.rangeAuto);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --range auto --out d"), o, error)) << error;
  EXPECT_TRUE(o.rangeAuto);

  const struct {
    const char* args;
    const char* error;
  } bad[] = {
      {"c.cir --meter time --markers 1,2,3 --out d", "--markers takes at most two positions (markers A and B)"},
      {"c.cir --meter time --markers 1,x --out d", "--markers needs T1 or T1,T2 as numbers, with or without their unit (1ms,3ms), not '1,x'"},
      {"c.cir --meter time --markers 1, --out d", "--markers needs T1 or T1,T2 as numbers, with or without their unit (1ms,3ms), not '1,'"},
      {"c.cir --meter time --markers", "--markers needs T1 or T1,T2 (times, or frequencies on the frequency meter)"},
      {"c.cir --meter time --reference", "--reference needs a NETLIST"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.args);
    EXPECT_FALSE(parseRunOptions(split(b.args), o, error));
    EXPECT_EQ(error, b.error);
  }
}

// Gives each record its own numbers, so a mix-up of indexes shows: record 1 has RComposant 101 and
// RX 2000.
std::vector<kv::AComposant> circuit(int n) {
  std::vector<kv::AComposant> c(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    c[static_cast<size_t>(i)].RComposant = 100u + static_cast<unsigned>(i);
    c[static_cast<size_t>(i)].RX = 1000 * (i + 1);
  }
  return c;
}

// Tests that only a circuit with the same components fits, and that the swap leaves the
// meter's own record and restores the run's values.
TEST(ReferenceCircuit, FitsSameComponentsAndSwapsValuesOnly) {
  std::vector<kv::AComposant> run = circuit(4), ref = circuit(4);
  ref[1].RX = 2001;  // another value
  ref[2].RX = -7;          // the meter's record (index 2) differs too: it is not taken
  std::string error;
  // Index 2 is the meter's own record, so its -7 does not count against the fit.
  EXPECT_TRUE(ReferenceCircuit::fits(run, ref, 2, error)) << error;
  {
    // The swap works in place on run's storage through the raw pointer, so run must neither be
    // resized nor destroyed while swap lives. Record 1 takes 2001 from the reference, while record
    // 2 keeps 3000. The inner block ends swap's life, and its destructor puts the 2000 back.
    ReferenceCircuit swap(run.data(), ref, 2);
    EXPECT_EQ(run[1].RX, 2001);
    EXPECT_EQ(run[2].RX, 3000);
  }
  EXPECT_EQ(run[1].RX, 2000);  // restored when the swap goes

  EXPECT_FALSE(ReferenceCircuit::fits(run, circuit(3), 2, error));
  EXPECT_EQ(error, "--reference: the reference circuit has 3 components, the circuit run has 4; only values may differ");
  std::vector<kv::AComposant> other = circuit(4);
  // RComposant was 103 here, and RX is unchanged, so this field alone makes the circuits differ.
  // The message counts components from 0, as the vector does.
  other[3].RComposant = 7;
  EXPECT_FALSE(ReferenceCircuit::fits(run, other, 2, error));
  EXPECT_EQ(error, "--reference: component 3 differs in kind, name or wiring; only values may differ");
}

}  // namespace

namespace {

using namespace kv::host;

TEST(ScreenOptions, SpectrumTriggerAndLabels) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --out d"), o, error)) << error;
  EXPECT_FALSE(o.spectrum || o.labels || o.cyclic);
  EXPECT_EQ(o.triggerEdge, 0);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --trigger rise,2mA --spectrum --labels --out d"), o, error)) << error;
  EXPECT_EQ(o.triggerEdge, 1);
  EXPECT_DOUBLE_EQ(o.triggerLevel, 2e-3);
  EXPECT_TRUE(o.cyclic);  // the trigger is the cyclic display's
  EXPECT_TRUE(o.spectrum && o.labels);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter time --trigger fall,-0.5 --out d"), o, error)) << error;
  EXPECT_EQ(o.triggerEdge, -1);
  EXPECT_DOUBLE_EQ(o.triggerLevel, -0.5);
  ASSERT_TRUE(parseRunOptions(split("c.cir --meter freq --labels --out d"), o, error)) << error;
  EXPECT_TRUE(o.labels);
  const char* bad[][2] = {
      {"c.cir --meter time --trigger up,2mA --out d", "--trigger needs rise or fall and a level, such as rise,2mA or fall,-0.5A, not 'up,2mA'"},
      {"c.cir --meter time --trigger rise --out d", "--trigger needs rise or fall and a level, such as rise,2mA or fall,-0.5A, not 'rise'"},
      {"c.cir --meter time --trigger rise,2ms --out d", "--trigger needs rise or fall and a level, such as rise,2mA or fall,-0.5A, not 'rise,2ms'"},
      {"c.cir --meter freq --spectrum --out d", "--spectrum applies to the time meter only"},
      {"c.cir --meter freq --trigger rise,0 --out d", "--trigger applies to the time meter only"},
  };
  for (const auto& [args, message] : bad) {
    EXPECT_FALSE(parseRunOptions(split(args), o, error)) << args;
    EXPECT_EQ(error, message) << args;
  }
}

}  // namespace
