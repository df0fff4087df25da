// A PNG picture of a window as it is on the display. Windows only.
#pragma once

#include "plugin/WinSupport.h"

#include <string>

namespace kv::host {

bool saveWindowPng(HWND window, const std::wstring& path, std::string& error);

}  // namespace kv::host
