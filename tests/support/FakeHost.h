// The fake host of the wine suites: the host's application window and main window, real
// (hidden) top-level windows of the suite's thread. The main window answers the host
// messages as a host does and records every one of them (0x400 … 0x40A):
//   0x405 lends a buffer of its own for each text, as the bench host does, so that texts of
//         several senders in flight at once (meters ending together) do not share one;
//   0x404 takes the text out of the buffer it names, with its kind;
//   0x406 takes the buffer back.
// A delivery or return of a buffer that was not lent, or a text written past its buffer,
// is an exchange fault that the suites can assert on. Everything runs on the suite's
// thread: senders on other threads wait in their SendMessageW until it serves them.
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvsupport {

// A host message as the fake host saw it; `text` is the delivered text of a 0x404.
struct HostMessage {
  UINT message;
  WPARAM w;
  LPARAM l;
  std::wstring text;
};

class FakeHost {
 public:
  static constexpr int kBufferUnits = 5000;  // 10000 bytes, as asked for
  static constexpr int kGuardUnits = 16;
  static constexpr wchar_t kGuard = 0xCDCD;
  static constexpr wchar_t kFill = L'x';  // a lent buffer's content before the text

  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  HWND app() const { return app_; }    // the application window (owner of the meters)
  HWND main() const { return main_; }  // the main window, which the messages go to
  HWND hwnd() const { return main_; }

  std::vector<HostMessage> messages;
  // Forgets the messages and the exchange faults seen so far.
  void clear();
  // Messages of one number, and their wParams, in order.
  std::vector<HostMessage> of(UINT message) const;
  std::vector<WPARAM> wParamsOf(UINT message) const;
  // Texts delivered with 0x404, in order: all of them, or those of one kind.
  std::vector<std::wstring> texts() const;
  std::vector<std::wstring> texts(int kind) const;
  // Texts delivered with 0x404 and their kinds, in order.
  std::vector<std::pair<std::wstring, LPARAM>> deliveries() const;

  // False: 0x405 is answered with 0 (no buffer).
  bool lendBuffer = true;
  // Runs for every host message, after it was recorded and before it is answered.
  std::function<void(const HostMessage&)> onMessage;

  // The buffer lent last (kept after it came back, until a later one is lent and back).
  const wchar_t* buffer() const;
  // Every buffer given back so far kept its guard units after its text.
  bool guardIntact() const { return guardIntact_; }
  // Buffers lent and not given back yet.
  int outstanding() const { return static_cast<int>(lent_.size()); }
  // Exchange faults, one text each, since the last clear().
  const std::vector<std::wstring>& faults() const { return faults_; }

 private:
  using Buffer = std::unique_ptr<wchar_t[]>;
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  LRESULT answer(UINT message, WPARAM w, LPARAM l);
  bool guardOf(const wchar_t* b) const;

  HWND app_ = nullptr;
  HWND main_ = nullptr;
  std::map<uintptr_t, Buffer> lent_;
  Buffer last_;  // the last buffer given back
  uintptr_t lastLent_ = 0;
  bool guardIntact_ = true;
  std::vector<std::wstring> faults_;
};

}  // namespace kvsupport
