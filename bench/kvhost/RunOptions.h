// The command line of `kvhost run`, kept stable because other tools call it:
//   run NETLIST --meter time|freq [--rank N] [--timebase 1mS] [--end HH:MM:SS:UUUUUU|5ms]
//       [--range 5 A|auto] [--log] [--cyclic] [--freq-range hz|Khz|Mhz|Ghz|Thz] [--linear]
//       [--lang 9] [--param K=V ...] [--accept-cut] [--markers T1[,T2]] [--reference NETLIST]
//       [--measure] [--timeout SECONDS] [--components FOLDER] --out DIR
// and the defaults a netlist's .tran and .ac give where an option is left out. Portable.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/netlist/Netlist.h"

namespace kv::host {

enum class MeterKind { Time, Freq };

inline constexpr int kExternalTimeBase = 26;

struct RunOptions {
  std::string netlist;
  MeterKind meter = MeterKind::Time;
  int rank = -1;                 // −1: the first meter of the netlist
  int timeBase = 11;             // index of the time-base table; 26 = external. 11 = 1mS
  bool timeBaseGiven = false;
  std::string end;               // hh:mm:ss:uuuuuu; empty: twelve divisions (one screen)
  int range = 0;                 // index of the current-range table (0 = 5 A)
  bool divider = false;          // the range is one of the divided ranges (5nA … .01f)
  bool rangeAuto = true;         // no --range (or --range auto): chosen from the points
  bool log = false;
  bool cyclic = false;
  int freqRange = 2;             // frequency knob position 1 … 5; 2 = Khz
  bool freqRangeGiven = false;
  bool linear = false;
  int lang = 9;
  std::vector<std::pair<int, double>> params;  // parameter-vector element, value
  bool acceptCut = false;        // a recording cut at its size limit is still a good run
  std::string out;
  // Screen tools: markers A and B at these times (s) or frequencies (Hz), given with or
  // without units ("1.25ms", "2kHz", "3e-3"); a circuit run first and held as the
  // reference; the measurements printed after the run.
  std::vector<double> markers;
  std::string reference;
  bool measure = false;
  // A folder beside kvhost.exe whose component libraries replace those of the same name
  // (the Object Pascal set: "pascal"); empty for the libraries beside kvhost.exe.
  std::string components;
  double timeout = 0;            // seconds of the whole run; 0: no limit
  // More screen tools: the spectrum of the recording (spectrum.csv, spectrum.png), the
  // cyclic display's trigger (edge 1 rising, −1 falling, 0 none; level in amperes), the
  // scale labels in meter.png.
  bool spectrum = false;
  int triggerEdge = 0;
  double triggerLevel = 0;
  bool labels = false;
};

// `args` are the words after "run". False with a one-line `error` on a bad command line.
bool parseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error);

// Takes what the options leave open from the netlist's analysis cards: the end time and
// the time base from `.tran` TSTOP (one screen of twelve divisions holds it), the
// frequency range from `.ac` FSTOP. Returns what was taken as the options that would
// give it ("--timebase 1mS --end 00:00:00:010000"), empty when nothing was.
std::string takeAnalysisDefaults(RunOptions& o, const netlist::Tran& tran, const netlist::Ac& ac);

// Seconds per division of time-base index 0 … 25 (the meter's table).
double timeBaseSeconds(int index);
// The meter's caption of time-base index 0 … 25, µ written u ("500uS").
std::string timeBaseText(int index);

// Amperes per division of current-range index 0 … 17, divided by 10⁹ with the divider.
double rangeAmps(int index, bool divider);
// The range as --range takes it: "5 A", "500mA", "10nA", "5nA" (divided), ….
std::string rangeText(int index, bool divider);

// After a run whose largest |current| was `peak`, on a screen with five divisions between
// the zero line and each edge: a hint such as "the trace used 0.4 % of the screen: try
// --range 10mA" when every point stayed within one division of the zero line or the peak
// went past the edge; empty when the trace fits, the peak is 0 or not finite, or no range
// of the meter would fit it better. With `log` the logarithmic display is judged (a
// decade a division beyond the first); a peak that no range holds says so, and whether
// --log would.
std::string rangeHint(double peak, int range, bool divider, bool log = false);

// "--range auto" said after the run: the range taken (and the zero line, when it moved
// from the centre) for the points of `what`, or why none was taken. `log`: the display.
std::string rangeTakenText(bool chosen, int range, bool divider, int zeroRow, double peak, bool log, bool holds,
                           const std::string& what);

// A time or frequency of --end and --markers: a plain number ("3e-3") or a number with an
// SI prefix and the unit ("1.25ms", "2kHz", "5m"); `unit` is "s" or "Hz" (either case).
// False when the text is not so.
bool parseQuantity(const std::string& text, const std::string& unit, double& out);

// A --timeout: seconds as a plain number or with a unit ("90", "90s", "10min", "2h").
// False unless above 0 and finite.
bool parseDuration(const std::string& text, double& seconds);

// Knob positions that select a table row: time base (0 = external; row 0 at 2, since
// position 0 is the external base), current range, frequency range.
int timeBaseKnobPosition(int index);
int rangeKnobPosition(int index);

}  // namespace kv::host
