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

namespace {

// A page fault where a suite of ours could fault: run alone by the test win_smoke_crash
// (extra.cmake), which passes only when the run fails.
TEST(Prefix, FaultHere) {
  if (!GetEnvironmentVariableW(L"KV_FAULT_HERE", nullptr, 0)) GTEST_SKIP() << "run by win_smoke_crash";
  *static_cast<volatile int*>(nullptr) = 1;
}

}  // namespace
