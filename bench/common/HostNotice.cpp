#include "bench/common/HostNotice.h"

#include "plugin/WinSupport.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace kv::bench {

namespace {

std::atomic<uint64_t> hostWindow{0};

constexpr UINT kLendBuffer = 0x405, kDeliverText = 0x404, kReturnBuffer = 0x406;
constexpr WPARAM kBufferBytes = 10000;
constexpr UINT kAnswerMs = 10000;

// The window functions are looked up in the user32 that the host has loaded, not
// imported: with the solver and the component libraries importing user32, about one run
// in four of the engine suite (engine threads running through them, then the process
// ending) hung for ever in its exit under wine; without the import, none did. A host
// without user32 has no window to send to.
using SendTimeoutFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);
using IsWindowFn = BOOL(WINAPI*)(HWND);

template <class Fn>
Fn user32(const char* name) {
  HMODULE m = GetModuleHandleW(L"user32.dll");
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

bool send(HWND host, UINT message, WPARAM w, LPARAM l, DWORD_PTR& answer) {
  static const auto sendTimeout = user32<SendTimeoutFn>("SendMessageTimeoutW");
  return sendTimeout && sendTimeout(host, message, w, l, SMTO_NORMAL, kAnswerMs, &answer) != 0;
}

bool isWindow(HWND h) {
  static const auto fn = user32<IsWindowFn>("IsWindow");
  return fn && fn(h);
}

}  // namespace

void setHostWindow(uint64_t mainWindow) { hostWindow.store(mainWindow); }

bool sendNotice(std::u16string_view library, std::u16string_view text) {
  HWND host = reinterpret_cast<HWND>(static_cast<uintptr_t>(hostWindow.load()));
  if (host == nullptr || !isWindow(host)) return false;
  DWORD_PTR buffer = 0;
  if (!send(host, kLendBuffer, kBufferBytes, 0, buffer) || buffer == 0) return false;
  const std::u16string whole = u"0101;" + std::u16string(library) + u";" + std::u16string(text);
  auto* out = reinterpret_cast<char16_t*>(buffer);
  const std::size_t n = std::min<std::size_t>(whole.size(), kBufferBytes / 2 - 1);
  std::copy_n(whole.data(), n, out);
  out[n] = u'\0';
  DWORD_PTR ignored = 0;
  const bool delivered = send(host, kDeliverText, static_cast<WPARAM>(buffer), 0, ignored);
  send(host, kReturnBuffer, static_cast<WPARAM>(buffer), 0, ignored);
  return delivered;
}

}  // namespace kv::bench
