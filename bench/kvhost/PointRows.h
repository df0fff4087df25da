// The rows of points.csv: one routine for kvhost and the Pascal host (through kvrows.dll,
// built from this file), so that the two hosts' files compare byte for byte. Portable.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::host {

// The values of one point joined by commas, each "%.9g", ending in a newline.
std::string pointsRow(std::span<const double> values);

// The frequency meter's points.csv from the meter's Copy data of its sweep (`copied`: its
// header, then a row per point, frequency, amplitude and phase first, further columns the
// screen tools' own): the meter's own values rather than the four digits of its read-out.
// Appends the frequencies and amplitudes to `freqs` and `amps`; false with `error` when
// the text is not the meter's data.
bool freqPointsCsv(std::string_view copied, std::string& csv, std::vector<double>& freqs, std::vector<double>& amps,
                   std::string& error);

}  // namespace kv::host
