#include "bench/netlist/Netlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kv::netlist;

// Uses EXPECT_TRUE because googletest's fatal ASSERT macros need a function returning void. After
// a failed parse the caller still goes on with whatever n holds, so callers assert the element
// count before they index.
Netlist parseOk(const std::string& text) {
  Netlist n;
  std::string error;
  EXPECT_TRUE(parseNetlist(text, n, error)) << error;
  return n;
}

// Tests that the first line is the title, comments and blank lines are skipped, "+"
// continues a card, ";" starts an in-line comment and nothing after .end is read.
TEST(Netlist, LinesTitleCommentsContinuationsEnd) {
  // R4 is there to give node a a second connection, since a node with only one is refused. R3
  // carries a bad value, so the parse would fail if reading went on past .end.
  Netlist n = parseOk(
      "R1 a b 1k is the title, not a card\r\n"
      "* a comment\n"
      "\n"
      "  R2 a 0 ; in-line comment\n"
      "+ 2k\n"
      "R4 a 0 1\n"
      ".end\n"
      "R3 a 0 junk after the end\n");
  EXPECT_EQ(n.title, "R1 a b 1k is the title, not a card");
  ASSERT_EQ(n.elements.size(), 2u);
  EXPECT_EQ(n.elements[0].name, "R2");
  EXPECT_EQ(n.elements[0].line, 4);
  EXPECT_DOUBLE_EQ(n.elements[0].value, 2e3);
  EXPECT_EQ(n.elements[0].nodes, (std::vector<std::string>{"a", "0"}));
}

// Tests every kind of good card and the fields it sets.
TEST(Netlist, GoodCards) {
  Netlist n = parseOk(
      "title\n"
      "C1 Out 0 1u IC=2\n"
      "L1 x y 1m ic = -0.5\n"
      "V1 in 0 5\n"
      "V2 in 0 DC 1 AC 2 45 SIN(0 1 1k 1m 10 90)\n"
      "V3 in 0 PULSE(0 5 1u 1n 1n 5m 10m) AC\n"
      "I1 0 a dc 1m\n"
      "D1 a k DMOD\n"
      ".model dmod D(IS=2.52n N=1.752 RS=0.568)\n"
      ".model dflt d\n"
      "K1 L1 L2 0.9\n"
      "L2 p q 2m\n"
      "VINS7 a b 0\n"
      "vins8 a b dc 0\n"
      ".tran 10u 10m 0 1u uic\n"
      ".ac dec 20 1 1meg\n"
      "R9 out x 1\nRa y k 1\nRb p q 1\n");  // every node has two connections
  ASSERT_EQ(n.elements.size(), 14u);
  const Element& c1 = n.elements[0];
  EXPECT_EQ(c1.kind, Kind::Capacitor);
  EXPECT_EQ(c1.nodes[0], "out");  // nodes compare case-insensitively
  EXPECT_TRUE(c1.hasIc);
  EXPECT_DOUBLE_EQ(c1.ic, 2);
  EXPECT_TRUE(n.elements[1].hasIc);
  EXPECT_DOUBLE_EQ(n.elements[1].ic, -0.5);
  EXPECT_DOUBLE_EQ(n.elements[2].dc, 5);
  const Element& v2 = n.elements[3];
  EXPECT_DOUBLE_EQ(v2.dc, 1);
  EXPECT_DOUBLE_EQ(v2.acMag, 2);
  EXPECT_DOUBLE_EQ(v2.acPhase, 45);
  EXPECT_EQ(v2.wave, Wave::Sin);
  ASSERT_EQ(v2.waveParamCount, 6);
  EXPECT_DOUBLE_EQ(v2.waveParams[2], 1e3);
  EXPECT_DOUBLE_EQ(v2.waveParams[5], 90);
  const Element& v3 = n.elements[4];
  EXPECT_EQ(v3.wave, Wave::Pulse);
  EXPECT_EQ(v3.waveParamCount, 7);
  EXPECT_DOUBLE_EQ(v3.waveParams[6], 10e-3);
  {
    const Netlist p = parseOk("t\nV1 a 0 PWL(0 0 1u 5 2m 5) AC 1\nR1 a 0 1\n");
    EXPECT_EQ(p.elements[0].wave, Wave::Pwl);
    EXPECT_EQ(p.elements[0].pwl, (std::vector<double>{0, 0, 1e-6, 5, 2e-3, 5}));
    EXPECT_DOUBLE_EQ(p.elements[0].acMag, 1);
  }
  EXPECT_DOUBLE_EQ(v3.acMag, 1);  // "AC" alone
  EXPECT_EQ(n.elements[5].kind, Kind::Current);
  EXPECT_DOUBLE_EQ(n.elements[5].dc, 1e-3);
  EXPECT_EQ(n.elements[6].model, "DMOD");  // as written; matched without regard to case
  ASSERT_EQ(n.models.size(), 2u);
  EXPECT_DOUBLE_EQ(n.models[0].is, 2.52e-9);
  EXPECT_DOUBLE_EQ(n.models[0].n, 1.752);
  EXPECT_DOUBLE_EQ(n.models[0].rs, 0.568);
  EXPECT_DOUBLE_EQ(n.models[1].is, 1e-14);  // ngspice defaults
  EXPECT_DOUBLE_EQ(n.models[1].n, 1);
  EXPECT_DOUBLE_EQ(n.models[1].rs, 0);
  EXPECT_EQ(n.elements[7].kind, Kind::Coupling);
  EXPECT_EQ(n.elements[7].inductor2, "L2");
  EXPECT_DOUBLE_EQ(n.elements[7].value, 0.9);
  EXPECT_EQ(n.elements[9].kind, Kind::Meter);
  EXPECT_EQ(n.elements[9].meterRank, 7);
  EXPECT_EQ(n.elements[10].meterRank, 8);
  EXPECT_TRUE(n.tran.present);
  EXPECT_DOUBLE_EQ(n.tran.stop, 10e-3);
  EXPECT_DOUBLE_EQ(n.tran.maxStep, 1e-6);
  EXPECT_TRUE(n.tran.uic);
  EXPECT_EQ(n.ac.sweep, "dec");
  EXPECT_EQ(n.ac.points, 20);
  EXPECT_DOUBLE_EQ(n.ac.stop, 1e6);
}

