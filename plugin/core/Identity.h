// What the library tells the host about itself: the five identity texts and the two lines
// of the printed description. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::identity {

inline constexpr std::string_view kTitle = "Mesure Courant";
inline constexpr std::string_view kAuthor = "Ovk";
inline constexpr std::string_view kVersion = "V16.1";
inline constexpr std::string_view kWebAddress = "www.kavorel.works";
inline constexpr std::string_view kModuleName = "Kavorel";
static_assert(kWebAddress.size() == 17);

// Number of printed lines; a request for a later line ends the printout.
inline constexpr int kPrintLines = 2;

// A short string: one length byte, then at most `capacity` characters. Nothing is written
// through a null buffer.
void copyShortString(uint8_t* buffer, uint8_t capacity, std::string_view text);

// Printed line 0 ("Components Kavorel: " + name + ":") or 1 (the identity texts); any
// other line is empty.
std::u16string printLine(int line, std::u16string_view name);

}  // namespace kv::identity
