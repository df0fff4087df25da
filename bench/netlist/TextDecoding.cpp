#include "bench/netlist/TextDecoding.h"

#include <cstdint>

namespace kv::netlist {

namespace {

// `out` is cleared before `b` is read, so `b` must not view it; a broken pair leaves the text
// converted so far in `out`.
bool fromUtf16(std::string_view b, bool bigEndian, std::string& out, std::string& error) {
  const char* order = bigEndian ? "UTF-16 (big-endian)" : "UTF-16";
  if (b.size() % 2 != 0) {
    error = std::string("the file looks like ") + order + " text but has an odd number of bytes";
    return false;
  }
  auto unit = [&](std::size_t i) {
    const auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
    return static_cast<uint32_t>(hi << 8 | lo);
  };
  out.clear();
  out.reserve(b.size() / 2);
  for (std::size_t i = 0; i < b.size(); i += 2) {
    uint32_t c = unit(i);
    // The even size checked above keeps unit(i + 2) in bounds. D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = U+1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 2 < b.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      error = std::string("the file is ") + order + " text with a broken surrogate pair at byte " + std::to_string(i);
      return false;
    }
    appendUtf8(out, c);
  }
  return true;
}

}  // namespace

bool decodeNetlistBytes(std::string_view b, std::string& utf8, std::string& error) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) return fromUtf16(b.substr(2), false, utf8, error);
  if (b.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) return fromUtf16(b.substr(2), true, utf8, error);
  // Without a mark, a netlist's first character is ASCII: one of its two bytes is zero.
  if (b.size() >= 2 && byte(0) != 0 && byte(1) == 0) return fromUtf16(b, false, utf8, error);
  if (b.size() >= 2 && byte(0) == 0 && byte(1) != 0) return fromUtf16(b, true, utf8, error);
  if (b.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) b.remove_prefix(3);
  utf8.assign(b);
  return true;
}

// U+00B5 takes two bytes: 0xC0 | 2 = C2, then 0x80 | 0x35 = B5.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace kv::netlist
