// The window-side primitives of the engine's status routines (EngineStatus.h) for the
// time-domain meter window. Called on the engine's thread; each primitive that touches the
// window is carried out on the window's thread through ui::Thread::synchronize while the
// engine waits. A window that is gone answers with empty texts and false and changes
// nothing; host messages and the date and time texts need no window and are made on the
// engine's thread.
#pragma once

#include <string>
#include <string_view>

#include "plugin/WinSupport.h"
#include "timemeter/core/EngineStatus.h"

namespace kv {

class EngineReport final : public StatusWindow {
 public:
  explicit EngineReport(HWND window) : window_(window) {}

  void powerControlsOff() override;
  std::u16string caption() override;
  void setPanel0(std::u16string_view text) override;
  std::u16string panel0() override;
  void setPanel1(std::u16string_view text) override;
  bool allume() override;
  void defaultCursor() override;
  std::u16string shortDate() override;
  std::u16string longTime() override;
  void sendToHost(std::u16string_view text, int kind) override;
  void hostExternalTimeBase(bool on) override;
  std::u16string text(uint16_t n) override;
  std::u16string clockText(double seconds) override;

 private:
  HWND window_;  // not ours
};

// Clock text hh:mm:ss:uuuuuu of a simulated time with the time of day in the user's long
// time format (MmSs, Scales.h); 24 hours and more keep counting hours. Any thread.
std::u16string localClockText(double seconds);

}  // namespace kv
