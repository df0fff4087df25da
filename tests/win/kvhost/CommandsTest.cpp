// Tests of the host's commands: the wait for a meter window in-process, and kvhost.exe
// itself spawned as another tool would run it.
#include "bench/kvhost/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kvhost/HostLibraries.h"
#include "bench/kvhost/Readout.h"
#include "bench/kvhost/Utf.h"
#include "tests/support/Spawn.h"
#include "ui/ControlIds.h"

namespace {

using namespace kv::host;
namespace fs = std::filesystem;

// Tests that a ChangeCompo that opens nothing ends in the clear failure, with the texts
// it sent on the way in the reason.
TEST(OpenMeterWindow, NoWindowIsAClearFailure) {
  HostWindows host;
  std::string error;
  ASSERT_TRUE(host.create(false, error)) << error;
  HWND meter = reinterpret_cast<HWND>(1);
  const bool ok = openMeterWindow(host, [&] { host.journal().add(0, u"0101;Kavorel.dll;no window"); },
                                  kv::ui::kTimeMeterClass, meter, error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(meter, nullptr);
  EXPECT_EQ(error, "no meter window opened (journal: 0\t0101;Kavorel.dll;no window)");
}

// Tests that the window is found when it is of the meter's class and owned by the
// application window, and not when another window of that class is.
TEST(OpenMeterWindow, FindsTheOwnedMeterWindow) {
  HostWindows host;
  std::string error;
  ASSERT_TRUE(host.create(false, error)) << error;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kv::ui::kFreqMeterClass;
  RegisterClassW(&wc);
  HWND stray = CreateWindowExW(0, kv::ui::kFreqMeterClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  HWND meter = nullptr, created = nullptr;
  EXPECT_FALSE(openMeterWindow(host, [] {}, kv::ui::kFreqMeterClass, meter, error));
  EXPECT_TRUE(openMeterWindow(host, [&] {
    created = CreateWindowExW(0, kv::ui::kFreqMeterClass, L"", WS_POPUP, 0, 0, 10, 10, host.application(), nullptr, wc.hInstance, nullptr);
  }, kv::ui::kFreqMeterClass, meter, error)) << error;
  EXPECT_EQ(meter, created);
  DestroyWindow(created);
  DestroyWindow(stray);
}

using kvsupport::Output;
using kvsupport::spawn;

std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) cells.push_back(line.substr(at, tab - at));
    cells.push_back(line.substr(at));
    r.push_back(cells);
  }
  return r;
}

// Tests that `kvhost texts` through the real Kavorel.dll gives one row per interface
// language, after a header line, with the language's name, the meter's name, the printed
// line built from it and the identity texts.
TEST(KvhostExe, TextsGivesThirteenLanguages) {
  const Output o = spawn(HostLibraries::besideMe(L"kvhost.exe"), L"texts", HostLibraries::besideMe(L""));
  ASSERT_EQ(o.status, 0u) << o.text;
  EXPECT_EQ(o.text.rfind("lang\tlanguage\tname\tprinted lines\tidentity\t", 0), 0u) << o.text;
  const auto r = rows(o.text);
  const std::vector<std::string> languages = {"1", "4", "7", "9", "10", "12", "13", "16", "17", "22", "25", "33", "57"};
  ASSERT_EQ(r.size(), languages.size()) << o.text;
  for (std::size_t i = 0; i < r.size(); ++i) {
    ASSERT_EQ(r[i].size(), 6u) << o.text;
    EXPECT_EQ(r[i][0], languages[i]);
    EXPECT_FALSE(r[i][2].empty());
    EXPECT_EQ(r[i][3], "Components Kavorel: " + r[i][2] + ":");
    const std::string& id = r[i][5];  // title|author|version|web|module
    EXPECT_EQ(id.rfind("Mesure Courant|Ovk|V16.1|", 0), 0u) << id;
    const std::string web = id.substr(25, id.rfind('|') - 25);
    EXPECT_EQ(r[i][4], "Kavorel Ovk V16.1 " + web + " Mesure Courant");
  }
  EXPECT_EQ(r[0][1], "Arabic");
  EXPECT_EQ(r[3][1], "English");
  EXPECT_EQ(r[3][2], "Current measure");
  EXPECT_EQ(r[5][2], "Mesure de courant");
}

