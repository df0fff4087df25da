// What the run driver reads back from a meter, and how it judges a run: the read-out
// labels of the frequency meter, the time meter's recording file, clock texts and the
// journal after a run. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/kvhost/Journal.h"

namespace kv::host {

// "12.300mA" → 0.0123; suffixes f p n µ (or u) m, a blank for none, K M G T; then `unit`
// ("A", "hz", "°"). Accepts ',' as the decimal separator. False when the text is not so.
bool parseLabel(std::u16string_view text, std::u16string_view unit, double& out);

struct OscPoint {
  double dt;    // time per division in force, s
  double time;  // simulated time, s
  float current;
};
// 20-byte little-endian records; a trailing fragment is not a record.
std::vector<OscPoint> parseOsc(const std::vector<uint8_t>& bytes);

// "hh:mm:ss:uuuuuu" for a time in seconds rounded to microseconds; nullopt beyond 99 h or
// for a negative or non-finite time.
std::optional<std::string> clockText(double seconds);
// Seconds of a text of exactly that form, or nullopt.
std::optional<double> parseClock(std::string_view text);

// The first text from `from` on that reports an error: a kind-0 text other than the
// journal line of a normal end (a "0132;" line whose message is `normalReason`, the
// meter's "Time reached" text). Nullopt when there is none.
std::optional<std::u16string> firstError(const std::vector<JournalEntry>& entries, std::size_t from,
                                         std::u16string_view normalReason);

// A text to the host as a reason for the console: "0101;telquard.dll;Newton …" becomes
// "telquard.dll: Newton …"; a journal line "0132;Kavorel.dll;<clock>*<title>" keeps the
// library and the title. Other texts are returned unchanged.
std::u16string readableText(std::u16string_view text);

}  // namespace kv::host
