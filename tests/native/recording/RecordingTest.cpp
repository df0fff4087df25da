// Tests of the recording format, the recording file name and the recording and playback
// steps over an in-memory file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "plugin/core/TextFields.h"
#include "timemeter/core/Recording.h"

namespace kv {
namespace {

// A file in memory; `capacity` bounds its size so that writes can come out short.
class MemoryFile : public RecordFile {
 public:
  explicit MemoryFile(size_t capacity = std::numeric_limits<size_t>::max()) : capacity_(capacity) {}
  size_t write(const void* data, size_t bytes) override {
    ++writes;
    const size_t n = std::min(bytes, capacity_ - pos_);
    if (bytes_.size() < pos_ + n) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, data, n);
    pos_ += n;
    return n;
  }
  size_t read(void* data, size_t bytes) override {
    const size_t n = std::min(bytes, bytes_.size() - pos_);
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  int64_t position() const override { return static_cast<int64_t>(pos_); }
  void rewind() { pos_ = 0; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  int writes = 0;

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  size_t capacity_;
};

OscRecord pointOf(int i) {
  return {1e-3 * (1 + i / 100), (i + 1) * 1e-3 / 30, static_cast<float>(i) * 0.25f - 7.0f};
}

TEST(OscRecord, LittleEndianWithoutPadding) {
  const auto b = encodeOscRecord({1.0, -2.0, 0.5f});
  const std::array<uint8_t, 20> want = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F,   // 1.0
                                        0, 0, 0, 0, 0, 0, 0x00, 0xC0,   // −2.0
                                        0, 0, 0, 0x3F};                 // 0.5f
  EXPECT_EQ(b, want);
  const OscRecord r = decodeOscRecord(b.data());
  EXPECT_EQ(r.Dt, 1.0);
  EXPECT_EQ(r.Dxt2, -2.0);
  EXPECT_EQ(r.r1, 0.5f);
}

// Tests that a few hundred points come back bit for bit, NaN and infinity included, and
// that playback stops at the end of the file.
TEST(RecordingSteps, RoundTrip) {
  MemoryFile f;
  const int n = 300;
  std::vector<OscRecord> sent;
  for (int i = 0; i < n; ++i) {
    OscRecord p = pointOf(i);
    if (i == 10) p.r1 = std::numeric_limits<float>::infinity();
    if (i == 11) p.r1 = std::numeric_limits<float>::quiet_NaN();
    if (i == 12) p.Dxt2 = -0.0;
    sent.push_back(p);
    const RecordingStep s = recordPoint(f, 10 * 1048576, p);
    ASSERT_FALSE(s.stop) << i;
    EXPECT_EQ(s.progress, i == 0 ? 0 : 1) << i;  // ⌈100 · 20i / 10 MiB⌉
  }
  ASSERT_EQ(f.bytes().size(), n * kOscRecordBytes);
  f.rewind();
  for (int i = 0; i < n; ++i) {
    auto r = playbackPoint(f, playbackEndTime(0.0));
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(encodeOscRecord(*r), encodeOscRecord(sent[i])) << i;  // bit for bit
  }
  EXPECT_FALSE(playbackPoint(f, 1e37));
}

// Tests the size limit: with 10 MiB the recording stops right after record 524289, at
// position 10485780, and the progress bar showed 100 while that record was written.
TEST(RecordingSteps, StopsRightAfterCrossingTheLimit) {
  const int64_t limit = 10 * 1048576;
  MemoryFile f;
  int64_t records = 0;
  RecordingStep s{};
  int32_t before = -1;
  do {
    before = s.progress;
    s = recordPoint(f, limit, pointOf(static_cast<int>(records % 1000)));
    ++records;
  } while (!s.stop && records < 600000);
  EXPECT_EQ(records, 524289);
  EXPECT_EQ(f.position(), 10485780);
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(before, 100);  // record 524288 began at 10485740: ⌈99.9998⌉
}

// Tests that a short write ends the recording at once and leaves the other fields unwritten.
TEST(RecordingSteps, ShortWriteStops) {
  struct { size_t capacity; int writes; } cases[] = {
      {45, 7}, {52, 8}, {59, 9}};  // short in Dt, Dxt2 or r1 of the third record (bytes 40–60)
  for (const auto& c : cases) {
    MemoryFile f(c.capacity);
    EXPECT_FALSE(recordPoint(f, 1000, pointOf(0)).stop);
    EXPECT_FALSE(recordPoint(f, 1000, pointOf(1)).stop);
    const RecordingStep s = recordPoint(f, 1000, pointOf(2));
    EXPECT_TRUE(s.stop) << c.capacity;
    EXPECT_TRUE(s.shortWrite) << c.capacity;
    EXPECT_EQ(s.records, 2) << c.capacity;  // the two whole records stay
    EXPECT_EQ(f.writes, c.writes) << c.capacity;
    EXPECT_EQ(f.bytes().size(), c.capacity);
  }
}

// Tests that a limit of 0 lets one record through and shows a full bar.
TEST(RecordingSteps, ZeroLimit) {
  MemoryFile f;
  const RecordingStep s = recordPoint(f, 0, pointOf(0));
  EXPECT_TRUE(s.stop);
  EXPECT_FALSE(s.shortWrite);  // the size limit, not a full disk
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(f.bytes().size(), kOscRecordBytes);
}

struct ProgressCase { int64_t p, limit; int32_t want; };
class ProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTest, RoundsUp) {
  EXPECT_EQ(recordingProgress(GetParam().p, GetParam().limit), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgressTest, ::testing::Values(
    ProgressCase{0, 1000, 0}, ProgressCase{1, 1000, 1}, ProgressCase{10, 1000, 1},
    ProgressCase{11, 1000, 2}, ProgressCase{990, 1000, 99}, ProgressCase{991, 1000, 100},
    ProgressCase{1000, 1000, 100}, ProgressCase{1020, 1000, 100},
    ProgressCase{0, 0, 100}, ProgressCase{20, -5, 100},
    ProgressCase{std::numeric_limits<int64_t>::max() / 2, std::numeric_limits<int64_t>::max(), 50}));

// Tests that a file whose length is not a multiple of 20 plays its complete records only.
TEST(PlaybackSteps, StopsAtATrailingFragment) {
  for (size_t fragment : {size_t{1}, size_t{8}, size_t{12}, size_t{16}, size_t{19}}) {
    MemoryFile f;
    for (int i = 0; i < 3; ++i) recordPoint(f, 1 << 20, pointOf(i));
    f.bytes().resize(3 * kOscRecordBytes + fragment, 0x11);
    f.rewind();
    int played = 0;
    while (playbackPoint(f, 1e37)) ++played;
    EXPECT_EQ(played, 3) << fragment;
  }
}

// Tests that playback stops at the first record after the end time, without that record.
TEST(PlaybackSteps, StopsAtTheEndTime) {
  MemoryFile f;
  for (int i = 0; i < 10; ++i) recordPoint(f, 1 << 20, {1e-3, 0.25 * i, 0.0f});
  f.rewind();
  std::vector<double> times;
  while (auto r = playbackPoint(f, playbackEndTime(1.0))) times.push_back(r->Dxt2);
  EXPECT_EQ(times, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));  // 1.0 is not later
  EXPECT_EQ(f.position(), 6 * 20);  // the record at 1.25 s was read, not played
}

struct NameCase { const char16_t* type; uint16_t rank; const char16_t* want; };
class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, StaysAPlainFileInTheCurrentDirectory) {
  const NameCase& c = GetParam();
  const std::u16string name = oscFileName(c.type, c.rank);
  EXPECT_EQ(narrow(name), narrow(c.want));
  EXPECT_FALSE(isReservedDeviceName(name)) << narrow(name);
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameTest, ::testing::Values(
    NameCase{u"Ins", 3, u"Ins3.Osc"},
    NameCase{u"", 3, u"3.Osc"},
    NameCase{u"Ins", 65535, u"Ins65535.Osc"},
    NameCase{u"ABCDEFGHIJKL", 1, u"ABCDEFGHIJ1.Osc"},   // first 10 units only
    NameCase{u"..\\..\\win", 1, u".._.._win1.Osc"},
    NameCase{u"../etc/x", 2, u".._etc_x2.Osc"},
    NameCase{u"C:\\x", 4, u"C__x4.Osc"},                // drive
    NameCase{u"a:b", 5, u"a_b5.Osc"},                   // stream
    NameCase{u"<>\"|?*", 0, u"______0.Osc"},
    NameCase{u"\t\x1F\x7F", 6, u"___6.Osc"},            // control characters
    NameCase{u"..", 7, u"..7.Osc"},                     // a name, not the parent
    NameCase{u"Ins. ", 2, u"Ins. 2.Osc"},               // trailing dot and blank stay inside
    NameCase{u"CON", 3, u"CON3.Osc"},                   // not a device
    NameCase{u"PRN", 12, u"PRN12.Osc"},
    NameCase{u"COM1", 0, u"COM10.Osc"},
    NameCase{u"COM", 1, u"_COM1.Osc"},
    NameCase{u"lpt", 9, u"_lpt9.Osc"},
    NameCase{u"LPT", 0, u"_LPT0.Osc"},
    NameCase{u"NUL.", 3, u"_NUL.3.Osc"},
    NameCase{u"aux .", 1, u"_aux .1.Osc"},              // blanks before the dot are ignored
    NameCase{u"CON.x", 8, u"_CON.x8.Osc"},
    NameCase{u"COM\u00B2.", 1, u"_COM?.1.Osc"}));       // superscript two (narrowed to '?')

TEST(FileName, DeviceRule) {
  for (const char16_t* device : {u"CON", u"con.Osc", u"NUL .txt", u"COM9", u"LPT\u00B3.a", u"Aux"})
    EXPECT_TRUE(isReservedDeviceName(device)) << narrow(device);
  for (const char16_t* file : {u"CON3.Osc", u"COM10", u"COMA", u"LPT", u"NULL.Osc", u"xCON", u"", u" CON"})
    EXPECT_FALSE(isReservedDeviceName(file)) << narrow(file);
}

}  // namespace
}  // namespace kv
