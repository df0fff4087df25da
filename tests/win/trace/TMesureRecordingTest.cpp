// Tests of the recording group against the real window and real .Osc files in the suite's
// current directory: recording a run, playing it back, the size limit, the end time and a
// trailing fragment, the transport keys in every state, the file name of a hostile type
// name and a file that cannot be created or opened. One window serves the suite; every
// test starts with the group idle and no recording file.
#include "TraceSupport.h"

#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "plugin/core/TextFields.h"
#include "timemeter/core/Recording.h"

namespace tmtest {
namespace {

constexpr wchar_t kFile[] = L"Ins3.Osc";

std::vector<uint8_t> fileBytes(const wchar_t* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool exists(const wchar_t* name) { return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

void writeFile(const wchar_t* name, const std::vector<kv::OscRecord>& records, size_t fragment) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (const auto& r : records) {
    const auto b = kv::encodeOscRecord(r);
    out.write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  const std::vector<char> tail(fragment, '\x5A');
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

std::wstring panel(HWND meter, int index) {
  wchar_t buf[512] = {};
  SendMessageW(control(meter, id::Erreur), SB_GETTEXTW, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

class Recording : public ::testing::Test {
 public:
  HWND button(int which) { return control(meter_, which); }

 protected:
  static void SetUpTestSuite() {
    arrays_ = std::make_unique<HostArrays>();
    meter_ = openOnTimeBase(*arrays_, 1e-3);
  }
  static void TearDownTestSuite() {
    if (meter_) {
      click(control(meter_, id::Arret));
      pumpUntil([] { return recordOf(meter_).PCalPlay == nullptr; });
      closeMeter(meter_);
    }
    closeAllMeters();
    arrays_.reset();
  }
  void SetUp() override {
    ASSERT_NE(meter_, nullptr);
    setType(L"Ins");
    idle();
    DeleteFileW(kFile);
    setEndTime(L"00:00:00:000000");
    rec().FTailleMo = 10 * 1048576;
    restartTimeBase(*arrays_, meter_, 1e-3);
    host().clear();
  }
  void TearDown() override { idle(); }

  // Stop, and wait until a playback thread has really ended.
  void idle() {
    click(control(meter_, id::Arret));
    ASSERT_TRUE(pumpUntil([&] { return rec().PCalPlay == nullptr; }));
  }
  void setType(const wchar_t* type) {
    std::wstring_view t(type);
    kv::setFieldText(arrays_->meter().RTypCompo, kv::kTypeNameUnits, std::u16string(t.begin(), t.end()));
  }
  void setEndTime(const wchar_t* text) {
    SendMessageW(control(meter_, id::T2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  }
  void play() {
    click(button(id::Lecture));
    ASSERT_TRUE(pumpUntil([&] { return !isDown(button(id::Lecture)) && rec().PCalPlay == nullptr; }));
  }
  kv::TVarDll& rec() { return recordOf(meter_); }
  // The idle group: every key up, the indicator empty, power free, no file open.
  void expectIdle() {
    for (int b : {id::Enreg, id::Lecture, id::Arret}) EXPECT_FALSE(isDown(button(b))) << b;
    EXPECT_EQ(textOf(button(id::BEnreg)), L"");
    EXPECT_FALSE(IsWindowVisible(button(id::PMo)));
    EXPECT_TRUE(IsWindowEnabled(button(id::AM)));
    EXPECT_FALSE(IsWindowEnabled(button(id::Pause)));
    EXPECT_EQ(rec().F, nullptr);
  }

  static std::unique_ptr<HostArrays> arrays_;
  static HWND meter_;
};
std::unique_ptr<HostArrays> Recording::arrays_;
HWND Recording::meter_ = nullptr;

float currentOf(int k) { return static_cast<float>(3e-3 * std::sin(k / 7.0) + 1e-4 * k); }

// Tests that a recorded run holds every point as sent (time per division, time, current,
// 20 bytes each) and plays back onto the same screen, read-out and trace memory.
TEST_F(Recording, RoundTripOfARun) {
  constexpr int kPoints = 300;
  click(button(id::Enreg));
  ASSERT_TRUE(isDown(button(id::Enreg)));
  asEngine([&] {
    Engine e{meter_, rec()};
    for (int k = 1; k <= kPoints; ++k) {
      e.followUp();
      e.pointAt(k, currentOf(k));
    }
  });
  EXPECT_EQ(SendMessageW(button(id::PMo), kv::ui::kProgressGetPos, 0, 0), 1);  // ⌈100·5980/10 MiB⌉
  click(button(id::Arret));
  expectIdle();

  const std::vector<uint8_t> bytes = fileBytes(kFile);
  ASSERT_EQ(bytes.size(), kPoints * kv::kOscRecordBytes);
  for (int k = 1; k <= kPoints; ++k) {
    const kv::OscRecord r = kv::decodeOscRecord(bytes.data() + (k - 1) * kv::kOscRecordBytes);
    ASSERT_EQ(r.Dt, 1e-3) << k;
    ASSERT_EQ(r.Dxt2, k * 1e-3 / 30.0) << k;
    ASSERT_EQ(r.r1, currentOf(k)) << k;
  }
  const Screen recorded = screenOf(meter_);
  const std::vector<int32_t> rows(rec().MesVI, rec().MesVI + 360);
  const std::wstring readout = textOf(button(id::Edit1));

  restartTimeBase(*arrays_, meter_, 5e-3);  // another scale and a cleared screen
  click(button(id::Lecture));
  EXPECT_EQ(textOf(button(id::BEnreg)), dllText(9, 186));
  EXPECT_FALSE(IsWindowEnabled(button(id::AM)));
  ASSERT_TRUE(pumpUntil([&] { return !isDown(button(id::Lecture)) && rec().PCalPlay == nullptr; }));
  expectIdle();
  EXPECT_EQ(rec().Dt, 1e-3);
  EXPECT_EQ(textOf(button(id::Edit1)), readout);
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), rec().MesVI));
  EXPECT_EQ(screenOf(meter_).px, recorded.px);
  ASSERT_EQ(host().texts(3).size(), 1u);  // the start notice of the playback
  EXPECT_EQ(host().texts(3)[0].rfind(L"0101;Kavorel.dll;", 0), 0u);
}

// Tests the size limit: the recording stops right after the record that takes the file
// beyond the limit (the bar showed 100 while it was written); later points are drawn but
// not recorded. The limits are small because every point costs the window real drawing;
// the 10 MiB arithmetic is the same (record 524289 takes the file to 10485780 bytes).
TEST_F(Recording, StopsRightAfterCrossingTheSizeLimit) {
  const struct {
    int64_t limit;
    int records;  // the one that crosses
  } cases[] = {
      {20000, 1001},  // 1000 records fill the limit exactly; the next one crosses it
      {65536, 3277},  // 3276 records are 65520 bytes, one more is 65540
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    DeleteFileW(kFile);
    rec().FTailleMo = c.limit;
    click(button(id::Enreg));
    // Sent on the window's own thread, for speed: the handler runs as for the engine's send.
    Engine e{meter_, rec()};
    for (int k = 1; k < c.records; ++k) e.point(0.0, 1.0f);
    EXPECT_TRUE(isDown(button(id::Enreg)));
    EXPECT_EQ(fileBytes(kFile).size(), (c.records - 1) * 20u);
    e.point(0.0, 2.0f);  // the record that crosses the limit
    EXPECT_FALSE(isDown(button(id::Enreg)));
    EXPECT_FALSE(isDown(button(id::Lecture)));
    EXPECT_EQ(SendMessageW(button(id::PMo), kv::ui::kProgressGetPos, 0, 0), 100);
    e.point(0.0, 3.0f);
    expectIdle();
    const std::vector<uint8_t> bytes = fileBytes(kFile);
    ASSERT_EQ(bytes.size(), c.records * 20u);
    EXPECT_EQ(kv::decodeOscRecord(bytes.data() + bytes.size() - 20).r1, 2.0f);
    EXPECT_EQ(rec().r1, 3.0f);  // drawn all the same
  }
}

// Tests where a playback stops: at a trailing fragment (its complete records play), or at
// the first record later than the end time, which is not drawn.
TEST_F(Recording, PlaybackStopsAtTheFragmentOrTheEndTime) {
  const std::vector<kv::OscRecord> records = {{1.0, 0.4, 1.0f}, {1.0, 0.8, 2.0f}, {1.0, 1.2, 3.0f}};
  const struct {
    const char* name;
    const wchar_t* endTime;
    size_t fragment;
    int drawn;  // records drawn
  } cases[] = {
      {"whole file, fragment of 7 bytes", L"00:00:00:000000", 7, 3},
      {"whole file, fragment of 19 bytes", L"00:00:00:000000", 19, 3},
      {"end time 1 s", L"00:00:01:000000", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restartTimeBase(*arrays_, meter_, 1e-3);
    writeFile(kFile, records, c.fragment);
    setEndTime(c.endTime);
    play();
    expectIdle();
    // 1 s per division: the records lie in columns 12, 24 and 36, 5 A per division.
    for (int i = 0; i < 3; ++i) {
      const int column = 12 * (i + 1);
      const int row = i < c.drawn ? 150 - static_cast<int>(records[i].r1 * 6) : 150;
      EXPECT_EQ(rec().MesVI[column], row) << "record " << i;
    }
    const std::wstring last = c.drawn == 3 ? L"003" : L"002";  // the read-out of the last drawn
    EXPECT_EQ(textOf(button(id::Edit1)).rfind(last, 0), 0u);
    EXPECT_EQ(textOf(button(id::LTemps)), L"1S");
  }
}

// Tests that Enreg during a (paused) playback ends the playback, whose thread still goes,
// and starts a new recording into the same file, so the old recording is lost.
TEST_F(Recording, RecordDuringPlaybackReplacesTheFile) {
  writeFile(kFile, std::vector<kv::OscRecord>(50, {1e-3, 1e-4, 1.0f}), 0);
  click(button(id::Lecture));
  click(button(id::Pause));  // before the first point is served: the thread holds after it
  ASSERT_TRUE(isDown(button(id::Pause)));
  pump();
  click(button(id::Enreg));
  ASSERT_TRUE(pumpUntil([&] { return rec().PCalPlay == nullptr; }));
  EXPECT_TRUE(isDown(button(id::Enreg)));
  EXPECT_TRUE(isDown(button(id::Lecture)));
  EXPECT_EQ(textOf(button(id::BEnreg)), dllText(9, 187));
  EXPECT_TRUE(IsWindowEnabled(button(id::AM)));
  EXPECT_FALSE(IsWindowEnabled(button(id::Pause)));  // no run is on to pause
  EXPECT_FALSE(isDown(button(id::Pause)));
  EXPECT_TRUE(fileBytes(kFile).empty());
  asEngine([&] { Engine{meter_, rec()}.pointAt(1, 4.0f); });
  click(button(id::Arret));
  expectIdle();
  ASSERT_EQ(fileBytes(kFile).size(), 20u);
  EXPECT_EQ(kv::decodeOscRecord(fileBytes(kFile).data()).r1, 4.0f);
}

// Tests that Arret brings every state of the group back to idle, a paused playback's
// thread included.
TEST_F(Recording, StopFromEveryState) {
  const struct {
    const char* name;
    std::function<void(Recording&)> enter;
  } states[] = {
      {"idle", [](Recording&) {}},
      {"recording", [](Recording& t) { click(t.button(id::Enreg)); }},
      {"playing, paused",
       [](Recording& t) {
         writeFile(kFile, std::vector<kv::OscRecord>(50, {1e-3, 1e-4, 1.0f}), 0);
         click(t.button(id::Lecture));
         click(t.button(id::Pause));
         pump();
       }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.name);
    s.enter(*this);
    click(button(id::Arret));
    ASSERT_TRUE(pumpUntil([&] { return rec().PCalPlay == nullptr; }));
    expectIdle();
    EXPECT_EQ(panel(meter_, 1), L"");
  }
}

// Tests that the recording of a component whose type name holds path or device characters
// lands in the current directory under the harmless name.
TEST_F(Recording, HostileTypeNameStaysInTheCurrentDirectory) {
  const struct {
    const wchar_t* type;
    const wchar_t* file;
    const wchar_t* elsewhere;  // where the raw name would have put it
  } cases[] = {
      {L"..\\up", L".._up3.Osc", L"..\\up3.Osc"},
      {L"a/b:c", L"a_b_c3.Osc", L"a\\b"},
      {L"C:\\x", L"C__x3.Osc", L"C:\\x3.Osc"},
      {L"COM", L"_COM3.Osc", nullptr},  // COM3 is a device whatever the extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.type)));
    setType(c.type);
    click(button(id::Enreg));
    EXPECT_TRUE(isDown(button(id::Enreg)));
    EXPECT_TRUE(exists(c.file));
    if (c.elsewhere) {
      EXPECT_FALSE(exists(c.elsewhere));
    }
    click(button(id::Arret));
    EXPECT_TRUE(DeleteFileW(c.file));
  }
}

// Tests that a recording file that cannot be created, or a playback file that cannot be
// opened, leaves no open file and the group idle, and says so with the system's error
// until a recording starts.
TEST_F(Recording, FileThatCannotBeCreatedOrOpened) {
  ASSERT_TRUE(CreateDirectoryW(kFile, nullptr));  // a directory of that name
  const struct {
    int key;
    std::wstring what;
  } cases[] = {{id::Enreg, L"create"}, {id::Lecture, L"open"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.what));
    host().clear();
    click(button(c.key));
    expectIdle();
    const std::wstring reason = panel(meter_, 1);
    EXPECT_EQ(reason.rfind(L"Ins3.Osc: cannot " + c.what + L" the recording file (error ", 0), 0u) << reason;
    EXPECT_EQ(reason.back(), L')');
    const auto errors = host().texts(0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"0101;Kavorel.dll;" + reason);
  }
  EXPECT_TRUE(RemoveDirectoryW(kFile));

  // A recording that starts afterwards clears the refusal from status panel 1.
  click(button(id::Enreg));
  EXPECT_TRUE(isDown(button(id::Enreg)));
  EXPECT_NE(rec().F, nullptr);
  EXPECT_EQ(panel(meter_, 1), L"");
  click(button(id::Enreg));
}

}  // namespace
}  // namespace tmtest
