// The runs users make: `kvhost run` of a bench example, with the pointer resting over the
// meter's window (where Xvfb leaves it and the window opens) or away from it, and the same
// circuit run in this program by Kavorel.dll's own engine with the real solver, component
// libraries and solver lock, its window side replaced by the floor (FloorWindow::Serving).
// A point's cost is taken from two runs of different lengths, so that what a run costs
// once (the process, the libraries, the assembly, the window) cancels.
#pragma once

#include <string>

#include "FloorWindow.h"

namespace kvbench {

struct RunPlan {
  const wchar_t* netlist;   // under bench/examples
  double Dt;                // seconds per division
  const wchar_t* timeBase;  // as --timebase takes it
  const wchar_t* range;     // as --range takes it
  kv::TraceSettings settings;
  int shortRun, longRun;    // points of the two runs
  // The split runs: from the short run's points to `splitTo`, the pointer over the meter
  // and away in turns of `sliceMs`, each counted from `settleMs` after the move, so that
  // what the move itself costs (the window learns that the pointer came or left, the
  // tooltip shows or hides) is not in it; `splitRuns` of them pooled (a short phase needs
  // more).
  int splitTo;
  int sliceMs;
  int settleMs;
  int splitRuns;
};

struct PerPoint {
  double seconds = 0;     // wall time per point; 0 when a run failed
  double cpuSeconds = 0;  // CPU time of the running process per point (a second witness)
  std::string error;
};

// CPU seconds of this process so far.
double ownCpuSeconds();

// Puts the pointer over the middle of the display, where the meter opens, or in its corner.
void placePointer(HWND foreground, bool over);

// kvhost.exe (beside this program) on root\bench\examples\<netlist>, with the pointer over
// the meter and away from it. The runs of the two positions alternate, the short ones
// first, then the long ones, `overFirst` saying which position leads, so that a load that
// grows or falls meanwhile weighs on both alike and neither always runs first.
struct PointerRuns {
  PerPoint over, away;
};
PointerRuns hostRunPoints(HWND foreground, const std::wstring& root, const RunPlan& run, bool overFirst);

// kvhost runs with the pointer over the meter and away from it in turns, the points
// counted from the recording as they arrive (the meter writes each record as its point
// comes), with the pointer at rest. Both positions share the same moments of the
// machine's load, so their ratio is steadier than that of separate runs: `overFirst` says
// which comes first in the first run (the next run starts with the other).
struct SplitRun {
  PerPoint over, away;
};
SplitRun hostRunSplit(HWND foreground, const std::wstring& root, const RunPlan& run, bool overFirst);

// The same circuit through Kavorel.dll's engine against the floor.
PerPoint floorRunPoint(FloorWindow& floor, const std::wstring& root, const RunPlan& run);

}  // namespace kvbench
