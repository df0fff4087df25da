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
#include "tests/support/Beside.h"
#include "tests/support/FakeHost.h"
#include "tests/support/Pump.h"
#include "tests/support/Threads.h"
#include "tests/win/tengine/script/Script.h"

namespace tengine {

// A library beside the suite, loaded once.
inline HMODULE besideMe(const wchar_t* file) { return kvsupport::library(file); }
using kvsupport::kavorel;

// The host's two windows (tests/support), one for the suite.
using kvsupport::FakeHost;
using kvsupport::HostMessage;
FakeHost& host();

// Which module TabDll names "telquard.dll".
enum class Solver { Bench, Scripted, NoMathLock, NoNewton, NoFuncCompo, NoCalCirLin, NoCycMat };

// The scripted variant's control functions.
struct Script {
  HMODULE module = nullptr;
  void configure(const tscript::Config& c) const;
  std::vector<tscript::Entry> log() const;
  int overlaps() const;
  int calls(tscript::Fn fn) const;  // since the last configure()
};
Script script(Solver variant);

// The host's records of one circuit. With a scripted solver, every resistor of the netlist
// becomes a component of the scripted type (its library is the scripted module).
// The meter windows it opened point into its records: they are closed (powered off
// first) before the records go, and the library's threads are let end.
class HostCircuit {
 public:
  HostCircuit(const std::string& netlist, Solver solver);
  ~HostCircuit();
  HostCircuit(const HostCircuit&) = delete;
  HostCircuit& operator=(const HostCircuit&) = delete;
  // PElectro again with the table's telquard entry on another module.
  void useSolver(Solver solver);
  // ChangeCompo for the `ordinal`-th meter of the netlist: its new window (the time or
  // the frequency meter, as element 22 of parms selects), or null.
  HWND open(int ordinal);

  kv::DynOwned<double> parms;
  kv::netlist::PlacedCircuit placed;
  kv::DynOwned<kv::TabLibDll> table;
  std::string error;  // why the circuit could not be built

 private:
  std::vector<HWND> opened_;
  std::vector<DWORD> threadsBefore_;
};

// Serving the suite thread's messages (tests/support/Pump.h).
using kvsupport::pump;
using kvsupport::pumpRounds;
using kvsupport::pumpUntil;

// Controls of a meter window (ui/ControlIds.h) and input as a user gives it.
HWND control(HWND meter, int id);
std::wstring textOf(HWND h);
std::wstring panel(HWND meter, int index);
std::wstring freqPanel(HWND meter, int index);  // the frequency meter's status bar
void click(HWND button);
bool isDown(HWND button);
void turnTo(HWND knob, int position);
void setEndTime(HWND meter, const wchar_t* clock);  // T2, hh:mm:ss:uuuuuu
// Powers the meter off if it is on and closes it; true when it is gone.
bool closeMeter(HWND meter);

// The thread census (tests/support/Threads.h). A test ends only once its engines are
// gone (settle), so that none is cut off by the next test or by the process's exit.
using kvsupport::processThreads;
using kvsupport::settle;
using kvsupport::threadsSince;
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
  std::vector<float> imaginary;  // the low 32 bits of lParam as a float (frequency meter)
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
