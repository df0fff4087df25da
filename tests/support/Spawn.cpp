#include "tests/support/Spawn.h"

namespace kvsupport {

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
  // Under load, wine's CreateProcess now and then fails with ERROR_INTERNAL_ERROR (1359)
  // before the program is even loaded: a few tries more, and the error if it stays.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    error = started ? 0 : GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
    Sleep(200);
  }
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    out.status = 998;
    out.text = "(CreateProcess failed with error " + std::to_string(error) + ")";
    return out;
  }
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

}  // namespace kvsupport
