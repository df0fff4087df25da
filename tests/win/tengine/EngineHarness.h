// What the engine suite shares: a fake host (application and main window, every text it
// receives), the host's records for a netlist as the bench host builds them, the meter
// windows opened through ChangeCompo and driven with real window messages, and a tap on
// a meter window that records the points the engine sends it.
#pragma once

#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/netlist/CircuitBuilder.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "tests/win/tengine/script/Script.h"

namespace tengine {

// A library beside the suite, loaded once.
HMODULE besideMe(const wchar_t* file);
HMODULE kavorel();

struct HostText {
  int kind;
  std::wstring text;
};

// The host's two windows on the suite's thread; the main window lends a buffer on 0x405
// and records each delivered text with its kind and every 0x402.
class FakeHost {
 public:
  FakeHost();
  HWND app() const { return app_; }
  HWND main() const { return main_; }
  std::vector<HostText> received;
  std::vector<WPARAM> externalTimeBase;  // 0x402 wParams
  void clear() {
    received.clear();
    externalTimeBase.clear();
  }
  std::vector<std::wstring> texts(int kind) const;

 private:
  static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  HWND app_ = nullptr, main_ = nullptr;
  std::vector<wchar_t> buffer_;
};
FakeHost& host();

// Which module TabDll names "telquard.dll".
enum class Solver { Bench, Scripted, NoMathLock, NoNewton, NoFuncCompo, NoCalCirLin };

// The scripted variant's control functions.
struct Script {
  HMODULE module = nullptr;
  void configure(const tscript::Config& c) const;
  std::vector<tscript::Entry> log() const;
  int overlaps() const;
};
Script script(Solver variant);

// The host's records of one circuit. With a scripted solver, every resistor of the netlist
// becomes a component of the scripted type (its library is the scripted module).
class HostCircuit {
 public:
  HostCircuit(const std::string& netlist, Solver solver);
  // PElectro again with the table's telquard entry on another module.
  void useSolver(Solver solver);
  // ChangeCompo for the `ordinal`-th meter of the netlist: its new window, or null.
  HWND open(int ordinal);

  kv::DynOwned<double> parms;
  kv::netlist::PlacedCircuit placed;
  kv::DynOwned<kv::TabLibDll> table;
  std::string error;  // why the circuit could not be built
};

// Dispatches the suite thread's messages until `done` or a generous bail-out (which only
// keeps a broken run finite; no test measures time). True when `done` became true.
bool pumpUntil(const std::function<bool()>& done);
void pump();
// Up to `rounds` short waits for messages, dispatching them: lets pending work happen.
void pumpRounds(int rounds);

// Controls of a meter window (ui/ControlIds.h) and input as a user gives it.
HWND control(HWND meter, int id);
std::wstring textOf(HWND h);
std::wstring panel(HWND meter, int index);
void click(HWND button);
bool isDown(HWND button);
void turnTo(HWND knob, int position);
void setEndTime(HWND meter, const wchar_t* clock);  // T2, hh:mm:ss:uuuuuu
// Powers the meter off if it is on and closes it; true when it is gone.
bool closeMeter(HWND meter);

// The threads of this process now, and those of them not in `before`.
std::vector<DWORD> processThreads();
std::vector<DWORD> threadsSince(const std::vector<DWORD>& before);
// Pumps until each of the threads `ids` has ended (bounded). An engine's last steps need
// this thread, and a test ends only once its engines are gone, so that none is cut off by
// the next test or by the process's exit.
void settle(const std::vector<DWORD>& ids);
// The threads that called the scripted solver.
std::vector<DWORD> callers(const std::vector<tscript::Entry>& log);

// The points a meter window receives (0x400 wParam as a float) and the 0x401 count.
class PointTap {
 public:
  explicit PointTap(HWND meter);
  ~PointTap();
  PointTap(const PointTap&) = delete;
  PointTap& operator=(const PointTap&) = delete;
  std::vector<float> points;
  int timeBaseChecks = 0;

 private:
  static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  HWND meter_;
  WNDPROC previous_;
};

// The engine's clock text of a simulated time in the user's long time format.
std::wstring clockText(double seconds);

// Texts of the run, English.
inline const std::wstring kNotice = L"0101;Kavorel.dll;";
inline const std::wstring kJournal = L"0132;Kavorel.dll;";

// Powers the meter on and pumps until its end notice is in status panel 0 and the power
// button is up (true), or the bail-out.
bool runToEnd(HWND meter);

// The journal line the host receives for `message` at simulated time `dxt`, up to the time
// of day at its end: prefix + clock + "*" + caption + ":" + message + " ".
std::wstring journalHead(HWND meter, double dxt, const std::wstring& message);
// `line` is journalHead(...) followed by a non-empty time of day.
::testing::AssertionResult isJournalLine(const std::wstring& line, const std::wstring& head);

}  // namespace tengine
