/*
 * Plays the host's side of the text exchange on a real window. `proc` finds the FakeHost through
 * the window's user data and passes the host messages to `answer`, which records them and tracks
 * the buffers by address. A buffer enters `lent_` on 0x405, is read on 0x404 and leaves on 0x406.
 * The query methods filter the recorded list afterwards, so they see nothing from before the last
 * `clear()`.
 */
#include "tests/support/FakeHost.h"

#include <algorithm>
#include <new>

namespace kvsupport {
namespace {

constexpr wchar_t kHostClass[] = L"KavorelSuiteFakeHost";

}  // namespace

FakeHost::FakeHost() {
  // A window class can be registered only once per process, so the static keeps later FakeHosts
  // from registering it again.
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FakeHost::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    return RegisterClassW(&wc);
  }();
  (void)registered;
  const HINSTANCE me = GetModuleHandleW(nullptr);
  app_ = CreateWindowExW(0, kHostClass, L"application", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, me,
                         nullptr);
  main_ = CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, me, nullptr);
  // Only the main window answers; the application window is an owner and nothing more.
  if (main_) SetWindowLongPtrW(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeHost::~FakeHost() {
  if (main_) {
    // Detached first, so that a message arriving during the destruction no longer reaches this
    // object.
    SetWindowLongPtrW(main_, GWLP_USERDATA, 0);
    DestroyWindow(main_);
  }
  if (app_) DestroyWindow(app_);
}

// Buffers still lent and the guard result are left as they are; only the journal and the fault
// list start afresh.
void FakeHost::clear() {
  messages.clear();
  faults_.clear();
}

std::vector<HostMessage> FakeHost::of(UINT message) const {
  std::vector<HostMessage> out;
  for (const HostMessage& m : messages)
    if (m.message == message) out.push_back(m);
  return out;
}

std::vector<WPARAM> FakeHost::wParamsOf(UINT message) const {
  std::vector<WPARAM> out;
  for (const HostMessage& m : messages)
    if (m.message == message) out.push_back(m.w);
  return out;
}

std::vector<std::wstring> FakeHost::texts() const {
  std::vector<std::wstring> out;
  for (const HostMessage& m : messages)
    if (m.message == 0x404) out.push_back(m.text);
  return out;
}

std::vector<std::wstring> FakeHost::texts(int kind) const {
  std::vector<std::wstring> out;
  for (const HostMessage& m : messages)
    if (m.message == 0x404 && m.l == kind) out.push_back(m.text);
  return out;
}

std::vector<std::pair<std::wstring, LPARAM>> FakeHost::deliveries() const {
  std::vector<std::pair<std::wstring, LPARAM>> out;
  for (const HostMessage& m : messages)
    if (m.message == 0x404) out.emplace_back(m.text, m.l);
  return out;
}

const wchar_t* FakeHost::buffer() const {
  // While the buffer is out, `lent_` owns it; once given back, `last_` does.
  auto it = lent_.find(lastLent_);
  if (it != lent_.end()) return it->second.get();
  if (last_ && reinterpret_cast<uintptr_t>(last_.get()) == lastLent_) return last_.get();
  return nullptr;
}

bool FakeHost::guardOf(const wchar_t* b) const {
  return std::all_of(b + kBufferUnits, b + kBufferUnits + kGuardUnits, [](wchar_t c) { return c == kGuard; });
}

LRESULT CALLBACK FakeHost::proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<FakeHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || message < 0x400 || message > 0x40A) return DefWindowProcW(hwnd, message, w, l);
  return self->answer(message, w, l);
}

LRESULT FakeHost::answer(UINT message, WPARAM w, LPARAM l) {
  HostMessage m{message, w, l, {}};
  if (message == 0x404) {
    auto it = lent_.find(static_cast<uintptr_t>(w));
    if (it == lent_.end()) {
      faults_.push_back(L"0x404 names a buffer the host did not lend (or already took back)");
    } else {
      const wchar_t* b = it->second.get();
      // `find` yields the end of the text area when there is no 0, so a size of 5000 means an
      // unterminated text. The longest good text has 4999 units and its 0 in the last place.
      m.text.assign(b, std::find(b, b + kBufferUnits, L'\0'));
      if (m.text.size() == kBufferUnits) faults_.push_back(L"0x404: a text without its terminating 0");
    }
  }
  messages.push_back(m);
  // The callback comes before the switch, so setting `lendBuffer` in it still decides this very
  // 0x405, and a buffer being returned by 0x406 is still readable.
  if (onMessage) onMessage(m);
  switch (message) {
    case 0x405: {
      if (!lendBuffer) return 0;
      Buffer b(new (std::nothrow) wchar_t[kBufferUnits + kGuardUnits]);
      if (!b) return 0;
      // A filler other than 0 keeps a text sent without its terminator from looking terminated.
      std::fill(b.get(), b.get() + kBufferUnits, kFill);
      std::fill(b.get() + kBufferUnits, b.get() + kBufferUnits + kGuardUnits, kGuard);
      // Taken before the move below, which leaves `b` empty.
      const auto address = reinterpret_cast<uintptr_t>(b.get());
      lent_.emplace(address, std::move(b));
      lastLent_ = address;
      return static_cast<LRESULT>(address);
    }
    case 0x406: {
      auto it = lent_.find(static_cast<uintptr_t>(w));
      if (it == lent_.end()) {
        faults_.push_back(L"0x406 gives back a buffer the host did not lend (or already took back)");
        return 0;
      }
      if (!guardOf(it->second.get())) guardIntact_ = false;
      Buffer back = std::move(it->second);
      lent_.erase(it);
      // Only the buffer lent last is kept for `buffer()`; another one is freed when `back` goes
      // out of scope.
      if (reinterpret_cast<uintptr_t>(back.get()) == lastLent_) last_ = std::move(back);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace kvsupport
