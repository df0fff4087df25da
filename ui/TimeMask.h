// The edit mask of the end-time field, "99:99:99:999999;1;0": twelve digit positions in
// groups 2:2:2:6, the colons kept in the text, and an empty position shown and returned
// as '0'. Pure text logic (no window), used by MaskedEdit.
#pragma once

#include <string>
#include <string_view>

namespace kv::ui::timemask {

inline constexpr int kLength = 15;  // "hh:mm:ss:uuuuuu"
inline constexpr std::wstring_view kEmpty = L"00:00:00:000000";

// True for the positions that hold a colon.
bool isLiteral(int position);

// A text brought to the mask's form. A text that carries colons is read position by
// position (a digit at a digit position is kept, anything else there becomes '0', and the
// literal positions are colons whatever the text holds); a text without colons fills the
// digit positions in order with its digits (other characters are dropped). Missing
// positions are '0'; characters beyond the fifteenth are ignored.
std::wstring apply(std::wstring_view text);

// Typing `digit` over `text` (already in mask form) with the caret at `caret`: a caret on
// a colon moves to the next digit position first. Returns the new caret (after the typed
// digit, past a following colon), or -1 when nothing was typed (not a digit, or the caret
// at the end).
int typeDigit(std::wstring& text, int caret, wchar_t digit);

// Clears the digit positions in [from, to) to '0' (delete, cut).
void clearRange(std::wstring& text, int from, int to);

}  // namespace kv::ui::timemask
