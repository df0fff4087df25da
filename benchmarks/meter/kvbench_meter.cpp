// kvbench_meter: what a point of the live meters costs under wine, beside its floor.
//
// The meters are Kavorel.dll's real windows, opened as a host opens them and fed by an
// engine stand-in on a thread of its own (PointRunner), so that a figure is the window's
// whole cost of a point: the synchronous sends, the handler, the repaint and the pending
// messages it serves. The floor of each figure is the same engine loop against
// FloorWindow, a bare Win32 window doing only the point's specified work. Playback is set
// against the recorded run it plays back, and the fixed cost of a `kvhost run` against
// the start and exit of a bare wine process.
//
// Usage: kvbench_meter [REPOSITORY_ROOT|-] [time|freq|runs|fixed]
//   (the root defaults to three folders above this program; a section name runs only it)
#include "FloorWindow.h"
#include "FreqHarness.h"
#include "HostRunCost.h"
#include "HostRuns.h"
#include "MeterHarness.h"
#include "PointRunner.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "timemeter/TVarDll.h"
#include "ui/ControlIds.h"

namespace {

using kvbench::FloorWork;
using kvbench::PointPlan;
using kvbench::Sender;
namespace id = kv::ui::tmesure;

constexpr int kRepeats = 5;         // pairs measured back to back; the median pair is shown
constexpr int kHostRepeats = 7;     // the same for the kvhost runs
constexpr int kPhasePoints = 150;   // timed points of a scrolling, cyclic or log phase
constexpr int kFillPoints = 359;    // a whole first sweep
constexpr int kPlaybackPoints = 600;
constexpr int kRestingPoints = 1500;  // timed points with the pointer resting over the screen or away
constexpr double kDt = 1e-3;

int failures = 0;
double recordedRunPoint = 0;  // seconds: a point of a recorded run of the time meter, as measured here

// A figure and its floor measured back to back. On a shared machine the wall time of both
// moves together by large factors from one second to the next, so the pair whose ratio is
// the median of the repeats stands for the figure.
struct Pair {
  double value, floor;
  double ratio() const { return floor > 0 ? value / floor : 0; }
};

Pair medianPair(std::vector<Pair> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.ratio() < b.ratio(); });
  return pairs[pairs.size() / 2];
}

// The median of the repeats' ratios and the middle half of them, so that a reader sees how
// far a figure near its goal can be trusted.
struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spreadOf(const std::vector<Pair>& pairs) {
  std::vector<double> r;
  for (const Pair& p : pairs) r.push_back(p.ratio());
  std::sort(r.begin(), r.end());
  const size_t n = r.size(), quarter = (n - 1) / 4;
  return {r[n / 2], r[quarter], r[n - 1 - quarter]};
}

void row(const char* name, double value, double floor, const char* floorName, double goal,
         const char* verdictText = nullptr) {
  const double ratio = floor > 0 ? value / floor : 0;
  const char* verdict = verdictText ? verdictText : goal <= 0 ? "" : (ratio <= goal ? "  within goal" : "  ABOVE GOAL");
  char goalText[32] = "";
  if (goal > 0) std::snprintf(goalText, sizeof goalText, "(goal %.1fx)", goal);
  std::printf("  %-36s %9.3f ms   %-22s %9.3f ms   %6.2fx %-12s%s\n", name, value * 1e3, floorName, floor * 1e3,
              ratio, goalText, verdict);
}

kv::TVarDll& recordOf(HWND meter) {
  return *reinterpret_cast<kv::TVarDll*>(SendMessageW(meter, kv::ui::kMeterGetRecord, 0, 0));
}

// A new time base in force and a cleared screen, as a run's first follow-up leaves them.
void restart(tmtest::HostArrays& arrays, HWND meter) {
  kv::TVarDll& rec = recordOf(meter);
  arrays.parms[kv::param::ExternalTimeBase] = kDt;
  rec.Dt = 0;  // differs from the new one, so the follow-up clears the screen
  SendMessageW(meter, 0x401, 0, 0);
}

double meterPoints(HWND meter, int first, int count) {
  PointPlan p{meter, Sender::TimeMeter, true, &recordOf(meter), kDt, first, count};
  return kvbench::secondsPerPoint(p);
}

