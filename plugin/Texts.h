// Localised texts: message number n in the interface language, from the string table of
// this library's own module. Any thread; no lock of its own.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Text n in the interface language. An unsupported language (0 before the host announced
// one, or a full locale identifier such as 1033) is replaced by English for good, through
// kv::module::setLanguage, before the lookup. A missing resource gives the empty text;
// so does a failed allocation: never throws.
std::wstring text(uint16_t n);

// The same text as UTF-16 code units, for portable callers.
std::u16string u16text(uint16_t n);

}  // namespace kv
