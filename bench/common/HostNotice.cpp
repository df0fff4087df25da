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

bool send(HWND host, UINT message, WPARAM w, LPARAM l, DWORD_PTR& answer) {
  return SendMessageTimeoutW(host, message, w, l, SMTO_NORMAL, kAnswerMs, &answer) != 0;
}

}  // namespace

void setHostWindow(uint64_t mainWindow) { hostWindow.store(mainWindow); }

bool sendNotice(std::u16string_view library, std::u16string_view text, long kind) {
  HWND host = reinterpret_cast<HWND>(static_cast<uintptr_t>(hostWindow.load()));
  if (host == nullptr || !IsWindow(host)) return false;
  DWORD_PTR buffer = 0;
  if (!send(host, kLendBuffer, kBufferBytes, 0, buffer) || buffer == 0) return false;
  const std::u16string whole = u"0101;" + std::u16string(library) + u";" + std::u16string(text);
  auto* out = reinterpret_cast<char16_t*>(buffer);
  const std::size_t n = std::min<std::size_t>(whole.size(), kBufferBytes / 2 - 1);
  std::copy_n(whole.data(), n, out);
  out[n] = u'\0';
  DWORD_PTR ignored = 0;
  const bool delivered = send(host, kDeliverText, static_cast<WPARAM>(buffer), static_cast<LPARAM>(kind), ignored);
  send(host, kReturnBuffer, static_cast<WPARAM>(buffer), 0, ignored);
  return delivered;
}

}  // namespace kv::bench