// Tests that names starting VINS but not followed by digits only are ordinary sources.
TEST(Netlist, VinsWithoutRankIsAVoltageSource) {
  // The values are not zero, so a name wrongly taken for a meter would also make the parse fail.
  // All three share node a, which keeps it from being refused as dangling.
  Netlist n = parseOk("t\nVINS a 0 1\nVINSX a 0 2\nVINS1A a 0 3\n");
  for (const Element& e : n.elements) EXPECT_EQ(e.kind, Kind::Voltage) << e.name;
}

struct BadCard {
  // Becomes the last part of the googletest name, so it must be unique in the table and made of
  // letters and digits.
  const char* name;
  const char* text;   // the netlist after its title line
  const char* error;  // expected text of the error
};

class NetlistBad : public testing::TestWithParam<BadCard> {};

// Tests that every malformed card is refused with its line and what is wrong.
TEST_P(NetlistBad, Refuses) {
  Netlist n;
  std::string error;
  EXPECT_FALSE(parseNetlist(std::string("title\n") + GetParam().text, n, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Table, NetlistBad, testing::ValuesIn(std::initializer_list<BadCard>{
  {"UnknownElement", "Q1 c b e model\n", "line 2: unknown element 'Q1'"},
  {"MissingNode", "R1 a\n", "line 2: R1: missing node"},
  {"MissingValue", "R1 a b\n", "line 2: R1: missing resistance"},
  {"BadValue", "R1 a b 1x2\n", "line 2: R1: bad value '1x2' for resistance"},
  {"ZeroResistance", "R1 a b 0\n", "line 2: R1: resistance must be above 0, not '0'"},
  {"NegativeResistance", "R1 a b -1k\n", "line 2: R1: resistance must be above 0, not '-1k'"},
  {"ZeroInductance", "L1 a b 0\n", "line 2: L1: inductance must be above 0, not '0'"},
  {"NegativeInductance", "L1 a b -1m IC=0\n", "line 2: L1: inductance must be above 0, not '-1m'"},
  {"NegativeCapacitance", "C1 b 0 -1u\n", "line 2: C1: capacitance must be 0 or above, not '-1u'"},
  {"InfiniteCapacitance", "C1 b 0 1e999\n", "line 2: C1: bad value '1e999' for capacitance"},
  {"NotANumber", "R1 a b nan\n", "line 2: R1: bad value 'nan' for resistance"},
  {"ModelNegativeIs", ".model d1 D(IS=-1n)\n", "line 2: .model d1: IS must be above 0, not '-1n'"},
  {"ModelZeroN", ".model d1 D(IS=1n n=0)\n", "line 2: .model d1: n must be above 0, not '0'"},
  {"ModelInfiniteN", ".model d1 D(N=1e400)\n", "line 2: .model d1: bad value '1e400' for N"},
  {"DanglingNode", "V1 a 0 1\nR1 a b 1k\nR2 a 0 1k\n", "line 3: R1: node 'b' connects to nothing else"},
  {"DanglingMeter", "V1 a 0 1\nR1 a 0 1k\nVINS1 a x 0\n", "line 4: VINS1: node 'x' connects to nothing else"},
  {"GndIsGroundNotANode", "V1 a gnd 1\nR1 a GND 1k\nR2 b gnd 1\n", "line 4: R2: node 'b' connects to nothing else"},
  // A misspelt node: named as written, with its element rather than the meter it missed.
  {"MisspeltNode", "V1 in 0 1\nR1 in a 1k\nVINS1 a out 0\nC1 OTU 0 1u\n",
   "line 5: C1: node 'OTU' connects to nothing else; so does node 'out' of VINS1 (line 4)"},
  // Many open ends (a generated netlist gone wrong): three named after the first, the
  // rest counted, so that the message stays one readable line.
  {"ManyDanglingNodes", "R1 a 0 1\nR2 b 0 1\nR3 c 0 1\nR4 d 0 1\nR5 e 0 1\nR6 f 0 1\n",
   "line 2: R1: node 'a' connects to nothing else; so does node 'b' of R2 (line 3); so does node 'c' of R3 (line 4); "
   "so does node 'd' of R4 (line 5); and 2 more nodes that connect to nothing else"},
  {"ModelAsWritten", "D1 a 0 DMod\nR1 a 0 1\n", "line 2: D1: no .model named 'DMod'"},
  // '$' starts a comment only at the start of a word.
  {"DollarInAName", "R$1 a 0 1k $ a comment\nR2 a 0 1k$x\n", "line 3: R2: bad value '1k$x' for resistance"},
  {"ExtraToken", "R1 a b 1k 2k\n", "line 2: R1: unexpected '2k'"},
  {"IcWithoutEquals", "C1 a b 1u IC 1\n", "line 2: C1: IC needs '=' and a value"},
  {"IcBadValue", "C1 a b 1u IC=x\n", "line 2: C1: bad value 'x' for IC"},
  {"DuplicateName", "R1 a b 1\nr1 a b 2\n", "line 3: r1: duplicate name"},
  {"DcTwice", "V1 a 0 1 DC 2\n", "line 2: V1: DC given twice"},
  {"SinTooShort", "V1 a 0 SIN(1)\n", "line 2: V1: SIN needs at least 2 values"},
  {"SinTooLong", "V1 a 0 SIN(0 1 2 3 4 5 6)\n", "line 2: V1: SIN takes at most 6 values"},
  {"PulseTooLong", "V1 a 0 PULSE(0 1 2 3 4 5 6 7)\n", "line 2: V1: PULSE takes at most 7 values"},
  {"TwoWaves", "V1 a 0 SIN(0 1) PULSE(0 1)\n", "line 2: V1: more than one waveform"},
  {"PwlOdd", "V1 a 0 PWL(0 0 1)\n", "line 2: V1: PWL needs time-value pairs, not 3 values"},
  {"PwlTimesBack", "V1 a 0 PWL(0 0 2 1 1 0)\n", "line 2: V1: PWL times must increase (1)"},
  {"PwlTooMany", "V1 a 0 PWL(0 0 1 1 2 0 3 1 4 0 5 1 6 0 7 1 8 0 9 1 10 0 11 1 12 0)\n",
   "line 2: V1: PWL takes at most 12 time-value pairs, not 13"},
  {"Exp", "V1 a 0 EXP(0 1)\n", "line 2: V1: unsupported source description 'EXP'"},
  {"SourceJunk", "I1 a 0 DC 1 volts\n", "line 2: I1: unexpected 'volts'"},
  {"MeterNotZero", "VINS1 a b 1\n", "line 2: VINS1: a meter must be a zero-volt source (VINS1 a b 0)"},
  {"MeterAc", "VINS1 a b 0 AC 1\n", "line 2: VINS1: a meter must be a zero-volt source (VINS1 a b 0)"},
  {"MeterRank65536", "VINS65536 a b 0\n", "line 2: VINS65536: meter rank does not fit 16 bits (at most 65535)"},
  {"MeterRankHuge", "VINS99999999999999999999 a b 0\n",
   "line 2: VINS99999999999999999999: meter rank does not fit 16 bits (at most 65535)"},
  {"DiodeNoModelName", "D1 a b\n", "line 2: D1: missing model name"},
  {"MissingModel", "D1 a b dx\n", "line 2: D1: no .model named 'dx'"},
  {"ModelType", ".model q1 NPN(BF=100)\n", "line 2: .model q1: unsupported model type 'NPN' (only D)"},
  {"ModelParam", ".model d1 D(IS=1n CJO=2p)\n", "line 2: .model d1: unsupported diode parameter 'CJO' (IS, N, RS)"},
  {"ModelBadValue", ".model d1 D(IS=abc)\n", "line 2: .model d1: bad value 'abc' for IS"},
  {"ModelNegativeRs", ".model d1 D(RS=-1)\n", "line 2: .model d1: RS must be 0 or above, not '-1'"},
  {"ModelTwice", ".model d1 D\n.model D1 D\n", "line 3: .model D1: defined twice (first on line 2)"},
  {"CouplingMissingInductor", "L1 a 0 1m\nK1 L1 L9 0.5\n", "line 3: K1: no inductor named 'L9'"},
  {"CouplingNotInductor", "L1 a 0 1m\nR2 a 0 1\nK1 L1 R2 0.5\n", "line 4: K1: 'R2' is not an inductor"},
  {"CouplingSelf", "L1 a 0 1m\nK1 L1 l1 0.5\n", "line 3: K1: couples 'L1' with itself"},
  {"CouplingRange", "L1 a 0 1m\nL2 b 0 1m\nK1 L1 L2 1.5\n", "line 4: K1: coupling coefficient must lie in -1 ... 1, not 0"},
  {"CouplingShort", "K1 L1\n", "line 2: K1: needs two inductor names and a coefficient"},
  {"ContinuationFirst", "+ R1 a b 1\n", "line 2: continuation line without a card before it"},
  {"UnknownDotCard", ".op\n", "line 2: unsupported control card '.op'"},
  {"TranShort", ".tran 1u\n", "line 2: .tran: missing TSTOP"},
  {"TranZero", ".tran 0 1m\n", "line 2: .tran: TSTEP and TSTOP must be positive"},
  {"AcSweep", ".ac log 10 1 1k\n", "line 2: .ac: unknown sweep type 'log' (DEC, OCT or LIN)"},
  {"AcPoints", ".ac dec 2.5 1 1k\n", "line 2: .ac: the number of points must be a whole number from 1"},
  {"AcRange", ".ac dec 10 1k 1\n", "line 2: .ac: need 0 < FSTART <= FSTOP"},
  {"ErrorLineCountsContinuations", "R1 a b\n+ 1k\nR2 a b\n", "line 4: R2: missing resistance"},
}), [](const testing::TestParamInfo<BadCard>& i) { return std::string(i.param.name); });

// Works for ASCII only: each character becomes its own byte plus a zero byte, which comes first in
// big-endian order. 'R' gives 00 52 or 52 00.
std::string utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out;
  if (mark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    // Pushed as a single char, because appending the literal "\0" would be read as an empty C
    // string and add nothing.
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

// Tests that one netlist reads alike whatever its line endings and whether it was saved
// as UTF-8 (with or without a mark) or UTF-16 (either byte order, with or without a mark).
TEST(Netlist, EncodingsAndLineEndings) {
  const std::string lf = "title\nV1 in gnd 1\n* note\nR1 in 0 1k\n.end\n";
  // Swaps each "\n" of the sample for the given line ending and leaves the other characters alone.
  auto withEnds = [&](const char* end) {
    std::string r;
    for (char c : lf) r += c == '\n' ? std::string(end) : std::string(1, c);
    return r;
  };
  // The last entry carries no mark, so the parser has to recognise UTF-16 from the bytes
  // themselves.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"LF", lf},
      {"CR LF", withEnds("\r\n")},
      {"CR only", withEnds("\r")},
      {"UTF-8 mark", "\xEF\xBB\xBF" + lf},
      {"UTF-16LE mark", utf16(withEnds("\r\n"), false, true)},
      {"UTF-16BE mark", utf16(lf, true, true)},
      {"UTF-16LE", utf16(lf, false, false)},
  };
  for (const auto& [name, bytes] : files) {
    // Adds the name of the file variant to a failure message, which otherwise would not tell which
    // pass of the loop failed.
    SCOPED_TRACE(name);
    Netlist n = parseOk(bytes);
    EXPECT_EQ(n.title, "title");
    ASSERT_EQ(n.elements.size(), 2u);
    EXPECT_EQ(n.elements[0].nodes, (std::vector<std::string>{"in", "0"}));  // gnd is ground
    EXPECT_EQ(n.elements[1].line, 4);
  }
}

// Tests that files which are not text are refused with the reason.
TEST(Netlist, NotText) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {std::string("t\nR1 a 0 1\0\n", 12), "line 2: the file holds a NUL character (U+0000): it is not a text netlist"},
      // U+0000 in UTF-16, on the third line of a CR LF file.
      {utf16(std::string("t\r\nR1 a 0 1\r\nR2 a 0\0 1\r\n", 24), false, true),
       "line 3: the file holds a NUL character (U+0000): it is not a text netlist"},
      {utf16(std::string("t\r\0\r", 4), true, false), "line 2: the file holds a NUL character (U+0000): it is not a text netlist"},
      {utf16("t\n", false, true) + "x", "the file looks like UTF-16 text but has an odd number of bytes"},
      {std::string("\xFF\xFE" "t\0\n\0\x00\xD8" "a\0", 10), "the file is UTF-16 text with a broken surrogate pair at byte 4"},
  };
  for (const auto& [bytes, message] : files) {
    Netlist n;
    std::string error;
    EXPECT_FALSE(parseNetlist(bytes, n, error));
    EXPECT_EQ(error, message);
  }
}

