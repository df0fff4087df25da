// Recording files of the time-domain meter: the 20-byte point record, the file name, and
// the decisions of the recording and playback steps over a RecordFile that the window
// implements on its open file. All file access happens on the window's thread inside its
// 0x400 handler. Portable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// One point: no header, no padding, little-endian; a trailing fragment is not a record.
inline constexpr size_t kOscRecordBytes = 20;
inline constexpr std::u16string_view kOscExtension = u".Osc";
inline constexpr size_t kOscTypeNameUnits = 10;  // the type name's share of the file name

struct OscRecord {
  double Dt;    // time per division in force for the point, seconds
  double Dxt2;  // simulated time of the point, seconds
  float r1;     // current as the engine sent it, amperes
};

std::array<uint8_t, kOscRecordBytes> encodeOscRecord(const OscRecord& r);
OscRecord decodeOscRecord(const uint8_t* bytes);  // reads kOscRecordBytes bytes

// File name of a meter's recording, in the process's current directory: the first 10
// units of the type name, the rank in decimal and ".Osc". The type name is host text, so
// it is made harmless: every unit that could leave the current directory or address
// something other than a plain file — path separators, the drive and stream colon, the
// other characters Windows refuses in names (<>"|?*) and control characters — becomes
// '_'; and a name whose part before its first dot (trailing blanks ignored) is a reserved
// device name (CON, PRN, AUX, NUL, COM0–9, LPT0–9, also with a superscript 1–3) gets a
// leading '_', because Windows opens the device for "COM1.Osc" or "NUL.3.Osc" whatever
// the extension ("CON3.Osc" is an ordinary file). A name always ends in ".Osc", so it
// never ends in the dot or blank that Windows would strip.
std::u16string oscFileName(std::u16string_view typeName, uint16_t rank);

// True when Windows would take `name` for a device (the rule above).
bool isReservedDeviceName(std::u16string_view name);

// The open recording or playback file, as the two steps use it. Counts are bytes.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual size_t write(const void* data, size_t bytes) = 0;  // bytes stored
  virtual size_t read(void* data, size_t bytes) = 0;         // bytes read
  virtual int64_t position() const = 0;
};

// Filling of the file shown by the progress bar: ⌈100·p / limit⌉ for the position p
// before a record is written; 100 when the limit is 0 or less (no room at all) and at
// most 100 (a limit lowered by a later run while recording would exceed the bar's end).
int32_t recordingProgress(int64_t position, int64_t limit);

struct RecordingStep {
  int32_t progress;  // for the progress bar, taken before the write
  bool stop;         // a write was short or the file is now larger than the limit
  bool shortWrite;   // the stop came from a write that stored less than asked (a full disk)
  int64_t records;   // whole records in the file before this point: those a short write keeps
};

// Writes one point as three separate writes (Dt, Dxt2, r1) and says whether the recording
// ends after it. A short write ends the recording at once: the remaining fields are not
// written, the records before it stay whole. The point is drawn either way.
RecordingStep recordPoint(RecordFile& file, int64_t limit, const OscRecord& point);

// End time of a playback from the end-time field's value in seconds: 0 means none.
inline double playbackEndTime(double fieldSeconds) { return fieldSeconds == 0.0 ? 1e37 : fieldSeconds; }

// Reads the next point (three reads); nullopt when a read is short (end of file or a
// trailing fragment) or the point lies after `endTime`: playback then stops without
// drawing it.
std::optional<OscRecord> playbackPoint(RecordFile& file, double endTime);

}  // namespace kv
