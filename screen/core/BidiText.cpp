#include "screen/core/BidiText.h"

#include <algorithm>

namespace kv {

std::u16string rightToLeftLines(const std::u16string& text) {
  std::u16string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u"\r\n", at);
    const bool broken = end != std::u16string::npos;
    if (!broken) end = text.size();
    const std::u16string line = text.substr(at, end - at);
    const size_t colon = line.find(u": ");
    const bool words = std::any_of(line.begin(), line.end(), [](char16_t c) { return c >= 0x0590 && c <= 0x08FF; });
    out += colon == std::u16string::npos && !words ? kLre : kRle;
    if (colon == std::u16string::npos) {
      out += line;
    } else {
      out += line.substr(0, colon + 2);
      out += kLre;
      out += line.substr(colon + 2);
      out += kPdf;
    }
    out += kPdf;
    if (broken) out += u"\r\n";
    at = broken ? end + 2 : end;
  }
  return out;
}

std::u16string withoutAccessKey(const std::u16string& menuText) {
  std::u16string s = menuText;
  if (const size_t open = s.find(u"(&"); open != std::u16string::npos && open + 3 < s.size() + 1 &&
                                          s.find(u')', open) == open + 3)
    s.erase(open, 4);
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += s[i];
  }
  while (!out.empty() && (out.back() == u'\u2026' || out.back() == u' ')) out.pop_back();
  return out;
}

}  // namespace kv
