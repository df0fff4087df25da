#include "plugin/HostLink.h"

#include <algorithm>

#include "plugin/ModuleState.h"

namespace kv {
namespace {

LRESULT send(UINT message, WPARAM w, LPARAM l) {
  HWND host = module::hostWindow();
  if (host == nullptr) return 0;
  return SendMessageW(host, message, w, l);
}

template <class Char>
void sendText(std::basic_string_view<Char> text, int kind) {
  static_assert(sizeof(Char) == sizeof(wchar_t));
  if (module::hostWindow() == nullptr) return;
  const LRESULT answer = send(hostmsg::kLendBuffer, hostmsg::kBufferBytes, 0);
  if (answer == 0) return;  // no buffer lent: nothing to write into, nothing to give back
  auto* buffer = reinterpret_cast<wchar_t*>(answer);
  const std::size_t n = std::min<std::size_t>(text.size(), hostmsg::kBufferUnits - 1);
  for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<wchar_t>(text[i]);
  buffer[n] = L'\0';
  send(hostmsg::kDeliverText, reinterpret_cast<WPARAM>(buffer), kind);
  send(hostmsg::kReturnBuffer, reinterpret_cast<WPARAM>(buffer), 0);
}

}  // namespace

void sendTextToHost(std::wstring_view text, int kind) { sendText(text, kind); }
void sendTextToHost(std::u16string_view text, int kind) { sendText(text, kind); }

void hostWindowOpened() { send(hostmsg::kWindow, hostmsg::kMeasurementWindow, 0); }
void hostWindowClosed() { send(hostmsg::kWindow, hostmsg::kMeasurementWindow, 1); }
void hostExternalTimeBase(bool on) { send(hostmsg::kExternalTimeBase, on ? 1 : 0, 0); }
void hostHelp(WPARAM kind, LPARAM index) { send(hostmsg::kHelp, kind, index); }

}  // namespace kv
