// What kvhost says about its command line: `kvhost --help`, `kvhost COMMAND --help` and
// the text after a bad command line. Every option of `run`, with its units and default,
// is described here and nowhere else (`./kv run --help` prints this text too).
#pragma once

#include <string>
#include <string_view>

namespace kv::host {

// The commands, one line each.
std::string usageText();
// The whole text of `command` ("run", "open", "export", "texts"); empty for another word.
std::string commandUsage(std::string_view command);
// True for the words that ask for help: -h, --help.
bool isHelpWord(std::string_view word);

}  // namespace kv::host
