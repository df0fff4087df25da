// Text to the host's stdout and stderr, UTF-8 (or UTF-16 to a real console). Windows only.
#pragma once

#include <string_view>

namespace kv::host {

void writeOut(std::string_view utf8);
void writeErr(std::string_view utf8);
// True when stderr is a console (a terminal), where a line may be written over itself.
bool errIsTerminal();

}  // namespace kv::host