double floorPoints(kvbench::FloorWindow& floor, FloorWork work, bool followUp, int first, int count) {
  floor.setWork(work);
  PointPlan p{floor.hwnd(), Sender::Floor, followUp, nullptr, kDt, first, count};
  return kvbench::secondsPerPoint(p);
}

struct Phase {
  const char* name;
  bool cyclic, log;
  int untimed;  // points drawn before the timed ones (the first sweep)
  int timed;
  FloorWork floor;
};

// A pointer over a meter's screen adds the read-out of the point under it to every point,
// which is the user's doing, not the point's. Xvfb's pointer rests in the middle of the
// display, where the meters open, and wine moves it only for a foreground process: the
// meter moves away from it instead, and its screen learns that the pointer has left.
void awayFromPointer(HWND meter, HWND screen) {
  SetWindowPos(meter, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(screen, WM_MOUSELEAVE, 0, 0);
  tmtest::pump();
}

// A row with two witnesses: the wall time's median pair, then the spread of the ratios and the CPU time
// of the processes beside it. The goal holds when both witnesses' medians are within it.
void witnessedRow(const std::string& name, const std::vector<Pair>& wall, const std::vector<Pair>& cpu,
             const char* floorName, double goal) {
  const Pair m = medianPair(wall), c = medianPair(cpu);
  const Spread w = spreadOf(wall), u = spreadOf(cpu);
  const bool wallOk = w.median <= goal, cpuOk = u.median <= goal;
  const char* verdict = wallOk && cpuOk ? "  within goal"
                        : !wallOk && !cpuOk ? "  ABOVE GOAL"
                        : !wallOk ? "  ABOVE GOAL (wall)"
                                  : "  ABOVE GOAL (CPU)";
  row(name.c_str(), m.value, m.floor, floorName, goal, verdict);
  std::printf("      wall: middle half of %zu ratios %.2f-%.2fx;  CPU: %.3f / %.3f ms, median %.2fx, middle half "
              "%.2f-%.2fx\n",
              wall.size(), w.low, w.high, c.value * 1e3, c.floor * 1e3, u.median, u.low, u.high);
}

// True when a tooltip of the meter's shows.
bool tooltipShown(HWND meter) {
  for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w;
       w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == meter) return true;
  return false;
}

