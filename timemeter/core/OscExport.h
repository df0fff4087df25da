// A recording file turned into CSV rows time_s,current_A, one per record, in full
// precision. A file is refused whole, naming the record where it breaks (1-based), when it
// ends in a fragment shorter than a record or a record holds a time per division that is
// not a positive finite number or a time that is negative or not finite: no run writes
// such a record. A current that is not finite is a measured value and is written as such.
// Portable.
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
};

struct OscDamage {
  size_t record;       // 1-based number of the record that breaks
  std::string reason;  // e.g. "record 3 (bytes 40-59): the time per division is -1"
};

std::variant<OscCsv, OscDamage> oscToCsv(std::span<const uint8_t> bytes);

}  // namespace kv
