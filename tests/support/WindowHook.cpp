/*
 * Subclasses a window by putting `proc` in place of its procedure. `proc` finds the hook by window
 * handle in a shared map, offers it the message and passes on what the handler declines.
 */
#include "tests/support/WindowHook.h"

#include <map>

namespace kvsupport {
namespace {

std::map<HWND, WindowHook*>& hooks() {
  static std::map<HWND, WindowHook*> m;
  return m;
}

}  // namespace

WindowHook::WindowHook(HWND window, Handler handler) : window_(window), handler_(std::move(handler)) {
  // Entered before the swap, because `proc` looks the window up with `at`, which throws when there
  // is no entry.
  hooks()[window] = this;
  previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&proc)));
}

WindowHook::~WindowHook() {
  if (IsWindow(window_) && hooks().count(window_))
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  hooks().erase(window_);
}

LRESULT WindowHook::callWindow(HWND h, UINT msg, WPARAM wp, LPARAM lp) const {
  return CallWindowProcW(previous_, h, msg, wp, lp);
}

LRESULT CALLBACK WindowHook::proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WindowHook* self = hooks().at(h);
  const WNDPROC previous = self->previous_;
  // This is a window's last message: the handler does not see it, and with the entry gone the
  // destructor has nothing to put back.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    hooks().erase(h);
  } else {
    LRESULT result = 0;
    if (self->handler_(h, msg, wp, lp, result)) return result;
  }
  return CallWindowProcW(previous, h, msg, wp, lp);
}

}  // namespace kvsupport
