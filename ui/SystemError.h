// The system's own text for a Windows error code, for the reasons the windows show.
// Any thread.
#pragma once

#include "plugin/WinSupport.h"

#include <string>

namespace kv::ui {

// "There is not enough space on the disk" for ERROR_DISK_FULL, without the final full
// stop and line break; "error N" when the system has no text for the code.
std::wstring systemErrorText(DWORD code);

}  // namespace kv::ui
