/*
 * Converts text between UTF-8, UTF-16 and Latin-1 one code point at a time. Malformed input never
 * stops a conversion: U+FFFD takes its place and reading goes on.
 */
#include "bench/kvhost/Utf.h"

#include <cstdint>

#include "bench/netlist/TextDecoding.h"

namespace kv::host {

std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    netlist::appendUtf8(out, c);
  }
  return out;
}

std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else {
      // The lead byte tells how many continuation bytes follow; -1 marks a stray continuation byte
      // or an impossible lead.
      const int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
      if (extra > 0 && i + static_cast<std::size_t>(extra) < s.size()) {
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 extra bytes.
        uint32_t v = b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
          const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
          if ((c & 0xC0) != 0x80) ok = false;
          else v = (v << 6) | (c & 0x3F);
        }
        if (ok) {
          static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
          // Overlong forms, surrogates and values above 0x10FFFF stay U+FFFD. C0 80 decodes to 0,
          // below the minimum 0x80, and is replaced once for both bytes. A broken sequence instead
          // keeps len at 1, so the byte after the lead is examined afresh.
          if (v >= kMin[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000)) cp = v;
          len = static_cast<std::size_t>(extra) + 1;
        }
      }
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string latin1ToUtf8(std::string_view s) {
  std::string out;
  for (char c : s) netlist::appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace kv::host
