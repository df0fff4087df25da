// Tests of kvhost export in-process, with the command's stdout and stderr caught in files.
#include "bench/kvhost/ExportCommand.h"

#include <gtest/gtest.h>

#include "plugin/WinSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "timemeter/core/Recording.h"

namespace {

namespace fs = std::filesystem;

// What one run of the command left behind: the value commandExport returned and the full bytes of
// both captured streams.
struct Outcome {
  int status;
  std::string out, err;
};

// Binary mode keeps the CR LF pairs the CSV expectations compare. A file that cannot be opened
// reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("kv-export-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload reports a failed removal instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Points the process's standard handles at two files for the length of the call, then puts the
  // old ones back so that gtest's later output is unaffected. CREATE_ALWAYS empties both files, so
  // an Outcome holds the text of one call only, even when a test makes several.
  Outcome exportWith(const std::vector<std::string>& args) {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    HANDLE o = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    HANDLE e = CreateFileW(err.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE), oldErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, o);
    SetStdHandle(STD_ERROR_HANDLE, e);
    const int status = kv::host::commandExport(args);
    SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
    SetStdHandle(STD_ERROR_HANDLE, oldErr);
    // Both handles were opened with share mode 0, so slurp could not open the files until they are
    // closed.
    CloseHandle(o);
    CloseHandle(e);
    return {status, slurp(out), slurp(err)};
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Writes the encoded records back to back. A nonzero extraBytes appends that many zero bytes,
  // which makes a recording whose last record is cut short.
  void writeOsc(const char* name, const std::vector<kv::OscRecord>& records, size_t extraBytes = 0) {
    std::ofstream f(dir_ / name, std::ios::binary);
    for (const kv::OscRecord& r : records) {
      const auto b = kv::encodeOscRecord(r);
      f.write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    const std::string tail(extraBytes, '\0');
    f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  }

  fs::path dir_;
};

// The old file is longer than the new CSV, so an overwrite without truncation would leave its tail
// and fail the exact comparison. Each row takes the record's second and third numbers; the leading
// 1e-3 is not exported.
TEST_F(ExportTest, WritesOneRowPerRecordAndReplacesAnOldFile) {
  writeOsc("Ins1.Osc", {{1e-3, 1e-3 / 30, 0.5f}, {1e-3, 2e-3 / 30, -0.25f}});
  { std::ofstream old(dir_ / "out.csv"); old << "an older export that is much longer than the new one\n"; }
  const Outcome r = exportWith({path("Ins1.Osc"), "--out", path("out.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 points in " + path("out.csv") + "\n");
  EXPECT_EQ(slurp(dir_ / "out.csv"), "time_s,current_A\r\n3.3333333333333335e-05,0.5\r\n6.666666666666667e-05,-0.25\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.csv.part"));
}

// Tests that a trailing fragment is left out with a notice, the complete records exported.
TEST_F(ExportTest, TakesWhatPlaybackTakes) {
  writeOsc("Ins2.Osc", {{1e-3, 0.1, 1.0f}, {1e-3, 0.2, 1.0f}}, 11);
  const Outcome r = exportWith({path("Ins2.Osc"), "--out", path("cut.csv")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kvhost: export: " + path("Ins2.Osc") + " ends in a fragment of 11 of the 20 bytes of a record (what a "
                   "full disk or a crash leaves): left out, as playback leaves it\n");
  EXPECT_EQ(r.out, "2 points in " + path("cut.csv") + "\n");
  EXPECT_EQ(slurp(dir_ / "cut.csv"), "time_s,current_A\r\n0.1,1\r\n0.2,1\r\n");
}

// Tests that a record with a current that is not finite is refused with its number and
// leaves no CSV behind.
TEST_F(ExportTest, RefusesANonFiniteCurrentNamingTheRecord) {
  writeOsc("Ins3.Osc", {{1e-3, 0.1, 1.0f}, {1e-3, 0.2, std::numeric_limits<float>::quiet_NaN()}});
  const Outcome r = exportWith({path("Ins3.Osc"), "--out", path("bad.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvhost: export: " + path("Ins3.Osc") + " is damaged at record 2 (bytes 20-39): the current is nan\n");
  EXPECT_FALSE(fs::exists(dir_ / "bad.csv"));
  EXPECT_FALSE(fs::exists(dir_ / "bad.csv.part"));
}

TEST_F(ExportTest, BadCommandLinesAndMissingFiles) {
  EXPECT_EQ(exportWith({}).status, 2);
  EXPECT_EQ(exportWith({path("a.Osc")}).status, 2);
  EXPECT_EQ(exportWith({path("a.Osc"), "--out"}).status, 2);
  EXPECT_EQ(exportWith({path("a.Osc"), "--out", path("x.csv"), "extra"}).status, 2);
  const Outcome r = exportWith({path("missing.Osc"), "--out", path("x.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("kvhost: export: cannot open " + path("missing.Osc") + ": ", 0), 0u) << r.err;
  EXPECT_GT(r.err.size(), ("kvhost: export: cannot open " + path("missing.Osc") + ": \n").size()) << r.err;  // the reason
  EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
  // A target that cannot be written names the system's reason, and leaves nothing.
  writeOsc("Ins4.Osc", {{1e-3, 0.1, 1.0f}});
  const Outcome w = exportWith({path("Ins4.Osc"), "--out", path("nodir\\x.csv")});
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(w.err.rfind("kvhost: export: cannot write " + path("nodir\\x.csv") + ": ", 0), 0u) << w.err;
  EXPECT_EQ(w.err.find("Success"), std::string::npos) << w.err;
}

}  // namespace
