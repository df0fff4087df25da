/*
 * Fetches the system's message for an error code as UTF-8, trims trailing line ends, spaces and
 * full stops, and falls back to the bare number when nothing is left.
 */
#include "bench/kvhost/SystemMessage.h"

#include "bench/kvhost/Utf.h"

namespace kv::host {

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores a pointer to its own buffer in text, hence the cast of
  // &text and the LocalFree below.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = text ? toUtf8(reinterpret_cast<const char16_t*>(text)) : std::string();
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

}  // namespace kv::host
