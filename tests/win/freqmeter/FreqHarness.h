// What the frequency-response window suite shares: Kavorel.dll loaded beside the suite as
// a host loads it, a fake host main window that lends a text buffer and journals what it
// receives, the host arrays of one meter component, and the window opened through
// PElectro and ChangeCompo, found and driven through its controls' real window messages.
#pragma once

#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "tests/support/Beside.h"
#include "tests/support/FakeHost.h"
#include "tests/support/Pump.h"

namespace kvtest {

using kvsupport::kavorel;
// The stand-in formatting library (format/FormatDll.cpp), writing "[value]".
HMODULE formatLibrary();
using kvsupport::besideMe;

// Text n of Kavorel.dll's string table in `language`.
std::wstring dllText(uint16_t language, uint16_t n);

using kvsupport::FakeHost;
using kvsupport::HostMessage;

// Which module the library table names telquard.dll.
enum class Formatter { Stand_in, Missing };

// One host with one meter component (index 1, "Ins" rank 1) and a frequency window open.
class FreqWindow {
 public:
  FreqWindow(uint16_t language, Formatter formatter, double windowKind = 0.0);
  ~FreqWindow();  // closes the window if it is still open
  FreqWindow(const FreqWindow&) = delete;
  FreqWindow& operator=(const FreqWindow&) = delete;

  HWND form() const { return form_; }
  HWND control(int id) const;
  std::wstring textOf(int id) const;
  std::wstring panel(int index) const;

  void click(int id);            // a transparent button
  void clickCheckBox(int id);    // BM_CLICK
  void setKnob(int id, int position);
  int knob(int id) const;
  bool down(int id) const;
  bool lit(int id) const;
  bool blinking(int id) const;
  void mouseOverImage(int x, int y);

  // Sends 0x400 for each (re, im) from a second thread, synchronously, while this thread
  // serves the messages, as the engine does.
  void plot(const std::vector<std::pair<float, float>>& points);
  // Pixel of the screen picture as 0x00RRGGBB.
  uint32_t pixel(int x, int y) const;

  void close();  // WM_CLOSE
  bool open() const { return IsWindow(form_) != FALSE; }

  FakeHost host;
  kv::DynOwned<kv::TabLibDll> table;
  kv::DynOwned<kv::AComposant> components;
  kv::DynOwned<double> parms;

 private:
  HWND form_ = nullptr;
};

using kvsupport::pump;
// Writes the window's pixels on the screen to a PNG file beside the suite.
bool screenshot(HWND window, const wchar_t* fileName);

}  // namespace kvtest
