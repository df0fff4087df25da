// Notices that a bench library sends to the host itself, as a component library of the
// host does: the host announces its main window to every library with PElectro, and a
// notice travels through the host's text exchange (0x405 lends a buffer, 0x404 delivers
// the text with kind 0, 0x406 gives the buffer back). The solver uses it for the reasons
// that end a run, which must reach the user whether or not the engine calls FuncCompo
// afterwards; the component libraries for the values they refuse. Windows only.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::bench {

// The host's main window as PElectro received it; 0 forgets it. Any thread.
void setHostWindow(uint64_t mainWindow);

// The kinds a library's text is delivered with: 0, an error text (what the host takes as
// the run's failure); 1, a notice that ends nothing (what the solver assumed to carry on).
constexpr long kErrorKind = 0, kNoticeKind = 1;

// Sends "0101;<library>;<text>" to the host with `kind`. False when no host window is
// known, the host lends no buffer or does not answer within 10 s (a host that blocks
// its own window thread must not hang the engine thread for ever). Any thread.
bool sendNotice(std::u16string_view library, std::u16string_view text, long kind = kErrorKind);

}  // namespace kv::bench
