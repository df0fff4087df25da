#include "bench/kvhost/OutputFiles.h"

#include <limits>

#include "bench/kvhost/SystemMessage.h"

namespace kv::host {

std::string cannotText(const std::string& verb, const std::string& name, DWORD code) {
  return "cannot " + verb + " " + name + ": " + systemMessage(code);
}

bool writeOutputFile(const std::filesystem::path& path, const std::string& bytes, const std::string& name,
                     std::string& error) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = cannotText("write", name, GetLastError());
    return false;
  }
  DWORD code = 0;
  for (size_t at = 0; at < bytes.size() && !code;) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20));
    DWORD done = 0;
    if (!WriteFile(h, bytes.data() + at, chunk, &done, nullptr)) code = GetLastError();
    else if (done == 0) code = ERROR_DISK_FULL;  // a short write stores nothing more: the disk is full
    at += done;
  }
  if (!CloseHandle(h) && !code) code = GetLastError();
  if (!code) return true;
  DeleteFileW(path.wstring().c_str());
  error = cannotText("write", name, code);
  return false;
}

bool readInputFile(const std::filesystem::path& path, std::string& bytes, const std::string& name, std::string& error) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = cannotText("open", name, GetLastError());
    return false;
  }
  bytes.clear();
  char buf[65536];
  DWORD got = 0;
  bool ok;
  while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0) bytes.append(buf, got);
  if (!ok) error = cannotText("read", name, GetLastError());
  CloseHandle(h);
  return ok;
}

}  // namespace kv::host
