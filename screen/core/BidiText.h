// Texts of the screen tools in the right-to-left interface languages (Arabic and Hebrew),
// and menu texts with their access keys. Portable.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

inline bool rightToLeftLanguage(uint16_t language) { return language == 1 || language == 13; }

// Explicit directional marks (Unicode bidi): embedding and isolates.
inline constexpr char16_t kRle = u'\u202B', kPdf = u'\u202C', kLri = u'\u2066', kPdi = u'\u2069';

// Each CR LF line as a right-to-left embedding, so that it reads right to left even in a
// control whose paragraphs are left-to-right; in a "caption: value" line the value (a
// number with its unit, which is written left to right) is isolated as left-to-right, so
// that its sign stays before its digits and its unit after them.
std::u16string rightToLeftLines(const std::u16string& text);

// A menu text without its access key, for a caption or a title: "(&C)" after the text (as
// Chinese and Japanese write it) removed, "&" before a letter dropped, "&&" kept as "&";
// a trailing "…" (the menu's sign of a dialog to come) removed too.
std::u16string withoutAccessKey(const std::u16string& menuText);

}  // namespace kv
