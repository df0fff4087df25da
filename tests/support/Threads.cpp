#include "tests/support/Threads.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/Pump.h"

namespace kvsupport {

std::vector<DWORD> processThreads() {
  std::vector<DWORD> out;
  // A thread snapshot covers the whole system whatever process id is passed, hence the owner check
  // in the loop.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return out;
  THREADENTRY32 e{};
  // Thread32First fails unless the size is set beforehand.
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

namespace {

// The start address of a thread, as CreateThread was given it (information class 9,
// ThreadQuerySetWin32StartAddress); null when it cannot be read.
void* startAddress(DWORD id) {
  using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  if (!query) return nullptr;
  HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
  if (!h) return nullptr;
  void* start = nullptr;
  // The query returns 0 for success; any other status leaves the address null.
  if (query(h, 9, &start, sizeof start, nullptr) != 0) start = nullptr;
  CloseHandle(h);
  return start;
}

// Which module a thread started in, for the report of a thread that did not end.
std::string startModule(DWORD id) {
  HMODULE m = nullptr;
  void* start = startAddress(id);
  // The flags make the call take `start` as an address inside a module and add no reference, so
  // nothing has to be freed afterwards.
  if (!start || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    static_cast<LPCWSTR>(start), &m))
    return "?";
  char name[MAX_PATH] = {};
  GetModuleFileNameA(m, name, MAX_PATH);
  return name;
}

}  // namespace

std::vector<DWORD> threadsOf(HMODULE module, const std::vector<DWORD>& ids) {
  std::vector<DWORD> out;
  if (!module) return out;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  // A module handle is the address its image is mapped at, so the headers can be read from there.
  // SizeOfImage gives a range with an open end: base 0x10000000 and size 0x5000 take in 0x10004FFF
  // but not 0x10005000.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + dos->e_lfanew);
  const auto first = reinterpret_cast<uintptr_t>(module);
  const uintptr_t end = first + nt->OptionalHeader.SizeOfImage;
  for (DWORD id : ids) {
    // An unreadable start address becomes 0, which lies below the module, so that thread is left
    // out.
    const auto a = reinterpret_cast<uintptr_t>(startAddress(id));
    if (a >= first && a < end) out.push_back(id);
  }
  return out;
}

std::vector<DWORD> startedThreadsOf(HMODULE module, const std::vector<DWORD>& before, std::size_t count) {
  std::vector<DWORD> found = threadsOf(module, threadsSince(before));
  for (int i = 0; i < 500 && found.size() < count; ++i) {
    Sleep(10);
    found = threadsOf(module, threadsSince(before));
  }
  return found;
}

bool settle(const std::vector<DWORD>& ids) {
  // The suite's own threads are its own business (its std::threads are joined by the
  // tests; the test framework's watcher threads end only with the threads they watch).
  const HMODULE suite = GetModuleHandleW(nullptr);
  const std::vector<DWORD> own = threadsOf(suite, ids);
  std::vector<HANDLE> handles;
  for (DWORD id : ids) {
    if (std::find(own.begin(), own.end(), id) != own.end()) continue;
    // A thread that cannot be opened, such as one already gone, is not waited for. An open handle
    // stays valid after its thread ends, so the end can still be seen.
    if (HANDLE h = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id)) handles.push_back(h);
  }
  const bool ended = pumpUntil([&] {
    // The zero timeout only asks for the state; blocking here would stop the messages the threads
    // may be waiting on. With no handles this is true at once.
    return std::all_of(handles.begin(), handles.end(),
                       [](HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; });
  });
  if (!ended) {
    for (size_t i = 0; i < handles.size(); ++i)
      if (WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0)
        std::fprintf(stderr, "settle: thread %lu (started at %p in %s) has not ended\n", GetThreadId(handles[i]),
                     startAddress(GetThreadId(handles[i])), startModule(GetThreadId(handles[i])).c_str());
  }
  for (HANDLE h : handles) CloseHandle(h);
  return ended;
}

}  // namespace kvsupport
