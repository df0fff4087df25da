// What the trace and recording suites share: the meter's context record reached through
// its window, an engine stand-in that sends 0x401/0x400 from a thread of its own while the
// suite's thread serves the window, and the screen's pixels.
#pragma once

#include "MeterHarness.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "timemeter/TVarDll.h"
#include "ui/ControlIds.h"

namespace tmtest {

namespace id = kv::ui::tmesure;

inline kv::TVarDll& recordOf(HWND meter) {
  return *reinterpret_cast<kv::TVarDll*>(SendMessageW(meter, kv::ui::kMeterGetRecord, 0, 0));
}

// Runs `body` on a thread of its own (the engine's place) while this thread serves the
// window; returns when the body has ended.
void asEngine(const std::function<void()>& body);

// The engine's steps for one point, on the engine's thread: the time base follow-up, then
// the point with its time and time per division left in the record.
struct Engine {
  HWND meter;
  kv::TVarDll& rec;
  void followUp() const { SendMessageW(meter, 0x401, 0, 0); }
  void point(double Dxt2, float current) const {
    rec.Dxt2 = Dxt2;
    uint32_t bits;
    std::memcpy(&bits, &current, sizeof bits);
    SendMessageW(meter, 0x400, bits, 0);
  }
  // The point that lies in screen column `column` of the time base in force.
  void pointAt(int column, float current) const { point(column * rec.Dt / 30.0, current); }
};

// A copy of the screen picture (32-bit BGRA, top-down).
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t rgb(int x, int y) const { return px[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
  bool white(int x, int y) const { return rgb(x, y) == 0xFFFFFFu; }
  // White pixels of the trace area (columns 0–359, rows 0–300).
  int whiteCount() const;
};
Screen screenOf(HWND meter);

inline constexpr uint32_t kBlack = 0x000000, kGreen = 0x00FF00, kGrey = 0x808080;

// Opens a meter on a clean screen with time base `Dt` (external time base: element 1 of
// the parameter vector) as an engine's first 0x401 leaves it.
HWND openOnTimeBase(HostArrays& arrays, double Dt);
// A new time base in force and a cleared screen, as a run's follow-up makes it.
void restartTimeBase(HostArrays& arrays, HWND meter, double Dt);

}  // namespace tmtest
