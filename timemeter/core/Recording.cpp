#include "timemeter/core/Recording.h"

#include <bit>
#include <cmath>
#include <limits>

#include "plugin/core/TextFields.h"

namespace kv {
namespace {

template <class U>
void putLittle(U v, uint8_t* out) {
  // Shifting the value, rather than copying its memory, gives the lowest byte first whatever the
  // machine's byte order.
  for (size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <class U>
U getLittle(const uint8_t* in) {
  U v = 0;
  // The cast comes before the shift: an unwidened byte would be promoted to int, and shifts of 32
  // or more would be undefined.
  for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(in[i]) << (8 * i);
  return v;
}

bool forbiddenInName(char16_t c) {
  if (c < 0x20 || c == 0x7F) return true;  // control characters
  switch (c) {
    case u'/': case u'\\': case u':': case u'<': case u'>':
    case u'"': case u'|': case u'?': case u'*':
      return true;
    default:
      return false;
  }
}

char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Only `s` is folded, and only its ASCII letters; `upper` must already be in capitals.
bool equalsUpper(std::u16string_view s, std::u16string_view upper) {
  if (s.size() != upper.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (upperAscii(s[i]) != upper[i]) return false;
  return true;
}

}  // namespace

std::array<uint8_t, kOscRecordBytes> encodeOscRecord(const OscRecord& r) {
  std::array<uint8_t, kOscRecordBytes> b{};
  putLittle(std::bit_cast<uint64_t>(r.Dt), b.data());
  putLittle(std::bit_cast<uint64_t>(r.Dxt2), b.data() + 8);
  putLittle(std::bit_cast<uint32_t>(r.r1), b.data() + 16);
  return b;
}

OscRecord decodeOscRecord(const uint8_t* bytes) {
  return {std::bit_cast<double>(getLittle<uint64_t>(bytes)),
          std::bit_cast<double>(getLittle<uint64_t>(bytes + 8)),
          std::bit_cast<float>(getLittle<uint32_t>(bytes + 16))};
}

bool isReservedDeviceName(std::u16string_view name) {
  // Windows matches devices on the part before the first dot, ignoring trailing blanks.
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"})
    if (equalsUpper(base, device)) return true;
  // The numbered devices are exactly three letters and one digit, so a longer base such as "COM10"
  // is an ordinary name.
  if (base.size() != 4) return false;
  if (!equalsUpper(base.substr(0, 3), u"COM") && !equalsUpper(base.substr(0, 3), u"LPT")) return false;
  const char16_t n = base[3];
  return (n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
}

std::u16string oscFileName(std::u16string_view typeName, uint16_t rank) {
  std::u16string name;
  for (char16_t c : typeName.substr(0, kOscTypeNameUnits)) name.push_back(forbiddenInName(c) ? u'_' : c);
  name += decimal(rank);
  name += kOscExtension;
  // Tested on the finished name, since the rank can complete a device name: type "COM" with rank 1
  // becomes "_COM1.Osc".
  if (isReservedDeviceName(name)) name.insert(name.begin(), u'_');
  return name;
}

int32_t recordingProgress(int64_t position, int64_t limit) {
  // Handling a limit of 0 or less first also keeps the divisions below from dividing by zero.
  if (limit <= 0 || position >= limit) return 100;
  if (position <= 0) return 0;
  // Here 0 < position < limit, so the sum stays below 101 · limit. Adding limit − 1 rounds up:
  // position 1 of 1000 gives 1099 / 1000 = 1, so a started file never shows 0.
  if (limit <= std::numeric_limits<int64_t>::max() / 101)  // 100·p + limit cannot overflow
    return static_cast<int32_t>((100 * position + limit - 1) / limit);
  return static_cast<int32_t>(std::ceil(100.0 * static_cast<double>(position) / static_cast<double>(limit)));
}

RecordingStep recordPoint(RecordFile& file, int64_t limit, const OscRecord& point) {
  const int64_t before = file.position();
  const int32_t progress = recordingProgress(before, limit);
  const auto b = encodeOscRecord(point);
  const bool written = file.write(b.data(), 8) == 8 && file.write(b.data() + 8, 8) == 8 &&
                       file.write(b.data() + 16, 4) == 4;
  return {progress, !written || file.position() > limit, !written,
          before > 0 ? before / static_cast<int64_t>(kOscRecordBytes) : 0};
}

std::optional<OscRecord> playbackPoint(RecordFile& file, double endTime) {
  uint8_t b[kOscRecordBytes];
  if (file.read(b, 8) != 8 || file.read(b + 8, 8) != 8 || file.read(b + 16, 4) != 4) return std::nullopt;
  const OscRecord r = decodeOscRecord(b);
  // A point exactly at the end time is still returned.
  if (r.Dxt2 > endTime) return std::nullopt;
  return r;
}

}  // namespace kv
