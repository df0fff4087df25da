// Runs another program as a tool would: its standard output and error gathered, its exit
// status waited for.
#pragma once

#include "plugin/WinSupport.h"

#include <string>

namespace kvsupport {

struct Output {
  DWORD status = 0;  // 998: it could not be started, 999: no pipe
  std::string text;  // stdout and stderr
};

// Runs `exe` with the command-line arguments `args` in the folder `dir`.
Output spawn(const std::wstring& exe, const std::wstring& args, const std::wstring& dir);

}  // namespace kvsupport
