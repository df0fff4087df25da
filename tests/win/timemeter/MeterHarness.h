// What the time-domain meter suites share: Kavorel.dll loaded beside the suite the way a
// host loads it, a fake host (application window and main window answering the host
// messages), the host's arrays for one meter component, and helpers that find the meter
// window and its controls and drive them through real window messages.
#pragma once

#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "tests/support/Beside.h"
#include "tests/support/FakeHost.h"
#include "tests/support/Pump.h"

namespace tmtest {

using kvsupport::kavorel;  // loaded once for the suite
// The formatting library exporting FloatToStrElc: the bench's telquard.dll beside the
// suite when it is there, else the suite's own tmformat.dll.
HMODULE formatLibrary();
// FloatToStrElc of formatLibrary(), as the window calls it; the expected read-out texts.
std::wstring formatted(double v);

// Text n of Kavorel.dll's string table in `language` (identifier language × 1000 + n).
std::wstring dllText(uint16_t language, uint16_t n);

// The host's two windows (tests/support), one for the suite.
using kvsupport::FakeHost;
using kvsupport::HostMessage;
FakeHost& host();

// Which library the table names "telquard.dll".
enum class Formatter { Present, Missing };
// Whether the table holds Kavorel.dll's entry from index 1 on.
enum class OwnEntry { Present, Missing };

// The host's arrays for one meter component (index 0) of type name "Ins", rank 3. A meter
// window's record points into them, so they close every meter opened on them before they
// go, and wait for its worker threads (which read them too) to end.
struct HostArrays {
  explicit HostArrays(Formatter f = Formatter::Present, OwnEntry e = OwnEntry::Present);
  ~HostArrays();
  HostArrays(const HostArrays&) = delete;
  HostArrays& operator=(const HostArrays&) = delete;
  kv::DynOwned<kv::AComposant> components;
  kv::DynOwned<kv::TabLibDll> table;
  kv::DynOwned<double> parms;
  kv::AComposant& meter() { return components[0]; }
  void setSlot(int slot, const wchar_t* text);
  std::wstring slot(int slot);
  int kavorelEntry = -1;  // index of Kavorel.dll's entry
  std::vector<HWND> opened;            // meters openMeter opened on these arrays
  std::vector<DWORD> threadsBefore;    // the process's threads before the first of them
};

// PElectro, MakeCompo and ChangeCompo as the host calls them; returns the new meter
// window (owned by the host's application window), or null. A second call on the same
// arrays opens a second window of the same meter, as a host may.
HWND openMeter(HostArrays& arrays, uint16_t language);
// The time-domain meter windows of the process.
std::vector<HWND> meterWindows();

// Closes the window as the user does; true when it is gone afterwards.
bool closeMeter(HWND meter);
// Whatever state it is in: power off, recording and playback stopped, closed (destroyed
// when a close is still refused). True when it is gone.
bool closeFully(HWND meter);
// Closes whatever meter windows are left (end of a test).
void closeAllMeters();

// Serving the suite thread's messages (tests/support/Pump.h).
using kvsupport::pump;
using kvsupport::pumpRounds;
using kvsupport::pumpUntil;

// Controls of the meter window by identifier (ui/ControlIds.h), at any depth.
HWND control(HWND meter, int id);
std::wstring textOf(HWND h);
RECT boundsInParent(HWND h);  // left, top, right, bottom relative to the parent's client

// Input as the control kinds take it.
void click(HWND button);               // transparent button: down and up inside
bool isDown(HWND button);              // kButtonGetDown
void turnTo(HWND knob, int position);  // arrow and page keys from where it is
int knobPosition(HWND knob);
bool isLit(HWND led);
void toggle(HWND checkBox);            // BM_CLICK

// 0x401 and 0x400 as the engine sends them.
void sendTimeBaseFollowUp(HWND meter);
void sendPoint(HWND meter, float current);

}  // namespace tmtest
