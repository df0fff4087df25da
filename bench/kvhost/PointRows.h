// The rows of points.csv: one routine for kvhost and the Pascal host (through kvrows.dll,
// built from this file), so that the two hosts' files compare byte for byte. Portable.
#pragma once

#include <span>
#include <string>

namespace kv::host {

// The values of one point joined by commas, each "%.9g", ending in a newline.
std::string pointsRow(std::span<const double> values);

}  // namespace kv::host
