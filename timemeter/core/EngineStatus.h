// How the time-domain engine reports: the end-of-run routine that puts the window back to
// off and announces the end, the journal line that stamps a message with the simulated time
// and the time of day, and the relay of the messages a component leaves after FuncCompo.
//
// The routines run on the engine's thread but reach the window only through StatusWindow,
// whose every primitive runs on the window's thread: the Windows side carries each call
// there synchronously (the engine waits until it returns), the native tests record them.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/EngineTexts.h"
#include "timemeter/TVarDll.h"

namespace kv {

// Capacity of the component message buffer Ano, in UTF-16 units (10000 bytes).
inline constexpr std::size_t kAnoUnits = 5000;

// Window-side primitives of the time-domain meter window. Every call runs on the window's
// thread (the Windows side makes each a synchronous call into it); none may throw.
class StatusWindow {
 public:
  virtual ~StatusWindow() = default;

  // Power button AM: caption text 168, up, colour black; pause button Pause: up, colour
  // black, disabled.
  virtual void powerControlsOff() = 0;
  // The window's caption.
  virtual std::u16string caption() = 0;
  // Status panel 0 of the status bar Erreur.
  virtual void setPanel0(std::u16string_view text) = 0;
  virtual std::u16string panel0() = 0;
  // Status panel 1, the engine messages: the reason of a run that ended on an error.
  virtual void setPanel1(std::u16string_view text) = 0;
  // The window's Allume field: the time base is external.
  virtual bool allume() = 0;
  // Screen cursor := the default cursor.
  virtual void defaultCursor() = 0;

  // Today's date in the user's short date format; the time of day in the long time format.
  virtual std::u16string shortDate() = 0;
  virtual std::u16string longTime() = 0;
  // Sends a text to the host's main window (0x405, 0x404 with `kind`, 0x406).
  virtual void sendToHost(std::u16string_view text, int kind) = 0;
  // Tells the host that the meter runs on the external time base or no longer does: 0x402
  // with wParam 1 or 0, lParam 0.
  virtual void hostExternalTimeBase(bool on) = 0;
  // Localised text n in the interface language.
  virtual std::u16string text(uint16_t n) = 0;
  // The engine's clock text hh:mm:ss:uuuuuu of a simulated time in seconds; 24 hours and
  // more keep counting hours.
  virtual std::u16string clockText(double seconds) = 0;
};

// End-of-run routine, in this order: power controls off; rec.ActivJournal := PtInter;
// panel 0 := text 222 + date + text 57 + time; journal line with the reason `s1` (empty:
// none); 0x402 off to the host when the window's Allume is set; default cursor; with the
// journal flag, "0101;Kavorel.dll;" + panel 0 to the host with kind 3. Reads rec.Dxt.
void endOfRun(StatusWindow& window, TVarDll& rec, std::u16string& s1, bool PtInter);

// Journal line: nothing for an empty `s1`; otherwise s1 := caption + ":" + s1 and, while
// rec.ActivJournal is set, "0132;Kavorel.dll;" + clockText(rec.Dxt) + "*" + s1 + " " +
// time of day goes to the host with kind 0.
void journalLine(StatusWindow& window, const TVarDll& rec, std::u16string& s1);

// Relay of component messages: the text in Ano (up to its first zero unit, at most
// `units` ≤ kAnoUnits units are read) is split at every ";" and each non-empty message
// becomes a journal line through `s1`. A rest after the last ";" is relayed as a last
// message, so nothing a component wrote is lost; the relay always ends. Nothing is sent
// while rec.ActivJournal is clear, but `s1` still ends as the journal line leaves it.
void relayComponentMessages(StatusWindow& window, const TVarDll& rec, const char16_t* Ano,
                            std::size_t units, std::u16string& s1);

}  // namespace kv
