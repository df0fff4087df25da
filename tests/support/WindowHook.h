// A test's look into a window's messages: the window is subclassed, and a handler sees
// each message before the window's own procedure.
#pragma once

#include <windows.h>

#include <functional>

namespace kvsupport {

class WindowHook {
 public:
  // True when the handler answered the message itself (its result in `result`); false lets
  // it go on to the window's own procedure.
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;

  // The window's own procedure is put back when the hook ends or the window goes.
  WindowHook(HWND window, Handler handler);
  ~WindowHook();
  WindowHook(const WindowHook&) = delete;
  WindowHook& operator=(const WindowHook&) = delete;

  // The window's own procedure, for a handler that wraps it.
  LRESULT callWindow(HWND h, UINT msg, WPARAM wp, LPARAM lp) const;

 private:
  static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

  HWND window_;
  Handler handler_;
  WNDPROC previous_ = nullptr;
};

}  // namespace kvsupport
