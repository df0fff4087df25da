// Module-level helpers of the framework: module handle, message pump, waits that keep
// serving sent messages, window-class registry, diagnostics.
#include "ui/App.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kv::ui {

HINSTANCE frameworkModule() {
  HMODULE h = nullptr;
  // The module holding this very function: the DLL in production, the test executable
  // when the framework is linked into a suite.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&frameworkModule), &h);
  return h;
}

void processMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Leave the quit request to the thread's own message loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool waitServingSentMessages(std::span<const HANDLE> handles, DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (HANDLE h : handles) {
    if (!h) continue;
    for (;;) {
      DWORD remaining = INFINITE;
      if (timeoutMs != INFINITE) {
        ULONGLONG spent = GetTickCount64() - start;
        if (spent >= timeoutMs) return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
        remaining = static_cast<DWORD>(timeoutMs - spent);
      }
      DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, remaining, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        // Serves the messages other threads sent to this thread's windows; posted ones
        // stay in the queue.
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        continue;
      }
      if (r == WAIT_TIMEOUT) return false;
      logError("waitServingSentMessages", "MsgWaitForMultipleObjects failed", GetLastError());
      return false;
    }
  }
  return true;
}

namespace {

struct ClassRegistry {
  std::vector<std::wstring> names;
  ~ClassRegistry() {
    HINSTANCE module = frameworkModule();
    for (const auto& n : names) UnregisterClassW(n.c_str(), module);
  }
};

ClassRegistry& registry() {
  static ClassRegistry r;
  return r;
}

}  // namespace

bool registerFrameworkClass(const wchar_t* name, WNDPROC proc, UINT style) {
  auto& r = registry();
  for (const auto& n : r.names)
    if (n == name) return true;
  HINSTANCE module = frameworkModule();
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(module, name, &existing)) {
    if (existing.lpfnWndProc == proc) {
      r.names.emplace_back(name);
      return true;
    }
    UnregisterClassW(name, module);
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  if (!RegisterClassExW(&wc)) {
    logError("registerFrameworkClass", "RegisterClassExW failed", GetLastError());
    return false;
  }
  r.names.emplace_back(name);
  return true;
}

void logError(const char* function, const char* what, unsigned long code) {
  char line[512];
  std::snprintf(line, sizeof line, "Kavorel ui: %s: %s (error %lu)\n", function, what, code);
  OutputDebugStringA(line);
}

}  // namespace kv::ui
