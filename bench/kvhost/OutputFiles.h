// The files kvhost writes and reads for the user, with the system's reason when that
// fails: "cannot write points.csv: There is not enough space on the disk". A file that
// could not be written whole is removed, never left short or at 0 bytes (the reason
// names the full disk or the limit). Windows only.
#pragma once

#include "plugin/WinSupport.h"

#include <filesystem>
#include <string>

namespace kv::host {

// "cannot <verb> <name>: <the system's text for code>".
std::string cannotText(const std::string& verb, const std::string& name, DWORD code);

// Writes `bytes` as the whole of `path` (replacing it). False with "cannot write <name>:
// <reason>" in `error`, the file then removed.
bool writeOutputFile(const std::filesystem::path& path, const std::string& bytes, const std::string& name,
                     std::string& error);

// The whole of `path`; false with "cannot open/read <name>: <reason>".
bool readInputFile(const std::filesystem::path& path, std::string& bytes, const std::string& name, std::string& error);

}  // namespace kv::host
