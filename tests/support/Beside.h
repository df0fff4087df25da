// The libraries a suite loads the way a host loads them: from the folder the suite's own
// program lies in.
#pragma once

#include "plugin/WinSupport.h"

#include <string>

namespace kvsupport {

// Full path of `file` beside the suite's program.
std::wstring besideMe(const wchar_t* file);
// `file` beside the suite, loaded once and kept for the life of the suite; null when it
// cannot be loaded.
HMODULE library(const wchar_t* file);
HMODULE kavorel();
// The file kavorel() loads: Kavorel.dll, or the test build a suite names with useKavorel
// before its first use (a static initialiser of the suite).
const wchar_t* kavorelFile();
void useKavorel(const wchar_t* file);

}  // namespace kvsupport
