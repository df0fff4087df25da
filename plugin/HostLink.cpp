#include "plugin/HostLink.h"

#include "plugin/ModuleState.h"
#include "plugin/core/TextFields.h"
#include "ui/Thread.h"

namespace kv {
namespace {

LRESULT send(UINT message, WPARAM w, LPARAM l) {
  HWND host = module::hostWindow();
  if (host == nullptr) return 0;
  const ui::SendScope sending(host);  // an engine's send: its window may not wait for it
  return SendMessageW(host, message, w, l);
}

// The host window is taken once for the whole exchange: a PElectro on another thread (or
// from the host's own handler of 0x405) must not send the text or the buffer's return to a
// window that did not lend the buffer.
template <class Char>
void sendText(std::basic_string_view<Char> text, int kind) {
  static_assert(sizeof(Char) == sizeof(wchar_t));
  const HWND host = module::hostWindow();
  if (host == nullptr) return;
  const ui::SendScope sending(host);  // an engine's texts: its window may not wait for it
  const LRESULT answer = SendMessageW(host, hostmsg::kLendBuffer, hostmsg::kBufferBytes, 0);
  if (answer == 0) return;  // no buffer lent: nothing to write into, nothing to give back
  auto* buffer = reinterpret_cast<char16_t*>(answer);
  copyZeroTerminated(buffer, hostmsg::kBufferUnits,
                     std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  SendMessageW(host, hostmsg::kDeliverText, reinterpret_cast<WPARAM>(buffer), kind);
  SendMessageW(host, hostmsg::kReturnBuffer, reinterpret_cast<WPARAM>(buffer), 0);
}

}  // namespace

void sendTextToHost(std::wstring_view text, int kind) { sendText(text, kind); }
void sendTextToHost(std::u16string_view text, int kind) { sendText(text, kind); }

void hostWindowOpened() { send(hostmsg::kWindow, hostmsg::kMeasurementWindow, 0); }
void hostWindowClosed() { send(hostmsg::kWindow, hostmsg::kMeasurementWindow, 1); }
void hostExternalTimeBase(bool on) { send(hostmsg::kExternalTimeBase, on ? 1 : 0, 0); }
void hostHelp(WPARAM kind, LPARAM index) { send(hostmsg::kHelp, kind, index); }

}  // namespace kv
