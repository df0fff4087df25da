// Tests of ./kv as a user meets it: run from a folder of their own, with relative paths,
// asking for help; the picture of a run. The runs go through the Windows binaries under
// wine, so the suite needs them built (./kv test builds them before any suite runs).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;  // stdout and stderr
};

// `command` run by the shell in `dir`, its output and exit status.
Result shell(const fs::path& dir, const std::string& command) {
  Result r;
  const std::string full = "cd '" + dir.string() + "' && " + command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

std::string kv() { return std::string(KV_SOURCE_DIR) + "/kv"; }

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::size_t rows(const fs::path& csv) {
  std::ifstream f(csv);
  std::size_t n = 0;
  for (std::string line; std::getline(f, line);) n += !line.empty();
  return n > 0 ? n - 1 : 0;  // the header
}

// Whether process `pid` has ended within 5 s (it may stay a zombie of a parent that does
// not reap it).
bool endsSoon(const std::string& pid) {
  auto state = [&] {
    std::string s, skip;
    std::ifstream stat("/proc/" + pid + "/stat");
    if (stat) stat >> skip >> skip >> s;
    return s;
  };
  for (int i = 0; i < 50 && !(state().empty() || state() == "Z"); ++i) usleep(100000);
  return state().empty() || state() == "Z";
}

// A folder of the user's, outside the project, removed at the end.
class UserFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(KV_SOURCE_DIR) / "out" / "bin" / "kvhost.exe"))
      GTEST_SKIP() << "the Windows binaries are not built (./kv build)";
    dir_ = fs::temp_directory_path() / ("kv-user-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "nets");
    std::ofstream(dir_ / "nets" / "rc.cir") << "rc\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\n"
                                               "C1 out 0 1u\n.end\n";
    std::ofstream(dir_ / "nets" / "lp.cir") << "lp\nV1 in 0 AC 1\nR1 in a 1k\nVINS2 a out 0\nC1 out 0 1u\n.end\n";
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// Tests that a run from the user's folder reads the netlist and writes --out there, says
// the paths as they were written, prints no build lines when nothing is to be built, and
// draws the whole run with the points' count in its title.
TEST_F(UserFolder, RunTakesTheUsersPathsAndDrawsTheRun) {
  const Result r = shell(dir_, kv() + " run nets/rc.cir --meter time --end 00:00:00:002000 --range 1mA --timeout 120 --out r/x");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" points in r/x\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the whole run in r/x/run.png and r/x/run.svg\n"), std::string::npos) << r.out;
  for (const char* noise : {"ninja", "Re-checking", "Z:\\", "Z:/"}) EXPECT_EQ(r.out.find(noise), std::string::npos) << noise << ": " << r.out;
  const fs::path out = dir_ / "r" / "x";
  for (const char* f : {"points.csv", "meter.png", "journal.txt", "run.png", "run.svg"}) EXPECT_TRUE(fs::exists(out / f)) << f;
  const std::size_t points = rows(out / "points.csv");
  EXPECT_GT(points, 50u);
  EXPECT_NE(slurp(out / "run.svg").find("rc.cir: time-domain meter Ins1 (" + std::to_string(points) + " points)"),
            std::string::npos);
  EXPECT_EQ(slurp(out / "run.png").substr(1, 3), "PNG");
}

// Tests that the picture finds the run's folder and netlist wherever they stand among
// the options, flags or not.
TEST_F(UserFolder, PictureFindsItsRunAmongTheOptions) {
  const Result r = shell(dir_, kv() + " run --meter time --labels --out r/l --end 1ms --range 1mA --measure --timeout 120 "
                                      "nets/rc.cir");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("the whole run in r/l/run.png and r/l/run.svg\n"), std::string::npos) << r.out;
  EXPECT_NE(slurp(dir_ / "r" / "l" / "run.svg").find("rc.cir: time-domain meter Ins1 ("), std::string::npos);
}

