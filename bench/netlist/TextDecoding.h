// The bytes of a netlist file as UTF-8 text: files saved as UTF-16 (with or without a
// byte-order mark, as some Windows editors write them) are converted, a UTF-8 byte-order
// mark is dropped. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::netlist {

// False with `error` set when the bytes cannot be decoded: UTF-16 with an odd number of
// bytes or a broken surrogate pair. A NUL (a byte or U+0000) is passed on, for the reader
// to refuse with its line.
bool decodeNetlistBytes(std::string_view bytes, std::string& utf8, std::string& error);

// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, uint32_t cp);

}  // namespace kv::netlist
