// The open recording or playback file of the time-domain meter over a Windows file handle:
// every read and write goes straight to ReadFile/WriteFile (three small operations per
// record, no buffering of our own) and the position is asked of the system each time.
// Window thread only: the meter opens, uses and closes its file inside its own handlers.
#pragma once

#include <string>

#include "plugin/WinSupport.h"
#include "timemeter/core/Recording.h"

namespace kv {

// A file handle and, when opening failed, why.
struct OscOpen {
  HANDLE handle;  // INVALID_HANDLE_VALUE on failure; otherwise the caller's to close
  DWORD error;    // GetLastError of the failed call; 0 on success
};

// Creates `name` for writing, replacing any file of that name. Readers may share it.
OscOpen createOscFile(const std::wstring& name);
// Opens an existing `name` for reading.
OscOpen openOscFile(const std::wstring& name);

// The steps' view of an open handle; the handle is not ours (the context record's F).
class OscFile final : public RecordFile {
 public:
  explicit OscFile(HANDLE handle) : h_(handle) {}

  // Bytes stored; 0 when the call fails.
  size_t write(const void* data, size_t bytes) override;
  // Why the last write stored less than asked: the system's error code, ERROR_DISK_FULL
  // for a write that succeeded short (a file-size limit, a full disk); 0 after a whole one.
  DWORD lastWriteError() const { return writeError_; }
  // Bytes read; 0 at the end of the file and when the call fails.
  size_t read(void* data, size_t bytes) override;
  // Current position; -1 when the system cannot say.
  int64_t position() const override;

 private:
  HANDLE h_;  // not ours
  DWORD writeError_ = 0;
};

}  // namespace kv
