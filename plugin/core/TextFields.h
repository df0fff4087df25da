// Fixed-length UTF-16 text fields of the host records, and the few text conversions that
// the exports, the assembly and the windows share. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// The text of a fixed-length field: up to the first 0 unit or the field's end.
std::u16string fieldText(const char16_t* field, int units);

// Writes `text` into a fixed-length field, cut to `units`, the rest filled with 0 units.
void setFieldText(char16_t* field, int units, std::u16string_view text);

// Copies `text` into a caller's buffer of `capacity` units: at most capacity − 1 units,
// then a 0 unit. Writes nothing when the buffer is null or the capacity below 1.
void copyZeroTerminated(char16_t* buffer, int64_t capacity, std::u16string_view text);

// ASCII lower case of a UTF-16 text (library names are compared this way).
std::u16string lowerAscii(std::u16string_view s);

// True when the field holds `name` compared case-insensitively (ASCII).
bool fieldIsName(const char16_t* field, int units, std::u16string_view lowerName);

std::u16string toU16(std::string_view ascii);
std::u16string decimal(int64_t v);
std::string narrow(std::u16string_view s);  // for diagnostics: non-ASCII becomes '?'

// Integer value of a decimal text (optional sign, digits only, no blanks); false when the
// text is not such a number or does not fit.
bool parseInt32(std::u16string_view s, int32_t& out);

}  // namespace kv
