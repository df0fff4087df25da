#include "timemeter/core/OscExport.h"

#include <cmath>

#include "screen/core/Csv.h"
#include "timemeter/core/Recording.h"

namespace kv {

namespace {

std::string number(double v) {
  std::string s;
  appendCsvNumber(s, v);
  return s;
}

std::string where(size_t index) {
  const size_t first = index * kOscRecordBytes;
  return "record " + std::to_string(index + 1) + " (bytes " + std::to_string(first) + "-" +
         std::to_string(first + kOscRecordBytes - 1) + ")";
}

}  // namespace

std::variant<OscCsv, OscDamage> oscToCsv(std::span<const uint8_t> bytes) {
  const size_t whole = bytes.size() / kOscRecordBytes;
  CsvText csv(kTimeCsvHeader);
  for (size_t i = 0; i < whole; ++i) {
    const OscRecord r = decodeOscRecord(bytes.data() + i * kOscRecordBytes);
    if (!std::isfinite(r.Dt) || r.Dt <= 0)
      return OscDamage{i + 1, where(i) + ": the time per division is " + number(r.Dt)};
    if (!std::isfinite(r.Dxt2) || r.Dxt2 < 0)
      return OscDamage{i + 1, where(i) + ": the time of the point is " + number(r.Dxt2)};
    if (!std::isfinite(r.r1)) return OscDamage{i + 1, where(i) + ": the current is " + number(r.r1)};
    csv.row(r.Dxt2, r.r1);
  }
  return OscCsv{csv.text(), whole, bytes.size() % kOscRecordBytes};
}

}  // namespace kv