// Moves the meter so that the middle of its screen lies under the pointer, where a user
// leaves it, and lets the screen learn of it (as the slightest move would tell it, should
// the window system not); or back into the corner, away from it.
void underPointer(HWND meter, HWND screen, bool over) {
  if (!over) {
    awayFromPointer(meter, screen);
    return;
  }
  POINT p;
  GetCursorPos(&p);
  RECT w, s;
  GetWindowRect(meter, &w);
  GetWindowRect(screen, &s);
  SetWindowPos(meter, nullptr, p.x - ((s.left + s.right) / 2 - w.left), p.y - ((s.top + s.bottom) / 2 - w.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  tmtest::pump();
  if (!tooltipShown(meter)) {
    ScreenToClient(screen, &p);
    SendMessageW(screen, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    tmtest::pump();
  }
}

void setCheck(HWND box, bool on) {
  if ((SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != on) tmtest::toggle(box);
}

void timeMeter(kvbench::FloorWindow& floor) {
  tmtest::HostArrays arrays;
  arrays.parms[kv::param::ExternalTimeBase] = kDt;
  HWND meter = tmtest::openMeter(arrays, 9);
  if (!meter) {
    std::printf("  time meter: the window did not open\n");
    ++failures;
    return;
  }
  awayFromPointer(meter, tmtest::control(meter, id::Image1));
  const Phase phases[] = {
      {"time meter, filling", false, false, 0, kFillPoints, FloorWork::Filling},
      {"time meter, scrolling", false, false, kFillPoints, kPhasePoints, FloorWork::Scrolling},
      {"time meter, cyclic", true, false, 299, kPhasePoints, FloorWork::Cyclic},
      {"time meter, log display", false, true, kFillPoints, kPhasePoints, FloorWork::Scrolling},
  };
  for (const Phase& ph : phases) {
    setCheck(tmtest::control(meter, id::TypeAffi), ph.cyclic);
    setCheck(tmtest::control(meter, id::log1), ph.log);
    std::vector<Pair> pairs;
    for (int r = 0; r < kRepeats; ++r) {
      restart(arrays, meter);
      if (ph.untimed) meterPoints(meter, 1, ph.untimed);
      const double value = meterPoints(meter, ph.untimed + 1, ph.timed);
      if (ph.floor == FloorWork::Filling) floorPoints(floor, FloorWork::Scrolling, true, 0, 1);  // a clean screen
      pairs.push_back({value, floorPoints(floor, ph.floor, true, ph.untimed + 1, ph.timed)});
    }
    const Pair m = medianPair(pairs);
    row(ph.name, m.value, m.floor, "floor", 1.5);
  }
  setCheck(tmtest::control(meter, id::TypeAffi), false);
  setCheck(tmtest::control(meter, id::log1), false);

  // The pointer resting over the screen against the pointer away, scrolling: long enough
  // for the tooltip to follow the screen several times (four times a second).
  {
    HWND screen = tmtest::control(meter, id::Image1);
    std::vector<Pair> wall, cpu;
    bool shown = true;
    for (int r = 0; r < kRepeats; ++r) {
      double seconds[2], cpuSeconds[2];  // [over, away]
      for (int turn = 0; turn < 2; ++turn) {
        const int position = r % 2 == 0 ? turn : 1 - turn;
        restart(arrays, meter);
        meterPoints(meter, 1, kFillPoints);
        underPointer(meter, screen, position == 0);
        if (position == 0) shown = shown && tooltipShown(meter);
        const double c = kvbench::ownCpuSeconds();
        seconds[position] = meterPoints(meter, kFillPoints + 1, kRestingPoints);
        cpuSeconds[position] = (kvbench::ownCpuSeconds() - c) / kRestingPoints;
      }
      wall.push_back({seconds[0], seconds[1]});
      cpu.push_back({cpuSeconds[0], cpuSeconds[1]});
    }
    awayFromPointer(meter, screen);
    if (!shown) {
      std::printf("  time meter, pointer resting: the tooltip did not show\n");
      ++failures;
    } else {
      witnessedRow("time meter, pointer resting/away", wall, cpu, "pointer away", 1.1);
    }
  }

  // Playback against the run it plays back: a run recorded point by point, then replayed
  // by the meter's own playback thread as fast as the window draws.
  kv::TVarDll& rec = recordOf(meter);
  std::vector<Pair> pairs;
  for (int r = 0; r < kRepeats; ++r) {
    rec.FTailleMo = 10 * 1048576;
    restart(arrays, meter);
    tmtest::click(tmtest::control(meter, id::Enreg));
    const double run = meterPoints(meter, 1, kPlaybackPoints);
    tmtest::click(tmtest::control(meter, id::Arret));
    restart(arrays, meter);
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    tmtest::click(tmtest::control(meter, id::Lecture));
    kvbench::serveUntil([&] { return !tmtest::isDown(tmtest::control(meter, id::Lecture)) && rec.PCalPlay == nullptr; });
    QueryPerformanceCounter(&b);
    pairs.push_back({static_cast<double>(b.QuadPart - a.QuadPart) / f.QuadPart / kPlaybackPoints, run});
  }
  const Pair m = medianPair(pairs);
  row("playback", m.value, m.floor, "recorded run's point", 1.2);
  recordedRunPoint = m.floor;
  tmtest::click(tmtest::control(meter, id::Arret));
  tmtest::closeMeter(meter);
  tmtest::closeAllMeters();
}

void freqMeter(kvbench::FloorWindow& floor) {
  std::vector<Pair> pairs;
  for (int r = 0; r < kRepeats; ++r) {
    kvtest::FreqWindow w(9, kvtest::Formatter::Stand_in);
    if (!w.open()) {
      std::printf("  frequency meter: the window did not open\n");
      ++failures;
      return;
    }
    awayFromPointer(w.form(), w.control(kv::ui::tfmesure::Image1));
    PointPlan p{w.form(), Sender::FreqMeter, false, nullptr, kDt, 0, 120};
    const double value = kvbench::secondsPerPoint(p);
    pairs.push_back({value, floorPoints(floor, FloorWork::Response, false, 0, 120)});
  }
  const Pair m = medianPair(pairs);
  row("frequency meter", m.value, m.floor, "floor", 1.5);
}

// The runs users make: kvhost runs of two bench examples in every display phase, the
// pointer over the meter's window and away, each beside the floor run of the same circuit
// measured back to back. A pair's figures are per point, from runs of two lengths; each
// repeat gives one pair of each row, and the position that runs first alternates. The
// over/away row sets the two positions against each other within one run (hostRunSplit):
// separate runs of a pair differ by a tenth and more with the load of the moment.
void hostRuns(const std::wstring& root, kvbench::FloorWindow& floor) {
  using kv::TraceScale;
  using kv::TraceSweep;
  struct Example {
    const char* name;
    const wchar_t *netlist, *timeBase, *range;
    double Dt;
  };
  const Example examples[] = {{"RC step", L"rc_step.cir", L"1mS", L"1mA", 1e-3},
                              {"half-wave", L"half_wave.cir", L"500uS", L"10mA", 500e-6}};
  struct RunPhase {
    const char* name;
    kv::TraceSettings settings;
    int shortRun, longRun, splitTo, sliceMs, settleMs, splitRuns;
  };
  // The filling phase ends with the first sweep (359 points): its split runs have short
  // turns, and four of them are pooled.
  const RunPhase phases[] = {
      {"filling", {TraceScale::Linear, TraceSweep::Scrolling}, 60, 350, 350, 60, 20, 4},
      {"scrolling", {TraceScale::Linear, TraceSweep::Scrolling}, 400, 1000, 2400, 200, 40, 1},
      {"cyclic", {TraceScale::Linear, TraceSweep::Cyclic}, 320, 920, 2320, 200, 40, 1},
      {"log", {TraceScale::Logarithmic, TraceSweep::Scrolling}, 400, 1000, 2400, 200, 40, 1},
  };
  std::printf("kvhost run per point (two run lengths), pointer over the meter or away, beside the floor run\n"
              "of the same circuit through Kavorel.dll's engine, solver and components; over/away: one run\n"
              "with the pointer moved over and away in turns (median of %d; the CPU time is the kvhost\n"
              "process's, and the benchmark's own for the floor run):\n",
              kHostRepeats);
  for (const Example& e : examples) {
    for (const RunPhase& ph : phases) {
      const kvbench::RunPlan plan{e.netlist,  e.Dt,       e.timeBase,  e.range,
                                  ph.settings, ph.shortRun, ph.longRun, ph.splitTo,
                                  ph.sliceMs,  ph.settleMs, ph.splitRuns};
      std::vector<Pair> over, away, pointer, overCpu, awayCpu, pointerCpu;
      std::string error;
      for (int r = 0; r < kHostRepeats && error.empty(); ++r) {
        const kvbench::PointerRuns runs = kvbench::hostRunPoints(floor.hwnd(), root, plan, r % 2 == 0);
        const kvbench::PerPoint &o = runs.over, &a = runs.away;
        const kvbench::PerPoint f = kvbench::floorRunPoint(floor, root, plan);
        const kvbench::SplitRun split = kvbench::hostRunSplit(floor.hwnd(), root, plan, r % 2 != 0);
        for (const kvbench::PerPoint* p : {&o, &a, &f, &split.over, &split.away})
          if (!p->error.empty()) error = p->error;
        over.push_back({o.seconds, f.seconds});
        away.push_back({a.seconds, f.seconds});
        pointer.push_back({split.over.seconds, split.away.seconds});
        overCpu.push_back({o.cpuSeconds, f.cpuSeconds});
        awayCpu.push_back({a.cpuSeconds, f.cpuSeconds});
        pointerCpu.push_back({split.over.cpuSeconds, split.away.cpuSeconds});
      }
      if (!error.empty()) {
        std::printf("  %s, %s: %s\n", e.name, ph.name, error.c_str());
        ++failures;
        continue;
      }
      const std::string base = std::string(e.name) + ", " + ph.name;
      witnessedRow(base + ", pointer over", over, overCpu, "floor run", 1.5);
      witnessedRow(base + ", pointer away", away, awayCpu, "floor run", 1.5);
      witnessedRow(base + ", over/away", pointer, pointerCpu, "pointer away", 1.1);
      std::fflush(stdout);
    }
  }
}

void hostRun(const std::wstring& root, double recordedPoint) {
  const std::wstring netlist = root + L"\\bench\\examples\\rc_step.cir";
  // The recording lives only from the first point to the window's close, a few tens of
  // milliseconds on a short run: a loaded machine can let a poll miss it, so a run that
  // was not seen is tried again.
  kvbench::HostRunCost best;
  best.total = 1e9;
  int seen = 0;
  std::string lastError;
  for (int attempt = 0; attempt < 6 && seen < 2; ++attempt) {
    kvbench::HostRunCost c =
        kvbench::measureHostRun(netlist, L"--meter time --timebase 1mS --end 00:00:00:000200 --range 1 mA");
    if (!c.ok) {
      lastError = c.error;
      continue;
    }
    ++seen;
    if (c.total < best.total) best = c;
  }
  if (!seen) {
    std::printf("  kvhost run: %s\n", lastError.c_str());
    ++failures;
    return;
  }
  // The floor of a host run: a wine process that starts and exits (kvhost with no
  // command prints its usage).
  double bare = 1e9;
  for (int r = 0; r < 2; ++r) bare = std::min(bare, kvbench::bareProcessSeconds());
  // Its points as a host run draws them: 359 filling and 241 scrolling points with the
  // recording on, beside the same mix measured in this program (the solver's work of the
  // RC step is small beside the window's). Not a pair measured back to back: a guide, with
  // no goal.
  kvbench::HostRunCost longRun =
      kvbench::measureHostRun(netlist, L"--meter time --timebase 1mS --end 00:00:00:020000 --range 1 mA");
  if (longRun.ok && longRun.points > 1) {
    const double perPoint = (longRun.total - longRun.toFirstPoint - longRun.afterLast) / (longRun.points - 1);
    std::printf("  %-36s %9.3f ms   %-22s %9.3f ms   %6.2fx\n", "kvhost run, per point", perPoint * 1e3,
                "recorded run's point", recordedPoint * 1e3, recordedPoint > 0 ? perPoint / recordedPoint : 0);
  }
  const double fixed = best.toFirstPoint + best.afterLast;
  std::printf("  kvhost run, %ld points: %.3f s; start to first point %.3f s, last point to exit %.3f s\n",
              best.points, best.total, best.toFirstPoint, best.afterLast);
  std::printf("  %-36s %9.3f s    %-22s %9.3f s    %6.2fx (goal under 1.5 s)%s\n", "kvhost run fixed cost", fixed,
              "bare wine process", bare, bare > 0 ? fixed / bare : 0, fixed < 1.5 ? "  within goal" : "  ABOVE GOAL");
}

std::wstring defaultRoot() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  for (int up = 0; up < 4; ++up) s = s.substr(0, s.find_last_of(L"\\/"));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring root = defaultRoot();
  if (argc > 1 && std::string(argv[1]) != "-") {
    wchar_t given[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, given, MAX_PATH);
    root = given;
  }
  const std::string only = argc > 2 ? argv[2] : "";  // one section: time, freq, runs or fixed
  auto wanted = [&](const char* section) { return only.empty() || only == section; };
  if (!tmtest::kavorel()) {
    std::printf("kvbench_meter: Kavorel.dll not found beside the program\n");
    return 1;
  }
  std::printf("Wall time per point under wine, the median of %d pairs measured back to back (the floor:\n"
              "the same engine loop against a bare window doing only the point's specified work)\n",
              kRepeats);
  std::fflush(stdout);
  {
    kvbench::FloorWindow floor(tmtest::kavorel());
    if (!floor.ok()) {
      std::printf("kvbench_meter: the floor window could not be made\n");
      return 1;
    }
    if (wanted("time")) timeMeter(floor);
    std::fflush(stdout);
    if (wanted("freq")) freqMeter(floor);
    std::fflush(stdout);
    if (wanted("runs")) hostRuns(root, floor);
  }
  if (wanted("fixed")) hostRun(root, recordedRunPoint);
  return failures ? 1 : 0;
}
