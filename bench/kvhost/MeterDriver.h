// Drives a meter window through real window messages, as a user would, by the control
// identifiers and inputs of ui/ControlIds.h. Window thread only (the thread that called
// ChangeCompo, which owns the meter windows). Each function returns false with `error`
// set when a control is missing or does not end in the state asked for.
#pragma once

#include "plugin/WinSupport.h"

#include <string>
#include <unordered_map>

namespace kv::host {

// The newest top-level window of class `cls` owned by `app`, or nullptr.
HWND findOwnedWindow(HWND app, const wchar_t* cls);

class MeterDriver {
 public:
  explicit MeterDriver(HWND meter) : meter_(meter) {}

  HWND window() const { return meter_; }
  // Control `id` anywhere below the window (controls sit in group boxes and panels).
  // The meter's controls are found once and kept: they live as long as the window, and a
  // walk of them costs a round trip to the window server per control under wine.
  HWND control(int id) const;

  bool setKnob(int id, const char* name, int position, int lowest, std::string& error);
  bool click(int id, const char* name, std::string& error);       // toggle or push button
  bool isDown(int id) const;                                       // toggle button state
  bool setCheck(int id, const char* name, bool checked, std::string& error);
  bool typeClock(int id, const char* name, const std::string& text, std::string& error);
  std::wstring text(int id) const;

 private:
  bool need(int id, const char* name, HWND& h, std::string& error) const;
  HWND meter_;  // not ours: the meter window releases itself when closed
  mutable std::unordered_map<int, HWND> controls_;  // id → control, from one walk
};

}  // namespace kv::host
