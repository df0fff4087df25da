#include "timemeter/core/OscExport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "timemeter/core/Recording.h"

namespace kv {
namespace {

std::vector<uint8_t> file(std::initializer_list<OscRecord> records) {
  std::vector<uint8_t> b;
  for (const OscRecord& r : records) {
    const auto e = encodeOscRecord(r);
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

TEST(OscExport, RecordsBecomeRowsInFullPrecision) {
  // The first field, the time per division, never reaches the CSV; only the second and third
  // become the columns.
  const auto r = oscToCsv(file({{1e-3, 1e-3 / 30, 0.1f}, {2e-3, 0.5, -2.5e-7f}, {1e-3, 1e-3 / 30, 0.0f}}));
  ASSERT_TRUE(std::holds_alternative<OscCsv>(r));
  const OscCsv& c = std::get<OscCsv>(r);
  EXPECT_EQ(c.records, 3u);
  // A second run in the same recording starts again at its first column's time.
  EXPECT_EQ(c.csv, "time_s,current_A\r\n3.3333333333333335e-05,0.1\r\n0.5,-2.5e-07\r\n3.3333333333333335e-05,0\r\n");
  // Zero bytes is a valid recording without points, so the result is a bare header and not damage.
  const auto empty = oscToCsv({});
  ASSERT_TRUE(std::holds_alternative<OscCsv>(empty));
  EXPECT_EQ(std::get<OscCsv>(empty).csv, "time_s,current_A\r\n");
}

// Tests that a damaged file is refused with the number of the record where it breaks.
TEST(OscExport, DamagedFilesNameTheirRecord) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t record;
    std::string reason;
  };
  const Case cases[] = {
      {"zero time base", file({{1, 0.1, 1}, {0, 0.2, 1}}), 2, "record 2 (bytes 20-39): the time per division is 0"},
      {"negative time", file({{1, -0.5, 1}}), 1, "record 1 (bytes 0-19): the time of the point is -0.5"},
      {"nan time", file({{1, 0.1, 1}, {1, 0.2, 1}, {1, nan, 1}}), 3, "record 3 (bytes 40-59): the time of the point is nan"},
      {"infinite current", file({{1, 0.1, 1}, {1, 0.2, std::numeric_limits<float>::infinity()}}), 2,
       "record 2 (bytes 20-39): the current is inf"},
      {"nan current", file({{1, 0.1, std::numeric_limits<float>::quiet_NaN()}}), 1, "record 1 (bytes 0-19): the current is nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = oscToCsv(c.bytes);
    ASSERT_TRUE(std::holds_alternative<OscDamage>(r));
    EXPECT_EQ(std::get<OscDamage>(r).record, c.record);
    EXPECT_EQ(std::get<OscDamage>(r).reason, c.reason);
  }
}

// Tests that a trailing fragment is left out and counted, as playback stops at it.
TEST(OscExport, ATrailingFragmentIsLeftOut) {
  std::vector<uint8_t> cut = file({{1, 0.1, 1}, {1, 0.2, 2}});
  cut.resize(cut.size() + 7, 0);
  const auto r = oscToCsv(cut);
  ASSERT_TRUE(std::holds_alternative<OscCsv>(r));
  EXPECT_EQ(std::get<OscCsv>(r).csv, "time_s,current_A\r\n0.1,1\r\n0.2,2\r\n");
  EXPECT_EQ(std::get<OscCsv>(r).records, 2u);
  EXPECT_EQ(std::get<OscCsv>(r).fragmentBytes, 7u);
  EXPECT_EQ(std::get<OscCsv>(oscToCsv(file({{1, 0.1, 1}}))).fragmentBytes, 0u);
}

}  // namespace
}  // namespace kv
