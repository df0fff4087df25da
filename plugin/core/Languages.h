// The interface languages that the string table carries and how a message number and a
// language become a string resource identifier. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kv {

inline constexpr uint16_t kEnglish = 9;
inline constexpr uint16_t kFrench = 12;

// Windows primary language identifiers: Arabic, Chinese, German, English, Spanish, French,
// Hebrew, Italian, Japanese, Portuguese, Russian, Indonesian, Hindi.
inline constexpr std::array<uint16_t, 13> kSupportedLanguages{1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};

bool isSupportedLanguage(uint16_t language);

// language × 1000 + n, or nothing when that does not fit a 16-bit resource identifier: a
// wrapped identifier would name another language's text.
std::optional<uint16_t> textResourceId(uint16_t language, uint16_t n);

}  // namespace kv
