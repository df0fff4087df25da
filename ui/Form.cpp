// Form: the top-level window of a meter, its close sequence, private-message handlers and
// the synchronous calls of worker threads.
#include "ui/Form.h"

#include "plugin/core/FpuState.h"
#include "ui/App.h"
#include "ui/ControlIds.h"
#include "ui/FaultHook.h"
#include "ui/ScreenCursor.h"
#include "ui/StatusBar.h"
#include "ui/Thread.h"
#include "ui/WindowGuard.h"
#include "ui/WindowMap.h"

#include <memory>

namespace kv::ui {
namespace {

WindowMap<Form>& forms() {
  static WindowMap<Form> map;
  return map;
}

constexpr wchar_t kGenericFormClass[] = L"KvUiForm";
// WS_CLIPCHILDREN keeps the background fill from painting over the controls.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

}  // namespace

Form::~Form() {
  // Controls first: their windows are children of ours.
  controls_.clear();
  if (hwnd_) {
    HWND h = hwnd_;
    // Once detached, windowProc no longer finds this Form, so the messages sent by DestroyWindow
    // get default handling: onDestroy does not run and nothing deletes the object a second time.
    forms().detach(h);
    hwnd_ = nullptr;
    args_.release = Release::ByOwner;  // we are already being deleted
    DestroyWindow(h);
  }
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
  if (background_) DeleteObject(background_);
}

Form* Form::fromHwnd(HWND h) { return forms().find(h); }

// Builds the window hidden and centred in the work area; show() makes it visible. A second call is
// refused while the window exists.
bool Form::create(const FormArgs& args) {
  if (hwnd_) return false;
  args_ = args;
  const wchar_t* cls = args.className ? args.className : kGenericFormClass;
  if (!registerFrameworkClass(cls, windowProc)) return false;
  DWORD ex = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  if (args.staysOnTop == StaysOnTop::Yes) ex |= WS_EX_TOPMOST;
  RECT r{0, 0, args.clientWidth, args.clientHeight};
  AdjustWindowRectEx(&r, kStyle, FALSE, ex);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The whole screen serves as the fallback if the work area query fails.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + ((work.right - work.left) - w) / 2;
  const int y = work.top + ((work.bottom - work.top) - h) / 2;
  background_ = CreateSolidBrush(args.color);
  // Passing this lets windowProc attach the Form at WM_NCCREATE, so hwnd_ is already set while
  // this call is still running.
  HWND hwnd = CreateWindowExW(ex, cls, args.caption.c_str(), kStyle, x, y, w, h, args.owner,
                              nullptr, frameworkModule(), this);
  if (!hwnd) {
    logError("Form::create", "CreateWindowExW failed", GetLastError());
    return false;
  }
  // The client size is the contract; correct it if the frame metrics differed.
  RECT client;
  GetClientRect(hwnd, &client);
  // Adds the shortfall to the outer size: a client area 396 wide where 400 was asked widens the
  // window by 4.
  if (client.right != args.clientWidth || client.bottom != args.clientHeight)
    SetWindowPos(hwnd, nullptr, 0, 0, w + args.clientWidth - client.right,
                 h + args.clientHeight - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (args.iconModule && args.iconName) {
    // Loaded without LR_SHARED, so these icons are ours and the destructor destroys them.
    bigIcon_ = static_cast<HICON>(LoadImageW(args.iconModule, args.iconName, IMAGE_ICON, 32, 32, 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(args.iconModule, args.iconName, IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    if (!bigIcon_) logError("Form::create", "icon not found", GetLastError());
    if (bigIcon_) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    if (smallIcon_) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  }
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(sharedFont(args.fontHeight)), FALSE);
  // Runs last, when handle, client size and icons are in place.
  if (onCreate) onCreate();
  return true;
}

void Form::show() {
  if (hwnd_) ShowWindow(hwnd_, SW_SHOW);
}

// The message is sent, not posted, so the whole close sequence has run on return. With
// Release::OnDestroy the Form may then be gone.
void Form::close() {
  if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void Form::setCaption(std::wstring_view caption) {
  if (caption == this->caption()) return;
  args_.caption = caption;
  if (hwnd_) SetWindowTextW(hwnd_, args_.caption.c_str());
}

std::wstring Form::caption() const {
  if (!hwnd_) return args_.caption;
  // One extra character makes room for the terminator. The reported length can exceed the real
  // one, so the string is cut to what was copied.
  std::wstring s(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(hwnd_, s.data(), static_cast<int>(s.size()))));
  return s;
}

void Form::setColor(Color c) {
  if (c == args_.color) return;
  args_.color = c;
  if (background_) DeleteObject(background_);
  background_ = CreateSolidBrush(c);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Form::showHint(const std::wstring& hint) {
  if (hintBar_) hintBar_->setHintText(hint);
}

// One handler per message: a later call replaces the earlier one, and an empty function brings
// back the built-in handling.
void Form::onMessage(UINT msg, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  handlers_[msg] = std::move(handler);
}

void Form::paintBackground(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  FillRect(dc, &r, background_);
}

void Form::ownFault(const std::wstring& text, OwnFault kind) {
  if (onOwnFault && !retired_) {
    try {
      onOwnFault(text);
    } catch (...) {
      logError("Form::ownFault", "the fault could not be reported", 0);
    }
  }
  if (kind == OwnFault::Structured) retire();
}

void Form::retire() {
  if (retired_ || !hwnd_) return;
  retired_ = true;
  ShowWindow(hwnd_, SW_HIDE);
  std::vector<Thread::Link> running;
  try {
    if (stopThreads) running = stopThreads();
  } catch (...) {
    logError("Form::retire", "the threads could not all be asked to stop", 0);
  }
  // The form closes only on its own thread, after the last of its threads has ended: it
  // is told so by a waiter, or at once when none runs.
  const HWND h = hwnd_;
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  auto retired = [h, self] { PostMessageW(h, kFormRetired, 0, self); };
  if (running.empty() || !Thread::launch([running, retired](Thread&) {
        for (const Thread::Link& t : running)
          if (t && t->handle()) WaitForSingleObject(t->handle(), INFINITE);
        retired();
      })) {
    if (!running.empty()) logError("Form::retire", "no waiter thread: the form stays hidden", 0);
    else retired();
  }
}

LRESULT Form::retiredMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kSyncCall:
      return kCallFailed;
    case kPostedCall:
      delete reinterpret_cast<std::function<void()>*>(lp);  // the meter's code runs no more
      return 0;
    case kFormRetired:
      if (lp == reinterpret_cast<LPARAM>(this)) {
        if (onClose) onClose();  // the host learns that the window is closed
        if (hwnd_) DestroyWindow(hwnd_);
      }
      return 0;
    case WM_CLOSE:
      return 0;  // it closes once its threads have ended
    case WM_DESTROY:
    case WM_NCDESTROY:
      return destroyMessage(msg, wp, lp);  // its end runs as ever: the record goes there
    default:
      if (handlers_.count(msg)) return kCallFailed;  // an engine's message: it stops
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

LRESULT Form::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK Form::windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const MaskedFpu fpu;
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    if (self) {
      self->hwnd_ = h;
      forms().attach(h, self);
    }
  }
  Form* self = fromHwnd(h);
  if (!self) return DefWindowProcW(h, msg, wp, lp);
  return guardedWindowProc("Form::windowProc", h, msg, [&] { return self->dispatch(msg, wp, lp); });
}

LRESULT Form::dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  if (retired_) return retiredMessage(msg, wp, lp);
  KV_FAULT_POINT("Form::dispatch", msg);
  // A worker's call that reaches the window while it goes (destruction serves the calls
  // still waiting, after the window's end released what they would touch) is answered
  // as by a window that is gone.
  if (destroying_ && InSendMessage() && (msg == kSyncCall || handlers_.count(msg))) return 0;
  if (msg == kSyncCall) {
    // A callable that throws leaves through the window procedure's guard: the caller
    // learns that it failed (kCallFailed), never that it was served.
    const auto* fn = reinterpret_cast<const std::function<void()>*>(lp);
    if (fn && *fn) (*fn)();
    return kSyncCallServed;
  }
  if (msg == kPostedCall) {
    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
    if (fn && *fn) (*fn)();
    return 0;
  }
  if (auto it = handlers_.find(msg); it != handlers_.end() && it->second) {
    auto handler = it->second;  // a copy: the handler may replace itself
    return handler(wp, lp);
  }
  LRESULT result = 0;
  if (Control::reflectToChild(msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_ERASEBKGND:
      paintBackground(reinterpret_cast<HDC>(wp));
      return 1;
    case WM_PRINTCLIENT:
      paintBackground(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_SETCURSOR:
      if (applyScreenCursor()) return TRUE;
      break;
    case WM_KEYDOWN:
      if (wp == VK_F1) {
        SendMessageW(hwnd_, WM_HELP, 0, 0);
        return 0;
      }
      break;
    case WM_HELP:
      if (onHelp) onHelp();
      return TRUE;  // the platform runs no help of its own
    case WM_CLOSE: {
      bool allowed = onCloseQuery ? onCloseQuery() : true;
      if (!allowed) return 0;
      if (onClose) onClose();
      if (hwnd_) DestroyWindow(hwnd_);
      return 0;
    }
    case WM_DESTROY:
    case WM_NCDESTROY:
      return destroyMessage(msg, wp, lp);
    default:
      break;
  }
  return handleMessage(msg, wp, lp);
}

LRESULT Form::destroyMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    destroying_ = true;
    if (onDestroy) onDestroy();
    return 0;
  }
  HWND h = hwnd_;
  // End notices still queued for this window: drop the callables unrun.
  MSG m;
  while (PeekMessageW(&m, h, kPostedCall, kPostedCall, PM_REMOVE))
    delete reinterpret_cast<std::function<void()>*>(m.lParam);
  forms().detach(h);
  hwnd_ = nullptr;
  LRESULT r = DefWindowProcW(h, msg, wp, lp);
  if (args_.release == Release::OnDestroy) delete this;
  return r;
}

}  // namespace kv::ui
