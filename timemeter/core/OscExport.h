// A recording file turned into CSV rows time_s,current_A, one per record, in full
// precision. The export takes what playback takes: a trailing fragment shorter than a
// record (what a full disk or a crash leaves) is not a record and is left out, and said so.
// A file is refused whole, naming the record where it breaks (1-based), when a record holds
// a time per division that is not a positive finite number, a time that is negative or not
// finite, or a current that is not finite: the engine sends only finite currents (the
// solver refuses a solution beyond single precision), so such a record is damage, not a
// measurement. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace kv {

struct OscCsv {
  std::string csv;
  size_t records;
  size_t fragmentBytes;  // bytes of a trailing fragment left out; 0 when the file ends whole
};

struct OscDamage {
  size_t record;       // 1-based number of the record that breaks
  std::string reason;  // e.g. "record 3 (bytes 40-59): the time per division is -1"
};

std::variant<OscCsv, OscDamage> oscToCsv(std::span<const uint8_t> bytes);

}  // namespace kv
