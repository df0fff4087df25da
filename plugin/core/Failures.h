// Texts with which a failed export tells the host what it refused: the export's name and
// the offending value after the library's notice prefix. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::u16string_view kNoticePrefix = u"0101;Kavorel.dll;";

// "0101;Kavorel.dll;" + exportName + ": " + detail.
std::u16string failureText(std::string_view exportName, std::u16string_view detail);

// "<what> 7 outside 0..4", or "<what> 7 outside an empty array" when count is 0.
std::u16string indexOutside(std::u16string_view what, int64_t index, int64_t count);

}  // namespace kv
