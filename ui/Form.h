// A top-level form: dialog border (not resizable), system menu only, optionally on top,
// owned by a given owner window, opened centred with a given client size, background
// colour, icon and help context. It owns its controls (add<T>) and, by default, releases
// itself: the C++ object is deleted after its window's WM_NCDESTROY.
//
// Closing: WM_CLOSE asks onCloseQuery (false refuses), then runs onClose and destroys the
// window; WM_DESTROY runs onDestroy. A form that must outlive worker threads waits for
// them in onClose with waitServingSentMessages (App.h) before the window goes.
//
// Threads: everything is window thread only, except that other threads reach the form
// through synchronous messages: kSyncCall (Thread::synchronize) and the handlers
// registered with onMessage.
//
// Our own faults (ui/WindowGuard.h): a C++ exception in a handler goes to onOwnFault and
// the form goes on. After a structured exception the form is retired: its state may be
// broken, but an engine may be inside a send to it or hold the solver lock, and its record
// is what the engine reads, so it can neither go at once nor stay in use. It is hidden,
// stopThreads asks its threads to stop, every message of theirs is answered kCallFailed
// and no posted callable runs; once they have ended it closes (onClose) and is destroyed.
#pragma once

#include "plugin/WinSupport.h"
#include "ui/Colors.h"
#include "ui/Control.h"
#include "ui/Fonts.h"
#include "ui/Thread.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::ui {

class StatusBar;

enum class StaysOnTop { No, Yes };
enum class OwnFault { Cxx, Structured };
enum class Release { OnDestroy, ByOwner };  // who deletes the C++ object

struct FormArgs {
  HWND owner = nullptr;               // the host's application window; may be null
  const wchar_t* className = nullptr; // window class; null: a generic framework class
  std::wstring caption{};
  int clientWidth = 300, clientHeight = 200;
  Color color = clGray;
  Color fontColor = clBlack;          // default font colour of the form
  int fontHeight = kDefaultFontHeight;
  StaysOnTop staysOnTop = StaysOnTop::Yes;
  HMODULE iconModule = nullptr;       // module holding iconName (null: no icon)
  const wchar_t* iconName = nullptr;  // icon resource name, e.g. L"MAINICON"
  int helpContext = 0;
  Release release = Release::OnDestroy;
};

class Form {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Creates the window (hidden, centred on the primary monitor's work area). Returns
  // false when it cannot be created; nothing is released then. onCreate runs at the end.
  bool create(const FormArgs& args);

  HWND hwnd() const { return hwnd_; }
  const FormArgs& args() const { return args_; }

  void show();  // non-modal
  void close(); // as the user closing it (WM_CLOSE)

  void setCaption(std::wstring_view caption);
  std::wstring caption() const;
  void setColor(Color c);
  Color color() const { return args_.color; }
  int helpContext() const { return args_.helpContext; }

  // Creates a control owned by this form; args.parent null means the form itself.
  // Returns null when the child window cannot be created.
  template <class T>
  T* add(typename T::Args args) {
    if (!args.parent) args.parent = hwnd_;
    auto control = std::make_unique<T>();
    T* raw = control.get();
    if (!raw->create(args)) return nullptr;
    controls_.push_back(std::move(control));
    return raw;
  }

  // The status bar that shows control hints (simple mode while a hint shows).
  void setHintBar(StatusBar* bar) { hintBar_ = bar; }
  void showHint(const std::wstring& hint);  // empty: hide

  // Events (assign before create(); onCreate runs inside create()).
  std::function<void()> onCreate;
  std::function<bool()> onCloseQuery;  // false refuses the close; unset: allowed
  std::function<void()> onClose;
  std::function<void()> onDestroy;
  std::function<void()> onHelp;        // WM_HELP (F1); the platform runs no help of its own
  // A fault of our own code in this window: `text` is the whole text for the host,
  // "0101;Kavorel.dll;<where> failed: <what>".
  std::function<void(const std::wstring& text)> onOwnFault;
  // Asks the window's worker threads to stop and returns those still running.
  std::function<std::vector<Thread::Link>()> stopThreads;

  // Reports a fault (WindowGuard.h) and, for a structured one, retires the form.
  void ownFault(const std::wstring& text, OwnFault kind);
  bool retired() const { return retired_; }

  // Handler of a private message number (the meters' 0x400 and 0x401, for instance); runs
  // on the window thread, also when the message was sent from another thread. The handler's
  // result is the message's result.
  void onMessage(UINT msg, std::function<LRESULT(WPARAM, LPARAM)> handler);

  // The form of a window, or null.
  static Form* fromHwnd(HWND h);

 protected:
  // Messages not handled by the framework; default DefWindowProc.
  virtual LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);

 private:
  static LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT dispatch(UINT msg, WPARAM wp, LPARAM lp);
  void retire();
  LRESULT retiredMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT destroyMessage(UINT msg, WPARAM wp, LPARAM lp);  // WM_DESTROY, WM_NCDESTROY
  void paintBackground(HDC dc);

  FormArgs args_;
  HWND hwnd_ = nullptr;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;  // ours, destroyed with the form
  HBRUSH background_ = nullptr;                    // ours
  StatusBar* hintBar_ = nullptr;                   // owned by controls_
  std::vector<std::unique_ptr<Control>> controls_;
  std::unordered_map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers_;
  bool retired_ = false;
  bool destroying_ = false;  // from WM_DESTROY on
};

}  // namespace kv::ui
