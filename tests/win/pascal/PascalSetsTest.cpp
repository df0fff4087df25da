// Tests of the Object Pascal side of the bench: every example circuit run by kvhost with
// the C++ component libraries, by kvhost with the Pascal ones and by the Pascal host
// pashost.exe gives the same points, to the last bit (screen.csv holds the meter's own
// full-precision copy of its screen), Pascal exceptions inside CalCompo, and a component
// that hands the meter values no solver gives, through the real engine, to a host whose
// floating-point exceptions trap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Beside.h"
#include "tests/support/Spawn.h"

namespace {

using kvsupport::besideMe;
using kvsupport::Output;
using kvsupport::spawn;

// The source tree as wine sees it.
std::wstring source(const std::string& relative) {
  const std::string path = std::string("Z:") + KV_SOURCE_DIR + "/" + relative;
  return std::wstring(path.begin(), path.end());
}

std::string readAll(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Example {
  std::string name;
  std::string options;  // of `kvhost run`, as bench/examples/runs.txt gives them
};

std::vector<Example> examples() {
  std::vector<Example> out;
  std::istringstream in(readAll(source("bench/examples/runs.txt")));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t gap = line.find(' ');
    Example e{line.substr(0, gap), line.substr(line.find_first_not_of(' ', gap))};
    out.push_back(e);
  }
  return out;
}

struct HostRun {
  Output output;
  std::string points, screen;
};

// One run of `host` on the example into a folder of its own below the suite's.
HostRun run(const wchar_t* host, const Example& e, const std::string& extra, const std::string& label) {
  const std::string dir = e.name + "-" + label;
  // kvhost's runs are bounded (the Pascal host has no --timeout).
  const std::string bound = std::wstring(host) == L"kvhost.exe" ? " --timeout 300" : "";
  const std::string args = "run \"" + std::string("Z:") + KV_SOURCE_DIR + "/bench/examples/" + e.name + ".cir\" " +
                           e.options + " " + extra + bound + " --out " + dir;
  HostRun r;
  r.output = spawn(besideMe(host), std::wstring(args.begin(), args.end()), besideMe(L""));
  const std::wstring wdir = besideMe(L"") + std::wstring(dir.begin(), dir.end());
  r.points = readAll(wdir + L"\\points.csv");
  r.screen = readAll(wdir + L"\\screen.csv");
  return r;
}

class EveryExample : public testing::TestWithParam<Example> {};

// Tests that the C++ set, the Pascal set and the Pascal host give byte-identical points
// and screen copies for the example.
TEST_P(EveryExample, BothSetsAndBothHostsGiveTheSamePoints) {
  const Example& e = GetParam();
  const HostRun cpp = run(L"kvhost.exe", e, "", "cpp");
  ASSERT_EQ(cpp.output.status, 0u) << cpp.output.text;
  ASSERT_GT(cpp.points.size(), 40u);
  ASSERT_GT(cpp.screen.size(), 40u);
  struct Other {
    const wchar_t* host;
    const char* extra;
    const char* label;
  };
  for (const Other& o : {Other{L"kvhost.exe", "--components pascal", "pascal"}, Other{L"pashost.exe", "", "pashost"},
                         Other{L"pashost.exe", "--components pascal", "pashost-pascal"}}) {
    SCOPED_TRACE(o.label);
    const HostRun other = run(o.host, e, o.extra, o.label);
    ASSERT_EQ(other.output.status, 0u) << other.output.text;
    EXPECT_TRUE(other.points == cpp.points) << "points.csv differs";
    EXPECT_TRUE(other.screen == cpp.screen) << "screen.csv differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, EveryExample, testing::ValuesIn(examples()),
                         [](const testing::TestParamInfo<Example>& i) { return i.param.name; });

Example rcStep() {
  for (const Example& e : examples())
    if (e.name == "rc_step") return e;
  return {};
}

// Tests that a Pascal exception raised and handled inside every CalCompo call of the
// resistor leaves the run exactly as it was.
TEST(PascalExceptions, HandledInsideCalCompoChangesNothing) {
  const Example e = rcStep();
  const HostRun plain = run(L"kvhost.exe", e, "--components pascal", "plain");
  const HostRun raising = run(L"kvhost.exe", e, "--components pascal-raises-handled", "handled");
  ASSERT_EQ(plain.output.status, 0u) << plain.output.text;
  ASSERT_EQ(raising.output.status, 0u) << raising.output.text;
  EXPECT_TRUE(raising.points == plain.points);
  EXPECT_TRUE(raising.screen == plain.screen);
}

// Tests that a Pascal exception escaping from CalCompo ends the run with a reason that
// names the exception, the library it came from and the element, whichever host runs it.
TEST(PascalExceptions, EscapingCalCompoEndsTheRun) {
  for (const wchar_t* host : {L"kvhost.exe", L"pashost.exe"}) {
    const HostRun r = run(host, rcStep(), "--components pascal-raises-escapes", "escapes");
    EXPECT_EQ(r.output.status, 1u) << r.output.text;
    EXPECT_NE(r.output.text.find("CalCompo failed: exception 0xE0465043 in resistor.dll at resistor.dll+0x"),
              std::string::npos) << r.output.text;
    EXPECT_NE(r.output.text.find(", element R1"), std::string::npos) << r.output.text;
  }
}

// Tests that the meter's name, printout and identity (short strings of a capacity given
// in 8 bits) come to the Pascal host as to kvhost, in every language.
TEST(PascalHost, TextsAsKvhostGetsThem) {
  const Output pas = spawn(besideMe(L"pashost.exe"), L"texts", besideMe(L""));
  const Output cpp = spawn(besideMe(L"kvhost.exe"), L"texts", besideMe(L""));
  ASSERT_EQ(pas.status, 0u) << pas.text;
  ASSERT_EQ(cpp.status, 0u) << cpp.text;
  EXPECT_EQ(pas.text, cpp.text);
  EXPECT_NE(pas.text.find("\tMesure Courant|Ovk|V16.1|"), std::string::npos) << pas.text;
}

// Tests that NaN, infinities and values beyond a single's range, handed over the meter's
// branch current by a faulty component, reach the meter's points through the real engine,
// and that the Pascal host, trapping floating-point exceptions, sees nothing trap and its
// state unchanged, and writes what kvhost writes with the exceptions masked.
TEST(NonFinite, ReachThePointsAndChangeNothingElse) {
  const HostRun masked = run(L"kvhost.exe", rcStep(), "--components pascal-nonfinite", "nonfinite-kvhost");
  const HostRun trapping = run(L"pashost.exe", rcStep(), "--components pascal-nonfinite", "nonfinite-pashost");
  ASSERT_EQ(masked.output.status, 0u) << masked.output.text;
  ASSERT_EQ(trapping.output.status, 0u) << trapping.output.text;
  for (const char* value : {",nan\n", ",inf\n", ",-inf\n", ",0\n"})
    EXPECT_NE(masked.points.find(value), std::string::npos) << value;
  EXPECT_TRUE(trapping.points == masked.points);
  EXPECT_TRUE(trapping.screen == masked.screen);
}

}  // namespace
