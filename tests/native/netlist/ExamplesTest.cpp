// Tests that every example circuit of the bench reads and places, with a meter VINS1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/netlist/CircuitBuilder.h"
#include "plugin/DynArray.h"

namespace {

using namespace kv::netlist;

class Examples : public testing::TestWithParam<const char*> {};

// A netlist has to pass both steps in order: parseNetlist fills n, and buildComponents then places
// what n holds. The assertions stop the test at the first failure.
TEST_P(Examples, ReadAndPlace) {
  // Binary mode hands the parser the bytes as stored, with no line-ending translation.
  std::ifstream f(std::filesystem::path(KV_SOURCE_DIR) / "bench/examples" / GetParam(), std::ios::binary);
  ASSERT_TRUE(f) << GetParam();
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Netlist n;
  std::string error;
  ASSERT_TRUE(parseNetlist(text, n, error)) << error;
  PlacedCircuit c;
  ASSERT_TRUE(buildComponents(n, c, error)) << error;
  // Must be fatal, because the next line indexes meters[0].
  ASSERT_EQ(c.meters.size(), 1u);
  EXPECT_EQ(hostName(c.components[c.meters[0]]), "Ins1");
  EXPECT_GE(c.ground, 0);
  EXPECT_TRUE(n.tran.present || n.ac.present);
}

INSTANTIATE_TEST_SUITE_P(Bench, Examples, testing::Values(
  "rc_step.cir", "rl_sine.cir", "rlc_bandpass.cir", "rc_lowpass_ac.cir", "half_wave.cir"));

}  // namespace
