// Messages to the host's main window (the handle that PElectro received): texts through
// the host's lent buffer, and the single-message notifications. Every send is synchronous
// (SendMessageW); nothing is sent while no host window is known. Callers must not hold
// the module lock: the host may call back into the library while it handles a message.
#pragma once

#include <string_view>

#include "plugin/WinSupport.h"

namespace kv {

namespace hostmsg {
inline constexpr UINT kWindow = 0x400;            // wParam 27, lParam 0 opened / 1 closed
inline constexpr UINT kExternalTimeBase = 0x402;  // wParam 1 running, 0 stopped
inline constexpr UINT kDeliverText = 0x404;       // wParam buffer, lParam kind
inline constexpr UINT kLendBuffer = 0x405;        // wParam 10000 (bytes), answer: buffer
inline constexpr UINT kReturnBuffer = 0x406;      // wParam buffer
inline constexpr UINT kHelp = 0x40A;              // wParam window kind, lParam TabDll index
inline constexpr WPARAM kMeasurementWindow = 27;
inline constexpr WPARAM kBufferBytes = 10000;
inline constexpr int kBufferUnits = 5000;         // UTF-16 units, the terminating 0 included
inline constexpr WPARAM kTimeMeterHelp = 0;
inline constexpr WPARAM kFreqMeterHelp = 2;
}  // namespace hostmsg

// Kinds of text.
inline constexpr int kErrorText = 0;  // errors, notices and journal lines
inline constexpr int kRunNotice = 3;  // start and end notices of a run

// Lends the host's buffer (0x405), copies the text in, zero-terminated and cut to 4999
// units, delivers it (0x404 with `kind`) and gives the buffer back (0x406). A host that
// answers 0x405 with 0 lends no buffer: the text is dropped and nothing more is sent.
void sendTextToHost(std::wstring_view text, int kind);
void sendTextToHost(std::u16string_view text, int kind);

void hostWindowOpened();                      // 0x400, 27, 0
void hostWindowClosed();                      // 0x400, 27, 1
void hostExternalTimeBase(bool on);           // 0x402, 1 or 0, 0
void hostHelp(WPARAM kind, LPARAM index);     // 0x40A, window kind, TabDll index

}  // namespace kv
