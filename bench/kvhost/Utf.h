// UTF-8 ⇄ UTF-16 for the host's console, files and command line. Portable.
#pragma once

#include <string>
#include <string_view>

namespace kv::host {

std::string toUtf8(std::u16string_view s);     // unpaired surrogates become U+FFFD
std::u16string fromUtf8(std::string_view s);   // invalid bytes become U+FFFD
std::string latin1ToUtf8(std::string_view s);  // the 8-bit identity texts

}  // namespace kv::host
