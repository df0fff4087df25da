// The host's two windows: a hidden application window (the owner of the meter windows,
// as the host's application object is) and the main window that answers the host
// messages and shows the journal in a list box. Window thread only: every message,
// including those sent by the meters' engine threads, is handled on the thread that
// created the windows.
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/kvhost/Journal.h"

namespace kv::host {

// Host messages (WM_USER range), as the meters send them.
enum : UINT {
  kMsgWindow = 0x400,       // wParam 27: lParam 0 a meter window opens, 1 it closed
  kMsgExternalRun = 0x402,  // wParam 1 running on the host's time base, 0 stopped
  kMsgDeliverText = 0x404,  // wParam buffer, lParam kind
  kMsgLendBuffer = 0x405,   // wParam bytes wanted; answer: buffer address
  kMsgReturnBuffer = 0x406, // wParam buffer
  kMsgHelp = 0x40A,         // wParam 0 time / 2 frequency window, lParam TabDll index
};

inline constexpr std::size_t kTextBufferBytes = 10000;

struct HostEvents {
  int windowsOpened = 0;
  int windowsClosed = 0;
  int externalRunning = 0;  // last wParam of 0x402
  std::vector<std::pair<WPARAM, LPARAM>> helpRequests;
};

struct MeterButton {
  int id;
  std::wstring caption;
};

class HostWindows {
 public:
  HostWindows() = default;
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;
  ~HostWindows();

  // Creates both windows; `show` puts the main window on the display.
  bool create(bool show, std::string& error);

  HWND application() const { return app_; }
  HWND main() const { return main_; }
  Journal& journal() { return journal_; }
  const HostEvents& events() const { return events_; }
  std::size_t buffersLent() const { return buffers_.size(); }

  // `open`: one button per meter and a check box "time-domain meter"; `onMeter` runs
  // with the button's id and the check box state when a button is clicked.
  void addMeterButtons(const std::vector<MeterButton>& buttons, std::function<void(int, bool)> onMeter);

  // Processes pending messages, waiting at most `ms` milliseconds for the first.
  static void pump(DWORD ms);

 private:
  static LRESULT CALLBACK mainProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle(UINT msg, WPARAM w, LPARAM l);
  void note(const std::wstring& line);
  void layout();

  HWND app_ = nullptr;
  HWND main_ = nullptr;
  HWND list_ = nullptr;   // child of main_: destroyed with it
  HWND timeBox_ = nullptr;
  std::vector<HWND> buttons_;
  std::function<void(int, bool)> onMeter_;
  Journal journal_;
  HostEvents events_;
  std::map<uintptr_t, std::unique_ptr<char16_t[]>> buffers_;  // lent with 0x405, by address
  std::map<uintptr_t, std::size_t> bufferUnits_;
};

}  // namespace kv::host
