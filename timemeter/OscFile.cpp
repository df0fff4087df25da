#include "timemeter/OscFile.h"

#include <limits>

namespace kv {

OscOpen createOscFile(const std::wstring& name) {
  // FILE_SHARE_READ: the bench host reads the points while the window still records.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return {h, h == INVALID_HANDLE_VALUE ? GetLastError() : 0};
}

OscOpen openOscFile(const std::wstring& name) {
  // Write sharing is not granted, so this fails with a sharing violation while a handle from
  // createOscFile is still open.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return {h, h == INVALID_HANDLE_VALUE ? GetLastError() : 0};
}

size_t OscFile::write(const void* data, size_t bytes) {
  writeError_ = 0;
  if (bytes > std::numeric_limits<DWORD>::max()) {
    writeError_ = ERROR_INVALID_PARAMETER;
    return 0;
  }
  DWORD done = 0;
  if (!WriteFile(h_, data, static_cast<DWORD>(bytes), &done, nullptr)) {
    writeError_ = GetLastError();
    return 0;
  }
  if (done < bytes) writeError_ = ERROR_DISK_FULL;
  return done;
}

size_t OscFile::read(void* data, size_t bytes) {
  if (bytes > std::numeric_limits<DWORD>::max()) return 0;
  DWORD done = 0;
  if (!ReadFile(h_, data, static_cast<DWORD>(bytes), &done, nullptr)) return 0;
  return done;
}

int64_t OscFile::position() const {
  LARGE_INTEGER zero{}, at{};
  // A move of zero bytes leaves the file pointer in place and yields its offset.
  if (!SetFilePointerEx(h_, zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

}  // namespace kv
