/*
 * Serves the identity texts in two shapes: length-prefixed bytes in a caller's buffer, and UTF-16
 * lines for the printout.
 */
#include "plugin/core/Identity.h"

#include <algorithm>
#include <cstring>

#include "plugin/core/TextFields.h"

namespace kv::identity {

void copyShortString(uint8_t* buffer, uint8_t capacity, std::string_view text) {
  if (buffer == nullptr) return;
  // The capacity leaves out the length byte, so the buffer needs capacity + 1 bytes; longer text
  // is cut.
  const std::size_t n = std::min<std::size_t>(capacity, text.size());
  buffer[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(buffer + 1, text.data(), n);
}

std::u16string printLine(int line, std::u16string_view name) {
  switch (line) {
    case 0:
      return u"Components Kavorel: " + std::u16string(name) + u":";
    case 1: {
      std::string s;
      for (std::string_view part : {kModuleName, kAuthor, kVersion, kWebAddress, kTitle}) {
        // A space goes in only once something precedes it, so the line has no leading blank.
        if (!s.empty()) s += ' ';
        s += part;
      }
      return toU16(s);
    }
    default:
      return {};
  }
}

}  // namespace kv::identity
