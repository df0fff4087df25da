// The fixed cost of a `kvhost run`: kvhost.exe started as a user starts it, on a short run
// of a bench example, watched from outside through its recording file (the meter writes
// each 20-byte record as the point arrives), so that the time from the start to the first
// point and from the last point to the exit are seen apart from the points themselves.
#pragma once

#include <cstdint>
#include <string>

namespace kvbench {

struct HostRunCost {
  bool ok = false;
  std::string error;
  double toFirstPoint = 0;  // seconds, process start to the first record
  double afterLast = 0;     // seconds, the last record to the process exit
  double total = 0;         // seconds, start to exit
  long points = 0;          // records seen
};

// Bytes of every recording file in `folder` (ending in a separator); -1 when there is none.
int64_t recordingBytes(const std::wstring& folder);
// Removes every recording file in `folder` (ending in a separator).
void clearRecordings(const std::wstring& folder);

// Runs `kvhost.exe` (beside this program) on `netlist` with the given meter arguments,
// in a working folder of its own under the build tree.
HostRunCost measureHostRun(const std::wstring& netlist, const std::wstring& meterArgs);

// Seconds from the start to the exit of kvhost.exe with no command (it prints its usage):
// what any wine process costs.
double bareProcessSeconds();

}  // namespace kvbench
