#include "bench/kvhost/RunOptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kv::host;
namespace netlist = kv::netlist;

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
  EXPECT_TRUE(o.freqRangeGiven);
  EXPECT_FALSE(o.acceptCut);
  ASSERT_TRUE(parseRunOptions(words("c --meter time --accept-cut --timebase 1mS --out d"), o, error)) << error;
  EXPECT_TRUE(o.acceptCut);
  EXPECT_TRUE(o.timeBaseGiven);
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
  {"c --meter time --out d --timebase 1B5S",  // µ (C2 B5) with its high bits cleared by a locale that is not UTF-8
   "--timebase 1B5S: the µ arrived as 'B5' because the terminal's locale is not UTF-8; write it u: --timebase 1uS"},
  {"c --meter time --out d --range 5N<A",     // Greek mu (CE BC) likewise
   "--range 5N<A: the µ arrived as 'N<' because the terminal's locale is not UTF-8; write it u: --range 5uA"},
  {"c --meter time --out d --timebase 3B5S",
   "--timebase needs a time base of the meter (5S … 20nS, or off; µ may be written u, as in 500uS), not '3B5S'"},
  {"c --meter time --out d --timebase 3mS", "--timebase needs a time base of the meter (5S … 20nS, or off; µ may be written u, as in 500uS), not '3mS'"},
  {"c --meter time --out d --end 1:00", "--end needs HH:MM:SS:UUUUUU or a time such as 5ms or 1.25ms, not '1:00'"},
  {"c --meter time --out d --end 1.2345ms",
   "--end 1.2345ms is not a whole number of microseconds, the end-time field's resolution (00:00:00:001234 or 00:00:00:001235)"},
  {"c --meter time --out d --end 0ms", "--end 0ms: the end must be later than 0"},
  {"c --meter time --out d --end 5kHz", "--end needs HH:MM:SS:UUUUUU or a time such as 5ms or 1.25ms, not '5kHz'"},
  {"c --meter time --out d --end 1e9s", "--end 1e9s is beyond the end-time field's 99:59:59:999999"},
  {"c --meter time --out d --markers 1ms,2kHz", "--markers 2kHz: the time meter's markers are times (5ms, 1.25ms)"},
  {"c --meter freq --out d --markers 1ms", "--markers 1ms: the frequency meter's markers are frequencies (2kHz, 100Hz)"},
  {"c --meter time --out d --markers 0x10", "--markers needs T1 or T1,T2 as numbers, with or without their unit (1ms,3ms), not '0x10'"},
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

// Tests that every range is written so that --range reads it back as the same range.
TEST(RunOptions, RangeTextsReadBack) {
  EXPECT_EQ(rangeText(0, false), "5A");
  EXPECT_EQ(rangeText(2, false), "500mA");
  EXPECT_EQ(rangeText(17, false), "10nA");
  EXPECT_EQ(rangeText(0, true), "5nA");
  EXPECT_EQ(rangeText(17, true), ".01fA");
  for (int d = 0; d < 2; ++d)
    for (int i = 0; i < 18; ++i) {
      RunOptions o;
      std::string error;
      ASSERT_TRUE(parseRunOptions({"c", "--meter", "time", "--out", "d", "--range", rangeText(i, d == 1)}, o, error)) << error;
      EXPECT_EQ(o.range, i);
      EXPECT_EQ(o.divider, d == 1);
    }
}

struct Hint {
  double peak;
  int range;
  const char* hint;
};

class RunOptionsHint : public testing::TestWithParam<Hint> {};

// Tests the hint after a run: only when the trace stayed within one division of the zero
// line or went past the edge (five divisions), naming the most sensitive range that holds
// the peak.
TEST_P(RunOptionsHint, Hint) { EXPECT_EQ(rangeHint(GetParam().peak, GetParam().range, false), GetParam().hint); }

INSTANTIATE_TEST_SUITE_P(Table, RunOptionsHint, testing::ValuesIn(std::vector<Hint>{
  {0.1, 0, "the trace used 0.4 % of the screen: try --range 50mA"},   // 0.1 A of 5 × 5 A; 5 × 50 mA hold it
  {4.9e-3, 0, "the trace used 0.02 % of the screen: try --range 1mA"},
  {5e-3, 7, ""},                                                        // 5 mA on 1 mA a division: the edge, not past it
  {1.5e-3, 7, ""},                                                      // between one and five divisions
  {0.9e-3, 7, "the trace used 18 % of the screen: try --range 500uA"},  // within one division
  {6e-3, 7, "the trace was clamped at the screen's edge (its peak, 6.000 mA, needs 120 % of the screen): try --range 5mA"},
  {30, 0, "the trace was clamped at the screen's edge (its peak, 30.00 A, needs 120 % of the screen): no range holds it "
          "(the largest is 5A a division); try --log"},
  // A 1E30 V source: no range holds it, --log would not either, and the share stays short.
  {1e30, 0, "the trace was clamped at the screen's edge (its peak, 1.000E30 A, needs 4E30 % of the screen): no range "
            "holds it, not even with --log (the largest range, 5A a division, reaches 25 A; with --log 50 kA)"},
  {5e-9, 17, "the trace used 10 % of the screen: try --range 1nA"},    // below 10nA: a divided range
  {0, 0, ""},
}));

