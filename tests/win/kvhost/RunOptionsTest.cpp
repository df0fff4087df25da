#include "bench/kvhost/RunOptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kv::host;

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Tests the defaults and that every option lands in its field.
TEST(RunOptions, DefaultsAndEveryOption) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions(words("c.cir --meter time --out d"), o, error)) << error;
  EXPECT_EQ(o.netlist, "c.cir");
  EXPECT_EQ(o.rank, -1);
  EXPECT_EQ(o.timeBase, 11);  // 1mS
  EXPECT_EQ(o.range, 0);      // 5 A
  EXPECT_TRUE(o.end.empty());
  EXPECT_EQ(o.lang, 9);
  ASSERT_TRUE(parseRunOptions(words("--meter time c.cir --rank 3 --timebase 500uS --end 00:00:01:250000 "
                                    "--range 10 mA --log --cyclic --lang 12 --param 9=0 --param 3=100 --out d"), o, error)) << error;
  EXPECT_EQ(o.rank, 3);
  EXPECT_EQ(o.timeBase, 12);
  EXPECT_EQ(o.end, "00:00:01:250000");
  EXPECT_EQ(o.range, 5);
  EXPECT_TRUE(o.log);
  EXPECT_TRUE(o.cyclic);
  EXPECT_EQ(o.lang, 12);
  EXPECT_EQ(o.params, (std::vector<std::pair<int, double>>{{9, 0.0}, {3, 100.0}}));
  ASSERT_TRUE(parseRunOptions(words("c --meter freq --freq-range Mhz --linear --out d"), o, error)) << error;
  EXPECT_EQ(o.meter, MeterKind::Freq);
  EXPECT_EQ(o.freqRange, 3);
  EXPECT_TRUE(o.linear);
}

struct Pick {
  const char* args;
  int timeBase, range;
  bool divider;
};

class RunOptionsScales : public testing::TestWithParam<Pick> {};

// Tests that time bases and ranges are read in the meter's own captions and their usual
// spellings.
TEST_P(RunOptionsScales, Reads) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions(words(std::string("c --meter time --out d ") + GetParam().args), o, error)) << error;
  EXPECT_EQ(o.timeBase, GetParam().timeBase);
  EXPECT_EQ(o.range, GetParam().range);
  EXPECT_EQ(o.divider, GetParam().divider);
}

INSTANTIATE_TEST_SUITE_P(Table, RunOptionsScales, testing::ValuesIn(std::vector<Pick>{
  {"--timebase 5S --range 5 A", 0, 0, false},
  {"--timebase 20nS --range 5A", 25, 0, false},
  {"--timebase 1ms --range .5 A", 11, 2, false},
  {"--timebase 200\xC2\xB5S --range 500uA", 13, 8, false},   // µ as U+00B5
  {"--timebase 5\xCE\xBCS --range 5\xC2\xB5" "A", 18, 12, false},  // µ as U+03BC, then U+00B5
  {"--timebase off --range 10nA", 26, 17, false},
  {"--timebase 2mS --range 5nA", 10, 0, true},                // 5 A / 1e9: a divided range
  {"--timebase 2mS --range .01fA", 10, 17, true},
}));

struct Bad {
  const char* args;
  const char* error;
};

class RunOptionsBad : public testing::TestWithParam<Bad> {};

// Tests that a bad command line is refused with a one-line reason.
TEST_P(RunOptionsBad, Refuses) {
  RunOptions o;
  std::string error;
  EXPECT_FALSE(parseRunOptions(words(GetParam().args), o, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Table, RunOptionsBad, testing::ValuesIn(std::vector<Bad>{
  {"--meter time --out d", "run needs a NETLIST file"},
  {"c --out d", "run needs --meter time or --meter freq"},
  {"c --meter time", "run needs --out DIR"},
  {"c --meter scope --out d", "--meter needs time or freq, not 'scope'"},
  {"c d --meter time --out d", "unexpected argument 'd'"},
  {"c --meter time --out d --fast", "unknown option '--fast'"},
  {"c --meter time --out d --rank 70000", "--rank needs a meter rank 0 … 65535"},
  {"c --meter time --out d --timebase 1B5S",  // µ with its high bits stripped by a 7-bit locale
   "--timebase needs a time base of the meter (5S … 20nS, or off; µ may be written u, as in 500uS), not '1B5S'"},
  {"c --meter time --out d --timebase 3mS", "--timebase needs a time base of the meter (5S … 20nS, or off; µ may be written u, as in 500uS), not '3mS'"},
  {"c --meter time --out d --end 1:00", "--end needs HH:MM:SS:UUUUUU, not '1:00'"},
  {"c --meter time --out d --end 00:00:00:000000", "--end must be later than 00:00:00:000000 (which means no end)"},
  {"c --meter time --out d --range 3 A", "--range needs a range of the meter (5 A … 10nA, 5nA … .01fA; µ may be written u, as in 500uA), not '3 A'"},
  {"c --meter time --out d --param 9", "--param needs K=V with an element number K, not '9'"},
  {"c --meter time --out d --param 9=on", "--param 9=on: the value is not a number"},
  {"c --meter time --out d --param 22=0", "--param 22 is the window kind, chosen by --meter"},
  {"c --meter time --out d --linear", "--linear applies to the frequency meter only"},
  {"c --meter freq --out d --cyclic", "--cyclic applies to the time meter only"},
  {"c --meter freq --out d --end 00:00:01:000000", "--end applies to the time meter only"},
  {"c --meter freq --out d --freq-range Phz", "--freq-range needs hz, Khz, Mhz, Ghz or Thz, not 'Phz'"},
  {"c --meter time --out", "--out needs a directory"},
  {"c --meter time --out d --lang 99",
   "--lang needs one of the meter's languages (1 Arabic, 4 Chinese, 7 German, 9 English, 10 Spanish, 12 French, "
   "13 Hebrew, 16 Italian, 17 Japanese, 22 Portuguese, 25 Russian, 33 Indonesian, 57 Hindi), not '99'"},
}));

// Tests the knob positions: row 0 of the time base cannot be position 0, the external one.
TEST(RunOptions, KnobPositions) {
  EXPECT_EQ(timeBaseKnobPosition(26), 0);
  EXPECT_EQ(timeBaseKnobPosition(0), 2);
  EXPECT_EQ(timeBaseKnobPosition(1), 4);
  EXPECT_EQ(timeBaseKnobPosition(25), 100);
  EXPECT_EQ(rangeKnobPosition(17), 85);
  EXPECT_DOUBLE_EQ(timeBaseSeconds(11), 1e-3);
}

}  // namespace