// Tests that a library missing beside kvhost.exe is named in a one-line failure.
TEST(KvhostExe, MissingLibraryIsNamed) {
  const fs::path dir = fs::temp_directory_path() / ("kvhost-missing-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(HostLibraries::besideMe(L"kvhost.exe")), dir / "kvhost.exe", fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(HostLibraries::besideMe(L"Kavorel.dll")), dir / "Kavorel.dll", fs::copy_options::overwrite_existing);
  const Output o = spawn((dir / "kvhost.exe").wstring(), L"texts", dir.wstring());
  EXPECT_NE(o.status, 0u);
  EXPECT_EQ(o.text.rfind("kvhost: cannot load telquard.dll beside kvhost.exe", 0), 0u) << o.text;
  EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 1) << o.text;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Tests that a bad command line fails with status 2 and the reason, before any library
// is loaded.
TEST(KvhostExe, BadRunArguments) {
  const Output o = spawn(HostLibraries::besideMe(L"kvhost.exe"), L"run x.cir --meter time", HostLibraries::besideMe(L""));
  EXPECT_EQ(o.status, 2u);
  EXPECT_EQ(o.text, "kvhost: run needs --out DIR\n");
}

// A scratch directory with netlist files, removed at the end of the test.
class Scratch {
 public:
  Scratch() : dir_(fs::temp_directory_path() / ("kvhost-cmd-" + std::to_string(GetCurrentProcessId()))) {
    fs::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& text) const {
    FILE* f = _wfopen((dir_ / name).wstring().c_str(), L"wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  const fs::path& dir() const { return dir_; }
  // kvhost's output without its progress lines: a run that takes more than two seconds,
  // as any may on a loaded machine, reports its progress between the lines compared here.
  Output kvhost(const std::wstring& args) const {
    Output o = kvhostWithProgress(args);
    o.text = withoutProgress(o.text);
    return o;
  }
  Output kvhostWithProgress(const std::wstring& args) const {
    return spawn(HostLibraries::besideMe(L"kvhost.exe"), args, dir_.wstring());
  }
  static std::string withoutProgress(const std::string& text) {
    static const std::regex progress(R"(kvhost: .* of .* \(\d+ %\), \d+ points?(, \d+ points/s(, .* left)?)?)");
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
      if (!std::regex_match(line, progress)) out += line + "\n";
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
  }

 private:
  fs::path dir_;
};

const char* kRc = "rc\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n.end\n";

struct Refusal {
  const char* name;
  const wchar_t* args;
  DWORD status;
  const char* text;  // the whole output; for a system's reason, the line up to it
};

class KvhostRefuses : public testing::TestWithParam<Refusal> {};

// Tests that a run which cannot start names the culprit in the user's terms, in one line.
TEST_P(KvhostRefuses, NamesTheCulprit) {
  Scratch s;
  s.write("negative.cir", "t\nV1 a 0 1\nR1 a b 1k\nC1 b 0 -1u\n");
  s.write("dangling.cir", "t\nV1 a 0 1\nR1 a b 1k\nVINS1 a 0 0\n");
  s.write("nometer.cir", "t\r\nV1 a gnd 1\r\nR1 a gnd 1k\r\n");
  fs::create_directories(s.dir() / "adir");
  const Output o = s.kvhost(GetParam().args);
  EXPECT_EQ(o.status, GetParam().status);
  const std::string want = GetParam().text;
  if (want.back() == ' ') {  // the system's own text follows, on the same line
    EXPECT_EQ(o.text.rfind(want, 0), 0u) << o.text;
    EXPECT_GT(o.text.size(), want.size() + 1) << o.text;
    EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 1) << o.text;
  } else {
    EXPECT_EQ(o.text, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, KvhostRefuses, testing::ValuesIn(std::vector<Refusal>{
  {"MissingFile", L"run missing.cir --meter time --timeout 300 --out o", 1, "kvhost: cannot read missing.cir: "},
  {"Directory", L"run adir --meter time --timeout 300 --out o", 1, "kvhost: cannot read adir: it is a directory, not a netlist file\n"},
  {"NegativeCapacitance", L"run negative.cir --meter time --timeout 300 --out o", 1,
   "kvhost: negative.cir: line 4: C1: capacitance must be 0 or above, not '-1u'\n"},
  {"DanglingNode", L"run dangling.cir --meter time --timeout 300 --out o", 1,
   "kvhost: dangling.cir: line 3: R1: node 'b' connects to nothing else\n"},
  {"DeviceNul", L"run nul.cir --meter time --timeout 300 --out o", 1,
   "kvhost: cannot read nul.cir: 'nul.cir' names a device of the system (nul), not a netlist file\n"},
  {"DeviceCom", L"run sub\\COM1.cir --meter time --timeout 300 --out o", 1,
   "kvhost: cannot read sub\\COM1.cir: 'COM1.cir' names a device of the system (COM1), not a netlist file\n"},
  {"NoMeter", L"run nometer.cir --meter time --timeout 300 --out o", 1,
   "kvhost: nometer.cir: the netlist has no meter (a zero-volt source VINS<rank>)\n"},
  {"Language", L"run x.cir --meter time --timeout 300 --out o --lang 99", 2,
   "kvhost: --lang needs one of the meter's languages (1 Arabic, 4 Chinese, 7 German, 9 English, 10 Spanish, "
   "12 French, 13 Hebrew, 16 Italian, 17 Japanese, 22 Portuguese, 25 Russian, 33 Indonesian, 57 Hindi), not '99'\n"},
  {"TimeBase", L"run x.cir --meter time --timeout 300 --out o --timebase 3mS", 2,
   "kvhost: --timebase needs a time base of the meter (5S … 20nS, or off; µ may be written u, as in 500uS), not '3mS'\n"},
}), [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Tests that a recording cut at its size limit fails the run with the limit and the way
// out, unless --accept-cut takes its points; the range hint follows a good run whose
// trace stayed near the zero line.
TEST(KvhostExe, RecordingCutAtItsLimit) {
  Scratch s;
  s.write("rc.cir", kRc);
  Output o = s.kvhost(L"run rc.cir --meter time --timebase 1mS --end 00:00:00:002000 --range 1mA --param 30=0 --timeout 300 --out cut");
  EXPECT_EQ(o.status, 1u);
  EXPECT_EQ(o.text, "kvhost: the recording was cut at its size limit (0 MiB, parameter 30) after 1 point, before the end "
                    "of the run: raise it with --param 30=MiB, or take the points with --accept-cut\n");
  o = s.kvhost(L"run rc.cir --meter time --timebase 1mS --end 00:00:00:002000 --range 5A --param 30=0 --accept-cut --timeout 300 --out cut");
  EXPECT_EQ(o.status, 0u) << o.text;
  EXPECT_EQ(o.text, "kvhost: the recording was cut at its size limit (0 MiB, parameter 30) after 1 point, before the end "
                    "of the run (accepted with --accept-cut)\n"
                    "1 point in cut\n"
                    "kvhost: the trace used 0.019 % of the screen: try --range 1mA\n");
  o = s.kvhost(L"run rc.cir --meter time --timebase 1mS --end 00:00:00:002000 --range 5A --timeout 300 --out whole");
  EXPECT_EQ(o.status, 0u) << o.text;
  EXPECT_NE(o.text.find(" points in whole\nkvhost: the trace used 0.019 % of the screen: try --range 1mA\n"), std::string::npos)
      << o.text;
}

// Tests that the meter's "Miss at least ground" is followed by what is missing in the
// netlist's terms.
TEST(KvhostExe, MissingGroundSaysWhatIsMissing) {
  Scratch s;
  s.write("floating.cir", "t\nV1 a b 1\nR1 a c 1k\nVINS1 c b 0\nV2 x 0 1\nR2 x 0 1k\n");
  const Output o = s.kvhost(L"run floating.cir --meter time --timeout 300 --out o");
  EXPECT_EQ(o.status, 1u);
  EXPECT_NE(o.text.find("Miss at least ground"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find(" (node 0 (or gnd) is not reachable from VINS1: its elements (V1, R1, VINS1) have no path to "
                        "node 0)\n"), std::string::npos) << o.text;
}

// Tests that a recording file held open elsewhere is named, instead of a button that did
// not go down.
TEST(KvhostExe, RecordingFileInUseIsNamed) {
  Scratch s;
  s.write("rc.cir", kRc);
  fs::create_directories(s.dir() / "busy");
  HANDLE held = CreateFileW((s.dir() / "busy" / "Ins1.Osc").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Output o = s.kvhost(L"run rc.cir --meter time --range 5mA --timeout 300 --out busy");
  CloseHandle(held);
  EXPECT_EQ(o.status, 1u);
  EXPECT_EQ(o.text, "kvhost: the recording file busy/Ins1.Osc is in use by another program (another kvhost run with the "
                    "same --out?)\n");
}

// Tests that help is asked for by --help or -h anywhere after a command, printed on
// stdout with status 0, and that a bad command or a bare run prints the usage with 2.
TEST(KvhostExe, HelpAndUsage) {
  struct Case {
    const wchar_t* args;
    DWORD status;
    const char* starts;
  };
  const Case cases[] = {
      {L"run --help", 0, "usage: kvhost run NETLIST --meter time|freq --out DIR [OPTIONS...]\n"},
      {L"run rc.cir --meter time -h", 0, "usage: kvhost run NETLIST"},
      {L"export --help", 0, "usage: kvhost export NAME.Osc --out FILE.csv\n"},
      {L"open -h", 0, "usage: kvhost open NETLIST\n"},
      {L"texts --help", 0, "usage: kvhost texts\n"},
      {L"--help", 0, "usage: kvhost run NETLIST"},
      {L"help run", 0, "usage: kvhost run NETLIST --meter"},
      {L"run", 2, "usage: kvhost run NETLIST --meter"},
      {L"", 2, "usage: kvhost run NETLIST"},
      {L"frobnicate", 2, "kvhost: unknown command 'frobnicate'\nusage: kvhost run"},
  };
  for (const Case& c : cases) {
    const Output o = spawn(HostLibraries::besideMe(L"kvhost.exe"), c.args, HostLibraries::besideMe(L""));
    EXPECT_EQ(o.status, c.status) << toUtf8(std::u16string(c.args, c.args + wcslen(c.args)));
    EXPECT_EQ(o.text.rfind(c.starts, 0), 0u) << o.text;
  }
  // Every option that the parser takes is in the help, with its units.
  const Output o = spawn(HostLibraries::besideMe(L"kvhost.exe"), L"run --help", HostLibraries::besideMe(L""));
  for (const char* option : {"--meter", "--out", "--rank", "--timebase", "--end", "--range", "--log", "--cyclic", "--freq-range",
                             "--linear", "--lang", "--param", "--accept-cut", "--markers", "--reference", "--measure",
                             "--timeout", "-h, --help"})
    EXPECT_NE(o.text.find(std::string("  ") + option), std::string::npos) << option << " in:\n" << o.text;
}

// Tests that paths are the ones of the folder kvhost runs in, and are shown as written:
// a netlist in a sub-folder, --out and --reference relative to it.
TEST(KvhostExe, PathsAreTheCurrentFolders) {
  Scratch s;
  fs::create_directories(s.dir() / "nets");
  s.write("nets/rc.cir", kRc);
  s.write("nets/rc2.cir", std::string(kRc).replace(std::string(kRc).find("1k"), 2, "2k"));
  const Output o = s.kvhost(L"run nets/rc.cir --meter time --range 1mA --end 00:00:00:001000 --reference nets/rc2.cir "
                            L"--timeout 300 --out r/x");
  EXPECT_EQ(o.status, 0u) << o.text;
  EXPECT_NE(o.text.find(" points in r/x\n"), std::string::npos) << o.text;
  EXPECT_EQ(o.text.find(":\\"), std::string::npos) << "no drive letter: " << o.text;
  EXPECT_EQ(o.text.find(":/"), std::string::npos) << "no drive letter: " << o.text;
  EXPECT_TRUE(fs::exists(s.dir() / "r" / "x" / "points.csv"));
  // A reference that cannot be read is named as given.
  const Output bad = s.kvhost(L"run nets/rc.cir --meter time --reference nets/none.cir --timeout 300 --out r/y");
  EXPECT_EQ(bad.status, 1u);
  EXPECT_EQ(bad.text.rfind("kvhost: --reference: cannot read nets/none.cir: ", 0), 0u) << bad.text;
}

// Tests that --timeout stops a run that would go on, fails it with what was reached and
// keeps its points; and that a run of more than two seconds whose stderr is not a
// terminal reports its progress at tenths of the run.
TEST(KvhostExe, TimeoutAndProgress) {
  Scratch s;
  s.write("rc.cir", kRc);
  Output o = s.kvhostWithProgress(L"run rc.cir --meter time --range 1mA --end 01:00:00:000000 --timeout 4 --out long");
  EXPECT_EQ(o.status, 1u) << o.text;
  const std::size_t at = o.text.find("kvhost: the run was stopped by --timeout 4 s at ");
  ASSERT_NE(at, std::string::npos) << o.text;
  EXPECT_NE(o.text.find(" of 3.600 ks before its end; ", at), std::string::npos) << o.text;
  EXPECT_TRUE(fs::exists(s.dir() / "long" / "points.csv"));
  // An hour of simulated time at a few hundred points a second is said to be long.
  EXPECT_NE(o.text.find("kvhost: this run will take about "), std::string::npos) << o.text;

  o = s.kvhostWithProgress(L"run rc.cir --meter time --range 1mA --end 00:00:00:200000 --timeout 300 --out progress");
  ASSERT_EQ(o.status, 0u) << o.text;
  std::istringstream in(o.text);
  int reports = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(" ms of 200.0 ms (") != std::string::npos) {
      ++reports;
      // The time left is said in seconds, or, once below half a second (which a loaded
      // machine's last report may be), as under a second.
      EXPECT_TRUE(line.find(" points/s, about ") != std::string::npos ||
                  line.find(" points/s, under a second left") != std::string::npos)
          << line;
      EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
  EXPECT_GE(reports, 1) << o.text;
  EXPECT_LE(reports, 9) << o.text;
}

// Tests that --timeout stopping an engine in the middle of a long solve (a chain of many
// resistors takes a while per point) waits for it to end before anything is closed or
// freed: the run ends with its timeout message only, no fault after it.
TEST(KvhostExe, TimeoutInALongSolveEndsCleanly) {
  Scratch s;
  std::string chain = "chain\nV1 n0 0 SIN(0 1 50)\n";
  const int n = 20000;
  for (int k = 0; k < n; ++k) chain += "R" + std::to_string(k + 1) + " n" + std::to_string(k) + " n" + std::to_string(k + 1) + " 1\n";
  chain += "VINS1 n" + std::to_string(n) + " 0 0\n";
  s.write("chain.cir", chain);
  const Output o = s.kvhost(L"run chain.cir --meter time --range 1mA --end 00:00:01:000000 --timeout 8 --out c");
  EXPECT_EQ(o.status, 1u) << o.text;
  const std::size_t at = o.text.find("kvhost: the run was stopped by --timeout 8 s at ");
  ASSERT_NE(at, std::string::npos) << o.text;
  // Nothing follows the message's line.
  EXPECT_EQ(o.text.find('\n', at), o.text.size() - 1) << o.text;
}

// Tests that a sweep of a circuit without an AC source warns that every amplitude is 0,
// and that .tran and .ac give the options left out, said once.
TEST(KvhostExe, NoAcSourceWarnsAndAnalysisCardsGiveDefaults) {
  Scratch s;
  s.write("dc.cir", "dc\nV1 in 0 1\nR1 in a 1k\nVINS1 a 0 0\n.ac dec 10 1 1meg\n");
  s.write("rc.cir", std::string(kRc).replace(std::string(kRc).find(".end"), 4, ".tran 1u 3m uic"));
  Output o = s.kvhost(L"run dc.cir --meter freq --range 1mA --timeout 300 --out f");
  EXPECT_EQ(o.status, 0u) << o.text;
  EXPECT_EQ(o.text, "kvhost: from .ac on line 5 of dc.cir: --freq-range Khz\n"
                    "kvhost: warning: no source of dc.cir has an AC magnitude, so every amplitude will be 0 (give one, "
                    "as in 'V1 in 0 AC 1')\n"
                    "120 points in f\n");
  o = s.kvhost(L"run rc.cir --meter time --range 1mA --timeout 300 --out t");
  EXPECT_EQ(o.status, 0u) << o.text;
  EXPECT_EQ(o.text, "kvhost: from .tran on line 6 of rc.cir: --timebase 500uS --end 00:00:00:003000\n180 points in t\n");
}

// The rows of a CSV text after its header, as numbers.
std::vector<std::vector<double>> csvNumbers(const std::string& text) {
  std::vector<std::vector<double>> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<double> row;
    for (const char* p = line.c_str(); *p;) {
      char* end = nullptr;
      row.push_back(std::strtod(p, &end));
      if (end == p) break;
      p = *end == ',' ? end + 1 : end;
      if (*p == '\r') break;
    }
    out.push_back(row);
  }
  return out;
}

std::string fileText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Tests that the solver's notice about nodes tied to ground for the operating point (the
// far side of a capacitor fed by a current source) is kept in the journal as a notice and
// does not fail the sweep, which gives the source's 1 mA; while a DC current driven into
// those nodes, for which no operating point holds, still fails it by name.
TEST(KvhostExe, OperatingPointTiesAreANoticeAndRefusalsStillFail) {
  Scratch s;
  const std::string circuit = "t\nI1 0 a DC %s AC 1m\nVINS1 a b 0\nC1 b c 1u\nD1 c 0 dm\nV2 d 0 1\nR2 d c 1k\n.model dm D\n";
  char text[200];
  std::snprintf(text, sizeof text, circuit.c_str(), "0");
  s.write("tied.cir", text);
  std::snprintf(text, sizeof text, circuit.c_str(), "1m");
  s.write("driven.cir", text);
  Output o = s.kvhost(L"run tied.cir --meter freq --range 1mA --timeout 300 --out f");
  EXPECT_EQ(o.status, 0u) << o.text;
  EXPECT_EQ(o.text.find("error"), std::string::npos) << o.text;
  const std::string journal = fileText(s.dir() / "f" / "journal.txt");
  const std::size_t at = journal.find("tied to ground through 1E-12 S for the operating point");
  ASSERT_NE(at, std::string::npos) << journal;
  // Kind 1, a notice, at the start of its line.
  const std::size_t line = journal.rfind('\n', at);
  EXPECT_EQ(journal.substr(line == std::string::npos ? 0 : line + 1, 2), "1\t") << journal;
  for (const std::vector<double>& row : csvNumbers(fileText(s.dir() / "f" / "points.csv"))) {
    ASSERT_GE(row.size(), 2u);
    EXPECT_NEAR(row[1], 1e-3, 1e-5) << row[0] << " Hz";
  }

  o = s.kvhost(L"run driven.cir --meter freq --range 1mA --timeout 300 --out g");
  EXPECT_EQ(o.status, 1u) << o.text;
  EXPECT_NE(o.text.find("the run reported an error: "), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("no operating point holds"), std::string::npos) << o.text;
}

// The range kvhost says it took: "--range auto took 1mA a division".
double rangeTaken(const std::string& output) {
  const std::size_t at = output.find("--range auto took "), end = output.find(" a division", at);
  if (at == std::string::npos || end == std::string::npos) return 0;
  double amps = 0;
  const std::string text = output.substr(at + 18, end - at - 18);
  return parseLabel(std::u16string(text.begin(), text.end()), u"A", amps) ? amps : 0;
}

// Tests the range chosen for the user without --range: the screen's peak lies between one
// and five divisions from the zero line; the run's recording is kept in --out and exports
// row for row as points.csv; the markers' readings with --measure; a marker outside the
// run is refused with its span.
TEST(KvhostExe, RangeChosenRecordingKeptAndMarkerReadings) {
  Scratch s;
  s.write("rc.cir", kRc);
  Output o = s.kvhost(L"run rc.cir --meter time --timebase 1mS --end 5ms --markers 1ms,3ms --measure --timeout 300 --out auto");
  ASSERT_EQ(o.status, 0u) << o.text;
  const double range = rangeTaken(o.text);
  EXPECT_EQ(range, 1e-3) << o.text;
  double peak = 0;
  for (const auto& row : csvNumbers(fileText(s.dir() / "auto" / "screen.csv"))) peak = std::max(peak, std::fabs(row.at(1)));
  EXPECT_GE(peak / range, 1.0);
  EXPECT_LE(peak / range, 5.0);
  EXPECT_NE(o.text.find("Maximum: 4.836 mA\r\n"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("A: t = 1.000 ms, I = 1.839 mA\r\nB: t = 3.000 ms, I = "), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("\u0394T = 2.000 ms\r\n\u0394I = "), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("1/\u0394T = 500.0 Hz\r\n"), std::string::npos) << o.text;

  // The kept recording: 150 records, exported as the run's points.
  EXPECT_EQ(fs::file_size(s.dir() / "auto" / "recording.Osc"), 150u * 20u);
  const Output e = s.kvhost(L"export auto\\recording.Osc --out auto\\export.csv");
  ASSERT_EQ(e.status, 0u) << e.text;
  const auto exported = csvNumbers(fileText(s.dir() / "auto" / "export.csv"));
  const auto points = csvNumbers(fileText(s.dir() / "auto" / "points.csv"));
  ASSERT_EQ(exported.size(), 150u);
  ASSERT_EQ(points.size(), exported.size());
  for (size_t i = 0; i < points.size(); ++i) {  // the same time, the same single-precision current
    EXPECT_NEAR(exported[i][0], points[i][0], 1e-8 * points[i][0]) << i;
    EXPECT_EQ(static_cast<float>(exported[i][1]), static_cast<float>(points[i][1])) << i;
  }

  o = s.kvhost(L"run rc.cir --meter time --timebase 1mS --end 5ms --markers 1ms,20ms --timeout 300 --out far");
  EXPECT_EQ(o.status, 1u);
  EXPECT_EQ(o.text, "kvhost: --markers: B at 20.00 ms lies outside the run, which spans 0 s \u2026 5.000 ms\n");

  // The frequency meter sweeps again on the range it took.
  s.write("lp.cir", "lp\nV1 in 0 AC 1\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n");
  o = s.kvhost(L"run lp.cir --meter freq --timeout 300 --out f --markers 1kHz --measure");
  ASSERT_EQ(o.status, 0u) << o.text;
  const double freqRange = rangeTaken(o.text);
  EXPECT_EQ(freqRange, 5e-4) << o.text;  // 1 mA at 1 Hz: two divisions of .5mA
  peak = 0;
  for (const auto& row : csvNumbers(fileText(s.dir() / "f" / "screen.csv"))) peak = std::max(peak, row.at(1));
  EXPECT_GE(peak / freqRange, 1.0);
  EXPECT_LE(peak / freqRange, 5.0);
  EXPECT_NE(o.text.find("A: f = 1.000 kHz, I = "), std::string::npos) << o.text;
}

}  // namespace
