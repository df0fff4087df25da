// What kvhost's --measure prints about markers A and B, in engineering notation: the
// reading at each marker, then ΔT, ΔI and 1/ΔT on the time meter, Δf and ΔI on the
// frequency meter. (The tooltips keep the meters' own notations.) Portable.
#pragma once

#include <optional>
#include <string>

namespace kv {

enum class MarkerAxis { Time, Frequency };

struct MarkerReading {
  double at;                    // seconds or hertz
  double current;               // amperes (the amplitude on the frequency meter)
  std::optional<double> phase;  // degrees, frequency meter only
};

// One line per reading, each ended by CR LF; empty without a marker.
std::u16string markerReadingsText(const std::optional<MarkerReading>& a, const std::optional<MarkerReading>& b,
                                  MarkerAxis axis, char16_t separator = u'.');

}  // namespace kv
