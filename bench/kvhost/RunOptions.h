// The command line of `kvhost run`, kept stable because other tools call it:
//   run NETLIST --meter time|freq [--rank N] [--timebase 1mS] [--end HH:MM:SS:UUUUUU]
//       [--range 5 A] [--log] [--cyclic] [--freq-range hz|Khz|Mhz|Ghz|Thz] [--linear]
//       [--lang 9] [--param K=V ...] [--markers T1[,T2]] [--reference NETLIST] [--measure]
//       --out DIR
// Portable.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv::host {

enum class MeterKind { Time, Freq };

inline constexpr int kExternalTimeBase = 26;

struct RunOptions {
  std::string netlist;
  MeterKind meter = MeterKind::Time;
  int rank = -1;                 // −1: the first meter of the netlist
  int timeBase = 11;             // index of the time-base table; 26 = external. 11 = 1mS
  std::string end;               // hh:mm:ss:uuuuuu; empty: twelve divisions (one screen)
  int range = 0;                 // index of the current-range table (0 = 5 A)
  bool divider = false;          // the range is one of the divided ranges (5nA … .01f)
  bool log = false;
  bool cyclic = false;
  int freqRange = 2;             // frequency knob position 1 … 5; 2 = Khz
  bool linear = false;
  int lang = 9;
  std::vector<std::pair<int, double>> params;  // parameter-vector element, value
  std::string out;
  // Screen tools: markers A and B at these times (s) or frequencies (Hz); a circuit run
  // first and held as the reference; the measurements printed after the run.
  std::vector<double> markers;
  std::string reference;
  bool measure = false;
};

// `args` are the words after "run". False with a one-line `error` on a bad command line.
bool parseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error);

// Seconds per division of time-base index 0 … 25 (the meter's table).
double timeBaseSeconds(int index);

// Knob positions that select a table row: time base (0 = external; row 0 at 2, since
// position 0 is the external base), current range, frequency range.
int timeBaseKnobPosition(int index);
int rangeKnobPosition(int index);

}  // namespace kv::host