// Tests the hint for the logarithmic display: a division a decade beyond the first, so a
// peak within one division is small, and --log is kept in the advice.
TEST(RunOptions, HintWithTheLogDisplay) {
  EXPECT_EQ(rangeHint(2e-3, 0, false, true), "the trace used 0.008 % of the screen: try --range 500nA --log");
  EXPECT_EQ(rangeHint(2e-3, 14, false, true), "");  // 4000 on 500nA: 4.6 divisions
  EXPECT_EQ(rangeHint(2e-3, 17, false, true),
            "the trace was clamped at the screen's edge (its peak, 2.000 mA, needs 126 % of the screen): try --range 500nA --log");
  EXPECT_EQ(rangeHint(1e6, 0, false, true), "the trace was clamped at the screen's edge (its peak, 1.000 MA, needs 126 % of "
                                              "the screen): no range holds it, not even with --log (which reaches 50 kA at 5A a division)");
}

// Tests that a trace too small for every range is said so, in the advice and in the range
// taken: 1E-18 A is a tenth of a division on the most sensitive range, .01fA (1E-17 A).
TEST(RunOptions, BelowEveryRange) {
  EXPECT_EQ(rangeHint(1e-18, 7, false),
            "the trace used 2e-14 % of the screen: try --range .01fA, the most sensitive range, on which it still stays "
            "within one division");
  EXPECT_EQ(rangeHint(1e-18, 17, true), "the trace used 2 % of the screen: .01fA a division is the most sensitive range");
  EXPECT_EQ(rangeHint(1e-18, 17, true, true),
            "the trace used 2 % of the screen: .01fA a division is the most sensitive range");
  EXPECT_EQ(rangeTakenText(true, 17, true, 150, 1e-18, false, true, "the last screen"),
            "--range auto took .01fA a division for the last screen (peak 1.000E-18 A), within one division even on this, "
            "the most sensitive range");
  EXPECT_EQ(rangeTakenText(true, 7, false, 150, 4.8e-3, false, true, "the last screen"),
            "--range auto took 1mA a division for the last screen (peak 4.800 mA)");
}

// Tests the defaults that .tran and .ac give to options left out, and that given options win.
TEST(RunOptions, AnalysisCardsGiveDefaults) {
  netlist::Tran tran;
  tran.present = true;
  tran.stop = 10e-3;
  netlist::Ac ac;
  ac.present = true;
  ac.stop = 2e6;
  RunOptions o;
  o.meter = MeterKind::Time;
  EXPECT_EQ(takeAnalysisDefaults(o, tran, ac), "--timebase 1mS --end 00:00:00:010000");  // 12 × 1 ms hold 10 ms
  EXPECT_EQ(o.timeBase, 11);
  EXPECT_EQ(o.end, "00:00:00:010000");
  o = RunOptions{};
  o.timeBaseGiven = true;
  o.timeBase = 5;
  o.end = "00:00:01:000000";
  EXPECT_EQ(takeAnalysisDefaults(o, tran, ac), "");
  EXPECT_EQ(o.timeBase, 5);
  tran.stop = 100;  // beyond 12 × 5 s: the longest time base
  o = RunOptions{};
  EXPECT_EQ(takeAnalysisDefaults(o, tran, ac), "--timebase 5S --end 00:01:40:000000");
  o = RunOptions{};
  o.meter = MeterKind::Freq;
  EXPECT_EQ(takeAnalysisDefaults(o, tran, ac), "--freq-range Mhz");  // 2 MHz needs the 10^9 range
  EXPECT_EQ(o.freqRange, 3);
  ac.stop = 1e6;
  EXPECT_EQ(takeAnalysisDefaults(o, tran, ac), "--freq-range Khz");
  o.freqRangeGiven = true;
  o.freqRange = 1;
  EXPECT_EQ(takeAnalysisDefaults(o, tran, ac), "");
  EXPECT_EQ(o.freqRange, 1);
}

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
