// kvrows.dll: kvhost's own routines for what a host reads back and writes, for a host
// written in another language (the Pascal host): the read-out label parser, the rows of
// points.csv and the frequency meter's points.csv from its Copy data. No exception leaves an export.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/kvhost/PointRows.h"
#include "bench/kvhost/Readout.h"

#define KV_EXPORT extern "C" __declspec(dllexport)

// The row of `count` values into `out` (zero-terminated, at most capacity − 1 bytes);
// returns its length, or −1 when it does not fit or the arguments are bad.
KV_EXPORT int32_t PointsRow(const double* values, int32_t count, char* out, int32_t capacity) {
  try {
    if (!values || count < 0 || !out || capacity < 1) return -1;
    const std::string row = kv::host::pointsRow({values, static_cast<std::size_t>(count)});
    if (row.size() + 1 > static_cast<std::size_t>(capacity)) return -1;
    std::memcpy(out, row.c_str(), row.size() + 1);
    return static_cast<int32_t>(row.size());
  } catch (...) {
    return -1;
  }
}

// The frequency meter's points.csv from the meter's Copy data (UTF-8, zero-terminated)
// into `out` (zero-terminated, at most capacity − 1 bytes); returns its length, −1 when it
// does not fit or the arguments are bad, −2 when the text is not the meter's data.
KV_EXPORT int32_t FreqPointsCsv(const char* copied, char* out, int32_t capacity) {
  try {
    if (!copied || !out || capacity < 1) return -1;
    std::string csv, error;
    std::vector<double> freqs, amps;
    if (!kv::host::freqPointsCsv(copied, csv, freqs, amps, error)) return -2;
    if (csv.size() + 1 > static_cast<std::size_t>(capacity)) return -1;
    std::memcpy(out, csv.c_str(), csv.size() + 1);
    return static_cast<int32_t>(csv.size());
  } catch (...) {
    return -1;
  }
}

// A read-out label ("12.300mA") in `unit` ("A", "hz", "°") as a number; 1 on success.
KV_EXPORT uint8_t ParseReadout(const char16_t* text, const char16_t* unit, double* out) {
  try {
    if (!text || !unit || !out) return 0;
    return kv::host::parseLabel(text, unit, *out) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
