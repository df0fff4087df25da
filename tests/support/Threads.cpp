#include "tests/support/Threads.h"

#include <tlhelp32.h>

#include <algorithm>

#include "tests/support/Pump.h"

namespace kvsupport {

std::vector<DWORD> processThreads() {
  std::vector<DWORD> out;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return out;
  THREADENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) out.push_back(e.th32ThreadID);
  CloseHandle(snap);
  return out;
}

std::vector<DWORD> threadsSince(const std::vector<DWORD>& before) {
  std::vector<DWORD> out;
  for (DWORD id : processThreads())
    if (std::find(before.begin(), before.end(), id) == before.end()) out.push_back(id);
  return out;
}

std::vector<DWORD> threadsOf(HMODULE module, const std::vector<DWORD>& ids) {
  // The start address of a thread, as CreateThread was given it (information class 9,
  // ThreadQuerySetWin32StartAddress).
  using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  std::vector<DWORD> out;
  if (!query || !module) return out;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + dos->e_lfanew);
  const auto first = reinterpret_cast<uintptr_t>(module);
  const uintptr_t end = first + nt->OptionalHeader.SizeOfImage;
  for (DWORD id : ids) {
    HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!h) continue;
    void* start = nullptr;
    if (query(h, 9, &start, sizeof start, nullptr) == 0) {
      const auto a = reinterpret_cast<uintptr_t>(start);
      if (a >= first && a < end) out.push_back(id);
    }
    CloseHandle(h);
  }
  return out;
}

bool settle(const std::vector<DWORD>& ids) {
  std::vector<HANDLE> handles;
  for (DWORD id : ids)
    if (HANDLE h = OpenThread(SYNCHRONIZE, FALSE, id)) handles.push_back(h);
  const bool ended = pumpUntil([&] {
    return std::all_of(handles.begin(), handles.end(),
                       [](HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; });
  });
  for (HANDLE h : handles) CloseHandle(h);
  return ended;
}

}  // namespace kvsupport
