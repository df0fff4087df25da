#include "HostRuns.h"

#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "EngineHarness.h"
#include "HostRunCost.h"
#include "ui/ControlIds.h"

namespace kvbench {
namespace {

namespace id = kv::ui::tmesure;

constexpr DWORD kCpuReadMs = 20;
constexpr int kSplitTail = 30;     // points a split run goes on after its last turn
constexpr DWORD kSplitPollMs = 5;  // a look at the recording costs the wine server a request or two

double now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// The end time of a run of `points` points: half a point after the last, so that the
// accumulated time of the engine stops it there.
std::wstring endTime(int points, double Dt) {
  const double s = (points + 0.5) * Dt / 30;
  const long long us = static_cast<long long>(s * 1e6 + 0.5);
  wchar_t text[32];
  std::swprintf(text, 32, L"%02lld:%02lld:%02lld:%06lld", us / 3600000000LL, us / 60000000LL % 60, us / 1000000 % 60,
                us % 1000000);
  return text;
}

// Rows of points.csv after its header; -1 when it cannot be read.
long csvPoints(const std::wstring& file) {
  std::ifstream in{std::filesystem::path(file)};
  if (!in) return -1;
  std::string line;
  long n = -1;
  while (std::getline(in, line))
    if (!line.empty()) ++n;
  return n;
}

struct Timed {
  double seconds = 0;
  double cpu = 0;  // seconds of CPU time of the process that ran it
  long points = 0;
  std::string error;
};

// User and kernel time of the running process `pid` in seconds; -1 when it is not found.
// Wine's GetProcessTimes counts a small part of another process's time (0.03 s of a run
// that took 0.9 s), while its process list reads each process's times from the system.
double runningCpuSeconds(DWORD pid) {
  using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  static std::vector<unsigned char> buffer(1 << 20);
  if (!query) return -1;
  ULONG size = 0;
  NTSTATUS status;
  while ((status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &size)) ==
         static_cast<NTSTATUS>(0xC0000004L))  // STATUS_INFO_LENGTH_MISMATCH
    buffer.resize(std::max<size_t>(buffer.size() * 2, size));
  if (status < 0) return -1;
  for (size_t at = 0;;) {
    const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
    if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p->UniqueProcessId)) == pid)
      return static_cast<double>(p->UserTime.QuadPart + p->KernelTime.QuadPart) / 1e7;
    if (!p->NextEntryOffset) return -1;
    at += p->NextEntryOffset;
  }
}

// Starts kvhost.exe on the run's netlist to `points` points, working in `out` (its points.csv
// and recordings removed first). `watch` is called every `everyMs` while it runs; then the
// wall time, its exit and its points are filled in.
Timed hostRun(const std::wstring& root, const RunPlan& run, int points, const std::wstring& out, DWORD everyMs,
              const std::function<void(const PROCESS_INFORMATION&)>& watch) {
  Timed t;
  const std::wstring bin = programFolder();
  CreateDirectoryW((bin + L"..\\bench-run").c_str(), nullptr);
  CreateDirectoryW(out.c_str(), nullptr);
  DeleteFileW((out + L"\\points.csv").c_str());
  clearRecordings(out + L"\\");
  std::wstring cmd = L"\"" + bin + L"kvhost.exe\" run \"" + root + L"\\bench\\examples\\" + run.netlist +
                     L"\" --meter time --timebase " + run.timeBase + L" --range " + run.range + L" --end " +
                     endTime(points, run.Dt) + L" --out \"" + out + L"\"";
  if (run.settings.sweep == kv::TraceSweep::Cyclic) cmd += L" --cyclic";
  if (run.settings.scale == kv::TraceScale::Logarithmic) cmd += L" --log";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;  // its "N points in" line goes nowhere
  PROCESS_INFORMATION pi{};
  const double start = now();
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, out.c_str(), &si, &pi)) {
    t.error = "cannot start kvhost.exe (error " + std::to_string(GetLastError()) + ")";
    return t;
  }
  while (WaitForSingleObject(pi.hProcess, everyMs) == WAIT_TIMEOUT) watch(pi);
  t.seconds = now() - start;
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) t.error = "kvhost run exited with " + std::to_string(code);
  t.points = csvPoints(out + L"\\points.csv");
  if (t.error.empty() && t.points <= 0) t.error = "kvhost run wrote no points";
  return t;
}

