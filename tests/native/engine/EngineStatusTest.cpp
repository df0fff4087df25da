// Tests of the time-domain engine's status routines on a recording window: the relay of
// component messages, the journal line and the end-of-run routine.
#include <gtest/gtest.h>

#include "tests/native/engine/EngineWorld.h"

namespace kv {
namespace {

using test::HostText;
using test::World;

struct RelayCase {
  const char* name;
  std::u16string ano;
  std::vector<std::u16string> messages;
};

class Relay : public ::testing::TestWithParam<RelayCase> {};

// Tests how a component text is split into journal lines, all stamped with the same time.
TEST_P(Relay, SplitsAtSemicolons) {
  const RelayCase& c = GetParam();
  World w;
  TVarDll rec{};
  rec.ActivJournal = true;
  rec.Dxt = 0.25;
  std::u16string s1 = u"unchanged";
  relayComponentMessages(w, rec, c.ano.c_str(), c.ano.size() + 1, s1);
  std::vector<HostText> expected;
  for (const auto& m : c.messages)
    expected.push_back({u"0132;Kavorel.dll;" + World::clock(0.25) + u"*Meter Ins1:" + m + u" 19:03:43", 0});
  EXPECT_EQ(w.host, expected);
  EXPECT_EQ(s1, c.messages.empty() ? u"unchanged" : u"Meter Ins1:" + c.messages.back());
}

INSTANTIATE_TEST_SUITE_P(Status, Relay, ::testing::ValuesIn(std::vector<RelayCase>{
    {"Two", u"a;b;", {u"a", u"b"}},
    {"LeadingSemicolon", u";x;", {u"x"}},
    {"EmptyBetween", u"a;;b;", {u"a", u"b"}},
    {"RestWithoutSemicolon", u"a;rest", {u"a", u"rest"}},
    {"OnlySemicolons", u";;;", {}},
    {"Empty", u"", {}},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that the relay reads no further than the buffer's 5000 units, even without a zero,
// and that nothing is sent while the journal flag is clear.
TEST(RelayLimits, CapacityAndJournalFlag) {
  World w;
  TVarDll rec{};
  rec.ActivJournal = true;
  std::u16string big(kAnoUnits, u'z');  // no terminator inside the buffer
  std::u16string s1;
  relayComponentMessages(w, rec, big.data(), big.size(), s1);
  ASSERT_EQ(w.host.size(), 1u);
  EXPECT_EQ(s1, u"Meter Ins1:" + big);

  rec.ActivJournal = false;
  w.host.clear();
  std::u16string ano = u"a;b;";
  relayComponentMessages(w, rec, ano.c_str(), ano.size() + 1, s1);
  EXPECT_TRUE(w.host.empty());
  EXPECT_EQ(s1, u"Meter Ins1:b");  // split, prefixed, not sent
}

// Tests the end-of-run routine's steps and order, and that it sets the journal flag from
// PtInter before it reports.
TEST(EndOfRun, StepsInOrder) {
  World w;
  w.allumeField = true;
  TVarDll rec{};
  rec.ActivJournal = false;
  rec.Dxt = 90000;  // 25 hours
  std::u16string s1 = u"Time reached";
  endOfRun(w, rec, s1, true);
  EXPECT_TRUE(rec.ActivJournal);
  EXPECT_EQ(w.log, (std::vector<std::string>{
      "powerOff", "panel:End 22/12/2026 time 19:03:43",
      "host:0132;Kavorel.dll;" + test::narrowText(World::clock(90000)) + "*Meter Ins1:Time reached 19:03:43",
      "0x402(0)", "cursor", "host:0101;Kavorel.dll;End 22/12/2026 time 19:03:43"}));
  EXPECT_EQ(w.host.back().kind, 3);

  World quiet;
  std::u16string none;
  rec.ActivJournal = true;
  endOfRun(quiet, rec, none, false);
  EXPECT_FALSE(rec.ActivJournal);
  EXPECT_EQ(quiet.log, (std::vector<std::string>{"powerOff", "panel:End 22/12/2026 time 19:03:43", "cursor"}));
}

}  // namespace
}  // namespace kv
