#include "bench/kvhost/Console.h"

#include "plugin/WinSupport.h"

#include "bench/kvhost/Utf.h"

namespace kv::host {

namespace {
// A console takes UTF-16 (its code page would mangle UTF-8); a pipe or a file gets the
// UTF-8 bytes unchanged.
void write(DWORD which, std::string_view s) {
  HANDLE h = GetStdHandle(which);  // not ours: never closed
  if (h == nullptr || h == INVALID_HANDLE_VALUE || s.empty()) return;
  DWORD mode, done;
  if (GetConsoleMode(h, &mode)) {
    const std::u16string w = fromUtf8(s);
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
    return;
  }
  while (!s.empty()) {
    const DWORD chunk = static_cast<DWORD>(s.size() > (1u << 20) ? (1u << 20) : s.size());
    if (!WriteFile(h, s.data(), chunk, &done, nullptr) || done == 0) return;
    s.remove_prefix(done);
  }
}
}  // namespace

void writeOut(std::string_view utf8) { write(STD_OUTPUT_HANDLE, utf8); }
void writeErr(std::string_view utf8) { write(STD_ERROR_HANDLE, utf8); }

bool errIsTerminal() {
  DWORD mode;
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);  // not ours
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace kv::host