// A run timed from its start to its exit. The process's CPU time is read while it runs (an
// ended process is gone from the list), every 20 ms: the last 20 ms at most go uncounted,
// of the run's end, which both run lengths share. A read costs about a millisecond of this
// process's time.
Timed hostRun(const std::wstring& root, const RunPlan& run, int points) {
  double cpu = 0;
  Timed t = hostRun(root, run, points, programFolder() + L"..\\bench-run\\points", kCpuReadMs,
                    [&](const PROCESS_INFORMATION& pi) {
                      const double c = runningCpuSeconds(pi.dwProcessId);
                      if (c >= 0) cpu = c;
                    });
  t.cpu = cpu;
  return t;
}

PerPoint perPoint(const Timed& a, const Timed& b) {
  PerPoint p;
  if (!a.error.empty() || !b.error.empty()) {
    p.error = a.error.empty() ? b.error : a.error;
    return p;
  }
  if (b.points <= a.points) {
    p.error = "the two runs have the same number of points";
    return p;
  }
  p.seconds = (b.seconds - a.seconds) / static_cast<double>(b.points - a.points);
  p.cpuSeconds = (b.cpu - a.cpu) / static_cast<double>(b.points - a.points);
  return p;
}

std::string readText(const std::wstring& file) {
  std::ifstream in{std::filesystem::path(file)};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the open meter to its end time against the floor: from the power-on click
// to the end notice in its status bar.
Timed floorRun(HWND meter, const RunPlan& run, int points) {
  Timed t;
  tengine::setEndTime(meter, endTime(points, run.Dt).c_str());
  HWND am = tengine::control(meter, id::AM);
  const double start = now(), cpu = ownCpuSeconds();
  tengine::click(am);
  const bool ended = tengine::pumpUntil(
      [&] { return !tengine::isDown(am) && tengine::panel(meter, 0).rfind(L"End ", 0) == 0; }, 1 << 30);
  t.seconds = now() - start;
  t.cpu = ownCpuSeconds() - cpu;
  const kv::TVarDll& rec =
      *reinterpret_cast<kv::TVarDll*>(SendMessageW(meter, kv::ui::kMeterGetRecord, 0, 0));
  t.points = std::lround(rec.Dxt2 * 30 / run.Dt) - 1;  // the last point, one column before the end
  if (!ended) t.error = "the floor's run did not end";
  return t;
}

}  // namespace

// CPU seconds of this process so far.
double ownCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& f) {
    return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 1e7;
}

void placePointer(HWND foreground, bool over) {
  // Wine moves the pointer for the foreground process only.
  SetForegroundWindow(foreground);
  const int x = over ? GetSystemMetrics(SM_CXSCREEN) / 2 : 0, y = over ? GetSystemMetrics(SM_CYSCREEN) / 2 : 0;
  SetCursorPos(x, y);
  tengine::pump();
}

PointerRuns hostRunPoints(HWND foreground, const std::wstring& root, const RunPlan& run, bool overFirst) {
  Timed runs[2][2];  // [over, away][short, long]
  for (int length = 0; length < 2; ++length)
    for (int turn = 0; turn < 2; ++turn) {
      const int position = overFirst ? turn : 1 - turn;
      placePointer(foreground, position == 0);
      runs[position][length] = hostRun(root, run, length == 0 ? run.shortRun : run.longRun);
    }
  return {perPoint(runs[0][0], runs[0][1]), perPoint(runs[1][0], runs[1][1])};
}

