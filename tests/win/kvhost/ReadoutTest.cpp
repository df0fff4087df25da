/*
 * Checks the conversions between the texts and bytes a meter produces and the numbers and messages
 * the host works with. Labels, recording bytes and clock texts are turned into values, and journal
 * entries are searched for a run's first error and shortened for the console. The functions are
 * called directly on literal input, with no window or file involved. Refused input shows up as
 * false or an empty optional, which the tests check beside the accepted forms.
 */
#include "bench/kvhost/Readout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace kv::host;

// The unit is given without a scale prefix; value is compared only when ok is true.
struct Label {
  std::u16string text, unit;
  bool ok;
  double value;
};

class ReadoutLabels : public testing::TestWithParam<Label> {};

// Tests that the frequency meter's read-out labels read back as numbers.
TEST_P(ReadoutLabels, Parse) {
  double v = 0;
  EXPECT_EQ(parseLabel(GetParam().text, GetParam().unit, v), GetParam().ok) << std::string(GetParam().text.begin(), GetParam().text.end());
  if (GetParam().ok) {
    // The relative part allows for rounding when the prefix is applied; the 1e-30 keeps the
    // tolerance above zero for the 0 fA row.
    EXPECT_NEAR(v, GetParam().value, 1e-12 * std::abs(GetParam().value) + 1e-30);
  }
}

// The letter between number and unit scales the result: 420.000nA with unit A gives 420 × 1e-9 =
// 4.2e-7. The last four rows fail for a different unit, a missing number, a malformed number and
// an unknown prefix X.
INSTANTIATE_TEST_SUITE_P(Table, ReadoutLabels, testing::ValuesIn(std::vector<Label>{
  {u"1.500 A", u"A", true, 1.5}, {u"900.000mA", u"A", true, 0.9}, {u"420.000nA", u"A", true, 4.2e-7},
  {u"12.300\u00B5A", u"A", true, 12.3e-6}, {u"0.00000fA", u"A", true, 0}, {u"-3.000pA", u"A", true, -3e-12},
  {u"1,500 A", u"A", true, 1.5},  // a locale with a decimal comma
  {u"1.000 hz", u"hz", true, 1}, {u"944.061 hz", u"hz", true, 944.061}, {u"1.000Khz", u"hz", true, 1e3},
  {u"749.894Thz", u"hz", true, 749.894e12}, {u"1.000Ghz", u"hz", true, 1e9}, {u"2.5Mhz", u"hz", true, 2.5e6},
  {u"90.0\u00B0", u"\u00B0", true, 90}, {u"-45.0\u00B0", u"\u00B0", true, -45},
  {u"5 A", u"hz", false, 0}, {u"A", u"A", false, 0}, {u"x.5 A", u"A", false, 0}, {u"1.0Xhz", u"hz", false, 0},
}));

// Tests that the recording file reads as 20-byte records and a trailing fragment is dropped.
TEST(Readout, OscRecords) {
  // 45 bytes are two records of 20 and a fragment of 5.
  std::vector<uint8_t> bytes(45);
  const double dt = 1e-3, t0 = 0.5, t1 = 0.75;
  const float r0 = 2.5f, r1 = -1e-6f;
  // A record holds dt at offset 0, time at 8 and current at 16, without padding. The second
  // record's time therefore starts at byte 28, which is not a multiple of 8, so the fields are
  // copied with memcpy rather than written through a double pointer.
  std::memcpy(&bytes[0], &dt, 8); std::memcpy(&bytes[8], &t0, 8); std::memcpy(&bytes[16], &r0, 4);
  std::memcpy(&bytes[20], &dt, 8); std::memcpy(&bytes[28], &t1, 8); std::memcpy(&bytes[36], &r1, 4);
  const std::vector<OscPoint> p = parseOsc(bytes);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].dt, dt);
  EXPECT_EQ(p[1].time, t1);
  EXPECT_EQ(p[1].current, r1);
}

// Tests clock texts both ways.
TEST(Readout, Clock) {
  EXPECT_EQ(clockText(0.012), "00:00:00:012000");
  // 3723.5 s is 1 × 3600 + 2 × 60 + 3 s and 500000 µs.
  EXPECT_EQ(clockText(3723.5), "01:02:03:500000");
  EXPECT_EQ(clockText(-1), std::nullopt);
  EXPECT_EQ(clockText(360000), std::nullopt);  // 100 h
  EXPECT_DOUBLE_EQ(*parseClock("00:01:30:250000"), 90.25);
  // The microseconds need all six digits: 25000 is refused, not read as 0.025 or 0.25 s.
  EXPECT_EQ(parseClock("00:01:30:25000"), std::nullopt);
  EXPECT_EQ(parseClock("00-01:30:250000"), std::nullopt);
  EXPECT_EQ(parseClock("0a:01:30:250000"), std::nullopt);
}

// Tests which journal texts count as errors of a run.
TEST(Readout, FirstError) {
  const std::u16string normal = u"Time reached";
  std::vector<JournalEntry> j = {
    {3, u"0101;Kavorel.dll;Start 01/02/2024 time 10:00:00"},
    {0, u"0132;Kavorel.dll;00:00:00:010000*Measure layout  Ins1:Time reached 10:00:01"},
    {3, u"0101;Kavorel.dll;End 01/02/2024 time 10:00:01"},
  };
  // Entries of kind 3 are passed over, and the kind 0 entry is no error because it contains the
  // normal text.
  EXPECT_EQ(firstError(j, 0, normal), std::nullopt);
  j.push_back({0, u"0132;Kavorel.dll;00:00:00:000100*Measure layout  Ins1:CalCompo error5-123 10:00:01"});
  EXPECT_EQ(firstError(j, 0, normal), j[3].text);
  // The second argument is the index to start from, so 4 skips the error at index 3 and leaves
  // nothing to search.
  EXPECT_EQ(firstError(j, 4, normal), std::nullopt);
  const std::vector<JournalEntry> missing = {{0, u"0101;Kavorel.dll;CalCirLin=nil, error = 16"}};
  EXPECT_EQ(firstError(missing, 0, normal), missing[0].text);
}

// Tests that the reasons printed on the console drop the message codes and clock prefix.
TEST(Readout, ReadableText) {
  EXPECT_EQ(readableText(u"0101;telquard.dll;Newton at t = 1 s: V2 and V1 form a loop"),
            u"telquard.dll: Newton at t = 1 s: V2 and V1 form a loop");
  // The clock and its asterisk go, but the time of day at the end stays.
  EXPECT_EQ(readableText(u"0132;Kavorel.dll;00:00:00:000100*Measure layout  Ins1:CalCompo error5-123 10:00:01"),
            u"Kavorel.dll: Measure layout  Ins1:CalCompo error5-123 10:00:01");
  EXPECT_EQ(readableText(u"0101;Drelix.dll; Ins1:Top error"), u"Drelix.dll: Ins1:Top error");
  EXPECT_EQ(readableText(u"plain text"), u"plain text");
  // With a single semicolon there is no library field to split off, so the text comes back whole,
  // code included.
  EXPECT_EQ(readableText(u"0101;no library"), u"0101;no library");
}

}  // namespace
