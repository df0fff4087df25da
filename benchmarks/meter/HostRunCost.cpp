#include "HostRunCost.h"

#include "plugin/WinSupport.h"

#include <cstdint>

namespace kvbench {
namespace {

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  // Keeps the trailing separator; if there is none, npos + 1 wraps to 0 and the result is empty.
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

double now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

// Bytes of every recording file in `folder`; -1 when there is none.
int64_t recordingBytes(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*.Osc").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return -1;
  int64_t total = 0;
  do {
    total += (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return total;
}

void clearRecordings(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  if (HANDLE h = FindFirstFileW((folder + L"*.Osc").c_str(), &fd); h != INVALID_HANDLE_VALUE) {
    do DeleteFileW((folder + fd.cFileName).c_str());
    while (FindNextFileW(h, &fd));
    FindClose(h);
  }
}

double bareProcessSeconds() {
  std::wstring cmd = L"\"" + programFolder() + L"kvhost.exe\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;  // its usage text goes nowhere
  PROCESS_INFORMATION pi{};
  const double start = now();
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  const double end = now();
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return end - start;
}

HostRunCost measureHostRun(const std::wstring& netlist, const std::wstring& meterArgs) {
  HostRunCost r;
  const std::wstring bin = programFolder();
  const std::wstring work = bin + L"..\\bench-run\\";
  // kvhost works in its output folder, where the meter keeps its recording.
  const std::wstring out = work + L"out\\";
  CreateDirectoryW(work.c_str(), nullptr);
  CreateDirectoryW(out.c_str(), nullptr);
  clearRecordings(out);
  std::wstring cmd = L"\"" + bin + L"kvhost.exe\" run \"" + netlist + L"\" " + meterArgs + L" --out \"" + work + L"out\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;  // its "N points in" line goes nowhere
  PROCESS_INFORMATION pi{};
  const double start = now();
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &si, &pi)) {
    r.error = "cannot start kvhost.exe (error " + std::to_string(GetLastError()) + ")";
    return r;
  }
  double first = 0, last = 0;
  int64_t seen = 0;
  for (;;) {
    const bool ended = WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0;
    const double t = now();
    const int64_t bytes = recordingBytes(out);
    if (bytes > seen) {
      if (seen == 0) first = t;
      seen = bytes;
      last = t;
    }
    if (ended) break;
  }
  const double end = now();
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) {
    r.error = "kvhost run exited with " + std::to_string(code);
    return r;
  }
  if (seen == 0) {
    r.error = "no recording was seen while kvhost ran";
    return r;
  }
  r.ok = true;
  r.toFirstPoint = first - start;
  r.afterLast = end - last;
  r.total = end - start;
  r.points = static_cast<long>(seen / 20);
  return r;
}

}  // namespace kvbench
