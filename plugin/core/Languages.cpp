/*
 * Membership is a linear search; the identifier is computed in 32 bits so that overflow shows.
 */
#include "plugin/core/Languages.h"

#include <algorithm>

namespace kv {

bool isSupportedLanguage(uint16_t language) {
  return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), language) != kSupportedLanguages.end();
}

std::optional<uint16_t> textResourceId(uint16_t language, uint16_t n) {
  const uint32_t id = uint32_t{language} * 1000u + n;
  // 57 and 999 give 57999; 66 and 0 give 66000, which is refused.
  if (id > 0xFFFFu) return std::nullopt;
  return static_cast<uint16_t>(id);
}

}  // namespace kv