SplitRun hostRunSplit(HWND foreground, const std::wstring& root, const RunPlan& run, bool overFirst) {
  struct Sum {
    double seconds = 0, cpu = 0;
    long points = 0;
  } sums[2];  // [over, away]
  const std::wstring out = programFolder() + L"..\\bench-run\\split";
  std::string error;
  for (int n = 0; n < run.splitRuns && error.empty(); ++n) {
    int position = (n % 2 == 0) == overFirst ? 0 : 1;
    enum { Before, Counting, Settling, Done } state = Before;
    bool cpuKnown = true;
    double since = 0, cpuStart = 0;  // the turn's start (or its move, while settling)
    long pointsStart = 0;
    placePointer(foreground, position == 0);
    const Timed t = hostRun(root, run, run.splitTo + kSplitTail, out, kSplitPollMs, [&](const PROCESS_INFORMATION& pi) {
      const double at = now();
      const long points = static_cast<long>(recordingBytes(out + L"\\") / 20);
      const bool last = points >= run.splitTo;
      const auto startTurn = [&] {
        state = Counting;
        since = now();
        pointsStart = static_cast<long>(recordingBytes(out + L"\\") / 20);
        cpuStart = runningCpuSeconds(pi.dwProcessId);
        if (cpuStart < 0) cpuKnown = false;
      };
      switch (state) {
        case Before:
          if (points >= run.shortRun && !last) startTurn();
          break;
        case Counting:
          if (!last && at - since < run.sliceMs * 1e-3) break;
          {
            const double cpu = runningCpuSeconds(pi.dwProcessId);
            if (cpu < 0) cpuKnown = false;
            sums[position].seconds += at - since;
            sums[position].cpu += cpu - cpuStart;
            sums[position].points += points - pointsStart;
          }
          if (last) {
            state = Done;
            break;
          }
          position = 1 - position;
          placePointer(foreground, position == 0);
          state = Settling;
          since = now();
          break;
        case Settling:
          if (last) state = Done;
          else if (at - since >= run.settleMs * 1e-3) startTurn();
          break;
        case Done:
          break;
      }
    });
    if (!t.error.empty()) error = t.error;
    else if (state != Done || sums[0].points == 0 || sums[1].points == 0)
      error = "the recording did not grow through the split run";
    else if (!cpuKnown) error = "the split run's CPU time could not be read";
  }
  SplitRun r;
  for (int p = 0; p < 2; ++p) {
    PerPoint& pp = p == 0 ? r.over : r.away;
    pp.error = error;
    if (!error.empty()) continue;
    pp.seconds = sums[p].seconds / static_cast<double>(sums[p].points);
    pp.cpuSeconds = sums[p].cpu / static_cast<double>(sums[p].points);
  }
  return r;
}

PerPoint floorRunPoint(FloorWindow& floor, const std::wstring& root, const RunPlan& run) {
  PerPoint p;
  const std::string text = readText(root + L"\\bench\\examples\\" + run.netlist);
  if (text.empty()) {
    p.error = "cannot read the netlist";
    return p;
  }
  tengine::HostCircuit circuit(text, tengine::Solver::Bench);
  if (!circuit.error.empty()) {
    p.error = circuit.error;
    return p;
  }
  circuit.parms[kv::param::ExternalTimeBase] = run.Dt;
  HWND meter = circuit.open(0);
  if (!meter) {
    p.error = "the meter did not open";
    return p;
  }
  tengine::turnTo(tengine::control(meter, id::Temps), 0);  // the external time base
  Timed a, b;
  {
    FloorWindow::Serving serving(floor, meter, run.settings);
    a = floorRun(meter, run, run.shortRun);
    b = floorRun(meter, run, run.longRun);
  }
  tengine::closeMeter(meter);
  return perPoint(a, b);
}

}  // namespace kvbench
