/*
 * Stores texts in arrival order and renders them for display, for a file or for a one-line reason,
 * all through line, so that they look the same everywhere.
 */
#include "bench/kvhost/Journal.h"

#include "bench/kvhost/Utf.h"

namespace kv::host {

void Journal::add(long long kind, std::u16string text) {
  entries_.push_back({kind, std::move(text)});
  // The listener gets a reference into entries_, which the next add may invalidate, so it must
  // copy what it keeps.
  if (onAdd) onAdd(entries_.back());
}

std::u16string Journal::line(const JournalEntry& e) {
  std::u16string t = e.text;
  for (char16_t& c : t)
    if (c < 0x20 || c == 0x7F) c = u' ';
  const std::string k = std::to_string(e.kind);
  return std::u16string(k.begin(), k.end()) + u'\t' + t;
}

std::string Journal::fileText() const {
  std::string out;
  for (const JournalEntry& e : entries_) out += toUtf8(line(e)) + "\n";
  return out;
}

std::string Journal::tail(std::size_t n) const {
  if (entries_.empty()) return "empty";
  std::string out;
  const std::size_t from = entries_.size() > n ? entries_.size() - n : 0;
  for (std::size_t i = from; i < entries_.size(); ++i) {
    if (!out.empty()) out += " | ";
    out += toUtf8(line(entries_[i]));
  }
  return out;
}

}  // namespace kv::host
