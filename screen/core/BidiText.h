// Texts of the screen tools in the right-to-left interface languages (Arabic and Hebrew),
// and menu texts with their access keys. Portable.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

inline bool rightToLeftLanguage(uint16_t language) { return language == 1 || language == 13; }

// Explicit directional embeddings (Unicode bidi): right-to-left, left-to-right, and the
// end of one. Embeddings rather than the newer isolates (U+2066…U+2069): the text
// renderers of older systems (wine's among them) draw the isolates as missing glyphs and
// leave the line unordered, while they all know the embeddings, which order a line of this
// form the same way.
inline constexpr char16_t kRle = u'\u202B', kLre = u'\u202A', kPdf = u'\u202C';

// Each CR LF line as a right-to-left embedding, so that it reads right to left even in a
// control whose paragraphs are left-to-right; in a "caption: value" line the value (a
// number with its unit, which is written left to right) is a left-to-right embedding of
// its own, so that its sign stays before its digits and its unit after them. A line of
// values alone, without a word of a right-to-left script (a row of the spectrum's peak
// list), is a left-to-right embedding whole.
std::u16string rightToLeftLines(const std::u16string& text);

// A menu text without its access key, for a caption or a title: "(&C)" after the text (as
// Chinese and Japanese write it) removed, "&" before a letter dropped, "&&" kept as "&";
// a trailing "…" (the menu's sign of a dialog to come) removed too.
std::u16string withoutAccessKey(const std::u16string& menuText);

}  // namespace kv
