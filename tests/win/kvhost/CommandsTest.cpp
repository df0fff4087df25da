// Tests of the host's commands: the wait for a meter window in-process, and kvhost.exe
// itself spawned as another tool would run it.
#include "bench/kvhost/Commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kvhost/HostLibraries.h"
#include "bench/kvhost/Utf.h"
#include "ui/ControlIds.h"

namespace {

using namespace kv::host;
namespace fs = std::filesystem;

// Tests that a ChangeCompo that opens nothing ends in the clear failure, with the texts
// it sent on the way in the reason.
TEST(OpenMeterWindow, NoWindowIsAClearFailure) {
  HostWindows host;
  std::string error;
  ASSERT_TRUE(host.create(false, error)) << error;
  HWND meter = reinterpret_cast<HWND>(1);
  const bool ok = openMeterWindow(host, [&] { host.journal().add(0, u"0101;Kavorel.dll;no window"); },
                                  kv::ui::kTimeMeterClass, meter, error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(meter, nullptr);
  EXPECT_EQ(error, "no meter window opened (journal: 0\t0101;Kavorel.dll;no window)");
}

// Tests that the window is found when it is of the meter's class and owned by the
// application window, and not when another window of that class is.
TEST(OpenMeterWindow, FindsTheOwnedMeterWindow) {
  HostWindows host;
  std::string error;
  ASSERT_TRUE(host.create(false, error)) << error;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kv::ui::kFreqMeterClass;
  RegisterClassW(&wc);
  HWND stray = CreateWindowExW(0, kv::ui::kFreqMeterClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  HWND meter = nullptr, created = nullptr;
  EXPECT_FALSE(openMeterWindow(host, [] {}, kv::ui::kFreqMeterClass, meter, error));
  EXPECT_TRUE(openMeterWindow(host, [&] {
    created = CreateWindowExW(0, kv::ui::kFreqMeterClass, L"", WS_POPUP, 0, 0, 10, 10, host.application(), nullptr, wc.hInstance, nullptr);
  }, kv::ui::kFreqMeterClass, meter, error)) << error;
  EXPECT_EQ(meter, created);
  DestroyWindow(created);
  DestroyWindow(stray);
}

struct Output {
  DWORD status = 0;
  std::string text;  // stdout and stderr
};

Output spawn(const std::wstring& exe, const std::wstring& args, const std::wstring& dir) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  Output out;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) { out.status = 999; return out; }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  const BOOL started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
  CloseHandle(writeEnd);
  if (!started) { CloseHandle(readEnd); out.status = 998; return out; }
  char buf[4096];
  DWORD n;
  while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) out.text.append(buf, n);
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &out.status);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(readEnd);
  return out;
}

std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) cells.push_back(line.substr(at, tab - at));
    cells.push_back(line.substr(at));
    r.push_back(cells);
  }
  return r;
}

// Tests that `kvhost texts` through the real Kavorel.dll gives one row per interface
// language, after a header line, with the language's name, the meter's name, the printed
// line built from it and the identity texts.
TEST(KvhostExe, TextsGivesThirteenLanguages) {
  const Output o = spawn(HostLibraries::besideMe(L"kvhost.exe"), L"texts", HostLibraries::besideMe(L""));
  ASSERT_EQ(o.status, 0u) << o.text;
  EXPECT_EQ(o.text.rfind("lang\tlanguage\tname\tprinted lines\tidentity\t", 0), 0u) << o.text;
  const auto r = rows(o.text);
  const std::vector<std::string> languages = {"1", "4", "7", "9", "10", "12", "13", "16", "17", "22", "25", "33", "57"};
  ASSERT_EQ(r.size(), languages.size()) << o.text;
  for (std::size_t i = 0; i < r.size(); ++i) {
    ASSERT_EQ(r[i].size(), 6u) << o.text;
    EXPECT_EQ(r[i][0], languages[i]);
    EXPECT_FALSE(r[i][2].empty());
    EXPECT_EQ(r[i][3], "Components Kavorel: " + r[i][2] + ":");
    const std::string& id = r[i][5];  // title|author|version|web|module
    EXPECT_EQ(id.rfind("Mesure Courant|Ovk|V16.1|", 0), 0u) << id;
    const std::string web = id.substr(25, id.rfind('|') - 25);
    EXPECT_EQ(r[i][4], "Kavorel Ovk V16.1 " + web + " Mesure Courant");
  }
  EXPECT_EQ(r[0][1], "Arabic");
  EXPECT_EQ(r[3][1], "English");
  EXPECT_EQ(r[3][2], "Current measure");
  EXPECT_EQ(r[5][2], "Mesure de courant");
}

// Tests that a library missing beside kvhost.exe is named in a one-line failure.
TEST(KvhostExe, MissingLibraryIsNamed) {
  const fs::path dir = fs::temp_directory_path() / ("kvhost-missing-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(HostLibraries::besideMe(L"kvhost.exe")), dir / "kvhost.exe", fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(HostLibraries::besideMe(L"Kavorel.dll")), dir / "Kavorel.dll", fs::copy_options::overwrite_existing);
  const Output o = spawn((dir / "kvhost.exe").wstring(), L"texts", dir.wstring());
  EXPECT_NE(o.status, 0u);
  EXPECT_EQ(o.text.rfind("kvhost: cannot load telquard.dll beside kvhost.exe", 0), 0u) << o.text;
  EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 1) << o.text;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Tests that a bad command line fails with status 2 and the reason, before any library
// is loaded.
TEST(KvhostExe, BadRunArguments) {
  const Output o = spawn(HostLibraries::besideMe(L"kvhost.exe"), L"run x.cir --meter time", HostLibraries::besideMe(L""));
  EXPECT_EQ(o.status, 2u);
  EXPECT_EQ(o.text, "kvhost: run needs --out DIR\n");
}

}  // namespace
