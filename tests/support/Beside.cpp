#include "tests/support/Beside.h"

#include <map>

namespace kvsupport {

std::wstring besideMe(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring s(path, n);
  // Without a separator, npos + 1 wraps to 0 and the result is `file` alone.
  return s.substr(0, s.find_last_of(L"\\/") + 1) + file;
}

HMODULE library(const wchar_t* file) {
  static std::map<std::wstring, HMODULE> loaded;
  auto it = loaded.find(file);
  if (it != loaded.end()) return it->second;
  HMODULE h = LoadLibraryW(besideMe(file).c_str());
  // A failed load is kept too, so later calls return null without another try.
  loaded[file] = h;
  return h;
}

namespace {
const wchar_t* g_kavorel = L"Kavorel.dll";
}  // namespace

const wchar_t* kavorelFile() { return g_kavorel; }
void useKavorel(const wchar_t* file) { g_kavorel = file; }
HMODULE kavorel() { return library(g_kavorel); }

}  // namespace kvsupport
