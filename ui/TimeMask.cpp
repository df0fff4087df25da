// The "99:99:99:999999;1;0" mask: colons at 2, 5 and 8, digits elsewhere, '0' for blanks.
#include "ui/TimeMask.h"

namespace kv::ui::timemask {
namespace {
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
}  // namespace

bool isLiteral(int position) { return position == 2 || position == 5 || position == 8; }

// Starts from kEmpty, so the colons and the zeros for missing digits are already in place. With
// colons nothing is shifted: "1:23:45" gives "10:30:50:000000", because the colons at 1 and 4 fall
// on digit positions.
std::wstring apply(std::wstring_view text) {
  std::wstring out(kEmpty);
  if (text.find(L':') != std::wstring_view::npos) {
    // Aligned text: position by position.
    for (int i = 0; i < kLength && i < static_cast<int>(text.size()); ++i)
      if (!isLiteral(i) && isDigit(text[static_cast<size_t>(i)])) out[static_cast<size_t>(i)] = text[static_cast<size_t>(i)];
    return out;
  }
  // Without colons the digits fill up from the left: "1234567" gives "12:34:56:700000".
  int pos = 0;
  for (wchar_t c : text) {
    if (!isDigit(c)) continue;
    while (pos < kLength && isLiteral(pos)) ++pos;
    if (pos >= kLength) break;
    out[static_cast<size_t>(pos++)] = c;
  }
  return out;
}

// Overwrites and never inserts, so the length stays fixed. A caret at 1 writes there and returns
// 3; a caret at 2 writes at 3 and returns 4.
int typeDigit(std::wstring& text, int caret, wchar_t digit) {
  if (!isDigit(digit) || caret < 0) return -1;
  while (caret < kLength && isLiteral(caret)) ++caret;
  if (caret >= kLength || caret >= static_cast<int>(text.size())) return -1;
  text[static_cast<size_t>(caret++)] = digit;
  while (caret < kLength && isLiteral(caret)) ++caret;
  return caret;
}

// The range is clamped to the text, and an empty or reversed one changes nothing.
void clearRange(std::wstring& text, int from, int to) {
  if (from < 0) from = 0;
  if (to > static_cast<int>(text.size())) to = static_cast<int>(text.size());
  for (int i = from; i < to; ++i)
    if (!isLiteral(i)) text[static_cast<size_t>(i)] = L'0';
}

}  // namespace kv::ui::timemask
