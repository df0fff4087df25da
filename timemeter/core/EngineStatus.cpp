// The time-domain engine's status routines over the window's primitives.
#include "timemeter/core/EngineStatus.h"

#include <algorithm>

namespace kv {

// The string s1 is input and output: it is rewritten even when the journal flag is clear. A second
// call on the same string would therefore put the caption in front twice, so callers must load a
// fresh message first.
void journalLine(StatusWindow& window, const TVarDll& rec, std::u16string& s1) {
  if (s1.empty()) return;
  std::u16string line = window.caption();
  line += u':';
  line += s1;
  s1.swap(line);
  if (!rec.ActivJournal) return;
  std::u16string out(kJournalPrefix);
  out += window.clockText(rec.Dxt);
  out += u'*';
  out += s1;
  out += u' ';
  out += window.longTime();
  window.sendToHost(out, kKindJournal);
}

void relayComponentMessages(StatusWindow& window, const TVarDll& rec, const char16_t* Ano,
                            std::size_t units, std::u16string& s1) {
  if (Ano == nullptr) return;
  const std::size_t limit = std::min(units, kAnoUnits);
  std::size_t length = 0;
  while (length < limit && Ano[length] != 0) ++length;
  // s2: what is still to be relayed; every round removes at least one unit, so the relay
  // ends after at most `length` rounds.
  std::u16string_view s2(Ano, length);
  while (!s2.empty()) {
    // Without a further ";" i2 is npos, and substr then takes the whole rest as the last message.
    // "a;;b" gives "a", an empty piece that is skipped, and "b".
    const std::size_t i2 = s2.find(u';');
    const std::u16string_view message = s2.substr(0, i2);
    s2.remove_prefix(i2 == std::u16string_view::npos ? s2.size() : i2 + 1);
    if (message.empty()) continue;
    // Reloaded each round, because journalLine left the previous message in s1 with its caption.
    s1.assign(message);
    journalLine(window, rec, s1);
  }
}

void endOfRun(StatusWindow& window, TVarDll& rec, std::u16string& s1, bool PtInter) {
  window.powerControlsOff();
  // Must precede the journalLine call below, which reads this flag to decide whether the reason
  // goes to the host.
  rec.ActivJournal = PtInter;
  std::u16string notice = window.text(txt::End);
  notice += window.shortDate();
  notice += window.text(txt::Time);
  notice += window.longTime();
  window.setPanel0(notice);
  journalLine(window, rec, s1);
  if (window.allume()) window.hostExternalTimeBase(false);
  window.defaultCursor();
  if (rec.ActivJournal) {
    std::u16string out(kNoticePrefix);
    out += window.panel0();
    window.sendToHost(out, kKindEndNotice);
  }
}

}  // namespace kv
