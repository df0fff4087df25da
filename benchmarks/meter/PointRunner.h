// The engine's side of a point, on a thread of its own while the calling thread serves the
// windows: per point a lock pair around each solver call and the synchronous messages of
// the meter kind. Returns wall time per point, measured on the engine's thread from the
// first send to the return of the last one.
#pragma once

#include "plugin/WinSupport.h"

#include <functional>

#include "timemeter/TVarDll.h"

namespace kvbench {

enum class Sender {
  TimeMeter,  // lock, 0x401, lock, 0x400 with the current (Dxt2 in the record)
  FreqMeter,  // lock, 0x400 with the real and imaginary parts
  Floor,      // as TimeMeter (or FreqMeter with `followUp` false), lParam = column
};

struct PointPlan {
  HWND target = nullptr;
  Sender sender = Sender::TimeMeter;
  bool followUp = true;           // Floor: send 0x401 and its lock pair too
  kv::TVarDll* record = nullptr;  // TimeMeter: where Dxt2 goes
  double Dt = 1e-3;               // time per division in force
  int firstColumn = 1;            // column (or point index) of the first point
  int count = 0;
};

// Current of the point in `column`, in amperes.
float benchCurrent(int column);

double secondsPerPoint(const PointPlan& plan);

// Serves this thread's messages until `done` (checked every millisecond at most).
void serveUntil(const std::function<bool()>& done);

}  // namespace kvbench
