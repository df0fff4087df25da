// Every text the host receives, with its kind, in arrival order. Portable; owned and
// written by the host window's thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kv::host {

struct JournalEntry {
  long long kind = 0;
  std::u16string text;
};

class Journal {
 public:
  void add(long long kind, std::u16string text);
  const std::vector<JournalEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  // One line per text, "kind<TAB>text", UTF-8; control characters inside a text become
  // blanks so that a text never spans lines.
  std::string fileText() const;
  static std::u16string line(const JournalEntry& e);

  // The last `n` texts joined by " | ", for one-line failure reasons.
  std::string tail(std::size_t n) const;

  std::function<void(const JournalEntry&)> onAdd;  // e.g. the host window's list box

 private:
  std::vector<JournalEntry> entries_;
};

}  // namespace kv::host
