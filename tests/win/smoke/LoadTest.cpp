// Tests that Kavorel.dll loads the way a host loads it, beside the test program.
#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring besideMe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1) + name;
}

TEST(Load, KavorelLoadsAndUnloads) {
  HMODULE h = LoadLibraryW(besideMe(L"Kavorel.dll").c_str());
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
