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
};

struct PerPoint {
  double seconds = 0;  // per point; 0 when a run failed
  std::string error;
};

// Puts the pointer over the middle of the display, where the meter opens, or in its corner.
void placePointer(HWND foreground, bool over);

// kvhost.exe (beside this program) on root\bench\examples\<netlist>, with the pointer over
// the meter and away from it. The runs of the two positions alternate (short over, short
// away, long over, long away), so that a load that grows or falls meanwhile weighs on
// both alike.
struct PointerRuns {
  PerPoint over, away;
};
PointerRuns hostRunPoints(HWND foreground, const std::wstring& root, const RunPlan& run);

// The same circuit through Kavorel.dll's engine against the floor.
PerPoint floorRunPoint(FloorWindow& floor, const std::wstring& root, const RunPlan& run);

}  // namespace kvbench