// Tests the comments SPICE users write: '*' lines, ';' and '$' to the end of the line.
TEST(Netlist, InlineComments) {
  Netlist n = parseOk("t\nV1 in 0 1 $ the supply\nR1 in a 1k ; load\n$ a whole line\nVINS1 a 0 0 $\n");
  ASSERT_EQ(n.elements.size(), 3u);
  EXPECT_DOUBLE_EQ(n.elements[0].dc, 1);
  EXPECT_DOUBLE_EQ(n.elements[1].value, 1e3);
  EXPECT_EQ(n.elements[2].kind, Kind::Meter);
}

// Tests that names keep their spelling: models match without regard to case, nodes too,
// and each card's spelling of its nodes is kept for messages.
TEST(Netlist, SpellingsKept) {
  Netlist n = parseOk("t\nV1 In 0 1\nD1 in Out DMod\nR1 OUT 0 1k\n.model DMOD D\n");
  EXPECT_EQ(n.models[0].name, "DMOD");
  EXPECT_EQ(n.elements[1].model, "DMod");
  EXPECT_EQ(n.elements[1].nodes, (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(n.elements[1].nodesAsWritten, (std::vector<std::string>{"in", "Out"}));
}

// Tests what kvhost adds to the meter's "Miss at least ground": the ground in netlist terms.
TEST(Netlist, MissingGround) {
  Netlist none = parseOk("t\nV1 a b 1\nR1 a c 1k\nVINS1 c b 0\n");
  EXPECT_EQ(missingGround(none, 2), "the netlist has no node 0 (or gnd), the ground every circuit needs: connect its "
                                     "reference node to 0");
  Netlist apart = parseOk("t\nV1 a b 1\nR1 a c 1k\nVINS1 c b 0\nV2 x 0 1\nR2 x 0 1k\n");
  EXPECT_EQ(missingGround(apart, 2), "node 0 (or gnd) is not reachable from VINS1: its elements (V1, R1, VINS1) have no "
                                      "path to node 0");
  Netlist fine = parseOk("t\nV1 a 0 1\nR1 a c 1k\nVINS1 c 0 0\n");
  EXPECT_EQ(missingGround(fine, 2), "");
}

// Tests that an empty file has no title and is refused.
TEST(Netlist, EmptyFileIsRefused) {
  Netlist n;
  std::string error;
  // With no bytes there is no line to blame, so this message has no "line N:" prefix.
  EXPECT_FALSE(parseNetlist("", n, error));
  EXPECT_EQ(error, "empty netlist (the first line is the title)");
}

}  // namespace