// Tests that a sweep's picture is a Bode plot: amplitude and phase over frequency in Hz.
TEST_F(UserFolder, SweepIsDrawnAsABodePlot) {
  const Result r = shell(dir_, kv() + " run nets/lp.cir --meter freq --range 1mA --timeout 120 --out f");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string svg = slurp(dir_ / "f" / "run.svg");
  for (const char* text : {"lp.cir: frequency meter Ins2 (120 points)", "amplitude", "phase (°)", "frequency", "kHz"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

// Tests that help is there for the asking, with status 0, that a bare ./kv run gives its
// usage with status 2, and that ./kv export takes the user's paths.
TEST_F(UserFolder, HelpAndExport) {
  for (const char* ask : {" run --help", " run -h", " run nets/rc.cir --help"}) {
    const Result r = shell(dir_, kv() + ask);
    EXPECT_EQ(r.status, 0) << ask << ": " << r.out;
    EXPECT_EQ(r.out.rfind("usage: kvhost run NETLIST --meter time|freq --out DIR [OPTIONS...]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--timeout SECONDS"), std::string::npos);
    EXPECT_NE(r.out.find("run.png and run.svg"), std::string::npos);
  }
  Result r = shell(dir_, kv() + " run");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out.rfind("usage: kvhost run NETLIST", 0), 0u) << r.out;
  r = shell(dir_, kv() + " help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("export NAME.Osc --out FILE.csv"), std::string::npos) << r.out;

  r = shell(dir_, kv() + " run nets/rc.cir --meter time --end 00:00:00:001000 --range 1mA --timeout 120 --out rec");
  ASSERT_EQ(r.status, 0) << r.out;
  r = shell(dir_, kv() + " export rec/recording.Osc --out rec/exported.csv");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(rows(dir_ / "rec" / "exported.csv"), rows(dir_ / "rec" / "points.csv")) << r.out;
  r = shell(dir_, kv() + " export --help");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("usage: kvhost export", 0), 0u) << r.out;
  // The usage needs no display, even where there is none.
  for (const char* ask : {" open --help", " open nets/rc.cir -h"}) {
    r = shell(dir_, "env -u DISPLAY " + kv() + ask);
    EXPECT_EQ(r.status, 0) << ask << ": " << r.out;
    EXPECT_EQ(r.out.rfind("usage: kvhost open NETLIST", 0), 0u) << r.out;
  }
}

// Tests that the wine server and the display a run keeps for the next one end by
// themselves once the time they are kept has passed.
TEST_F(UserFolder, KeptSessionEndsByItself) {
  const fs::path session = fs::path(KV_SOURCE_DIR) / "out" / "wineprefix.session";
  const Result r = shell(dir_, "KV_WINE_LINGER=1 " + kv() +
                                   " run nets/rc.cir --meter time --end 00:00:00:001000 --range 1mA --timeout 120 --out k");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string pid;
  std::ifstream(session) >> pid;
  ASSERT_FALSE(pid.empty()) << "the run keeps its display for the next one";
  for (int i = 0; i < 100 && fs::exists(session); ++i) usleep(100000);
  EXPECT_FALSE(fs::exists(session)) << "the kept display did not end within 10 s";
  EXPECT_TRUE(endsSoon(pid)) << "Xvfb " << pid << " is still running";
}

// Tests that a display kept by a run on a prefix of the caller's (KV_WINEPREFIX) ends
// with the wine server when a run without a display is the last on that prefix: the kept
// display's watcher leaves it to a run still on, and such a run, ending the server, left
// it running for good (one Xvfb more after every full-disk test).
TEST_F(UserFolder, KeptDisplayEndsWithTheLastRunOnItsPrefix) {
  const std::string run = "KV_WINEPREFIX='" + (dir_ / "prefix").string() + "' KV_WINE_LINGER=60 bash " +
                          std::string(KV_SOURCE_DIR) + "/cmake/wine-run.sh ";
  const std::string host = std::string(KV_SOURCE_DIR) + "/out/bin/kvhost.exe texts > /dev/null";
  Result r = shell(dir_, run + "--xvfb " + host);
  ASSERT_EQ(r.status, 0) << r.out;
  const fs::path session = dir_ / "prefix.session";
  ASSERT_TRUE(fs::exists(session)) << "the run keeps its display for the next one";
  std::string pid;
  std::ifstream(session) >> pid;
  // An export's usage: a run that needs no display.
  r = shell(dir_, run + std::string(KV_SOURCE_DIR) + "/out/bin/kvhost.exe export --help > /dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  for (int i = 0; i < 100 && fs::exists(session); ++i) usleep(100000);
  EXPECT_FALSE(fs::exists(session)) << "the kept display outlived the wine server";
  EXPECT_TRUE(endsSoon(pid)) << "Xvfb " << pid << " is still running";
}

}  // namespace
