#include "HostRuns.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace kvbench {
namespace {

namespace id = kv::ui::tmesure;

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
  long points = 0;
  std::string error;
};

Timed hostRun(const std::wstring& root, const RunPlan& run, int points) {
  Timed t;
  const std::wstring bin = programFolder();
  const std::wstring out = bin + L"..\\bench-run\\points";
  CreateDirectoryW((bin + L"..\\bench-run").c_str(), nullptr);
  CreateDirectoryW(out.c_str(), nullptr);
  DeleteFileW((out + L"\\points.csv").c_str());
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
  WaitForSingleObject(pi.hProcess, INFINITE);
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
  const double start = now();
  tengine::click(am);
  const bool ended = tengine::pumpUntil(
      [&] { return !tengine::isDown(am) && tengine::panel(meter, 0).rfind(L"End ", 0) == 0; }, 1 << 30);
  t.seconds = now() - start;
  const kv::TVarDll& rec =
      *reinterpret_cast<kv::TVarDll*>(SendMessageW(meter, kv::ui::kMeterGetRecord, 0, 0));
  t.points = std::lround(rec.Dxt2 * 30 / run.Dt) - 1;  // the last point, one column before the end
  if (!ended) t.error = "the floor's run did not end";
  return t;
}

}  // namespace

void placePointer(HWND foreground, bool over) {
  // Wine moves the pointer for the foreground process only.
  SetForegroundWindow(foreground);
  const int x = over ? GetSystemMetrics(SM_CXSCREEN) / 2 : 0, y = over ? GetSystemMetrics(SM_CYSCREEN) / 2 : 0;
  SetCursorPos(x, y);
  tengine::pump();
}

PointerRuns hostRunPoints(HWND foreground, const std::wstring& root, const RunPlan& run) {
  Timed runs[2][2];  // [over, away][short, long]
  for (int length = 0; length < 2; ++length)
    for (int position = 0; position < 2; ++position) {
      placePointer(foreground, position == 0);
      runs[position][length] = hostRun(root, run, length == 0 ? run.shortRun : run.longRun);
    }
  return {perPoint(runs[0][0], runs[0][1]), perPoint(runs[1][0], runs[1][1])};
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
