// What `kvhost run` does with a meter's screen tools, through the meter window's own
// messages (ui/ControlIds.h) as a host would: markers at given times or frequencies, the
// reference held from a first run, the measurements, and the CSV of the final screen
// through the clipboard. Window thread only (the program's main thread).
#pragma once

#include "plugin/WinSupport.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bench/kvhost/RunOptions.h"

#include "plugin/HostRecords.h"

namespace kv::host {

// Markers A and B (in that order, one or two) on the points nearest to `at`.
bool placeMarkers(HWND meter, const std::vector<double>& at, std::string& error);
// Hold as reference: the screen's trace as it is now.
bool holdReference(HWND meter, std::string& error);
// The measurements as the meter shows them (UTF-8, CR LF between lines).
std::string measurements(HWND meter);
// The readings at markers A and B and their differences (UTF-8, CR LF between lines).
std::string markerReadings(HWND meter);
// --trigger and --labels, set before the run through the screen tools' commands.
bool applyScreenOptions(HWND meter, const RunOptions& o, std::string& error);
// --spectrum after the run: the meter's spectrum of the run's `recording`, waited for
// while the window computes it off its thread; spectrum.csv and spectrum.png (the
// spectrum window) in `out`, the window's figures in `figures`.
bool writeSpectrum(HWND meter, const std::filesystem::path& recording, const std::filesystem::path& out,
                   std::string& figures, std::string& error);
// Copy data, read back from the clipboard: the CSV of the points on the screen.
bool screenCsv(HWND meter, std::string& csv, std::string& error);

// The reference circuit of --reference: the same components at the same indexes as the
// circuit run (only their values may differ), and it is put into the host's component
// array in place of the run's for the reference run. The meter's own record is left as
// it is (the window keeps its settings there).
class ReferenceCircuit {
 public:
  // False with the first difference in `error` when `reference` does not fit `run`.
  static bool fits(std::span<const AComposant> run, std::span<const AComposant> reference, int meterIndex,
                   std::string& error);
  // Copies the reference's records over `array` (not the meter's); restore() puts the
  // run's back.
  ReferenceCircuit(AComposant* array, std::span<const AComposant> reference, int meterIndex);
  ~ReferenceCircuit() { restore(); }
  void restore();

 private:
  AComposant* array_;  // not ours: the host's component array
  std::vector<AComposant> saved_;
  int meterIndex_;
  bool swapped_ = false;
};

}  // namespace kv::host
