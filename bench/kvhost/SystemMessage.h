// The system's own text for a Windows error code, for reasons that name the cause.
// Windows only.
#pragma once

#include "plugin/WinSupport.h"

#include <string>

namespace kv::host {

// "The system cannot find the file specified" for ERROR_FILE_NOT_FOUND, without the
// final full stop; "error N" when the system has no text for the code.
std::string systemMessage(DWORD code);

}  // namespace kv::host
