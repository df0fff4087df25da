/*
 * Creates the host's windows, answers the messages that meters send them and turns what arrives
 * into journal entries and event records. Messages sent from other threads run while pump peeks at
 * the queue; mainProc finds the object through the window's user data and passes the host range to
 * handle. A text takes three messages: a buffer is lent, delivered with the text and given back,
 * and the two buffer maps change together at the first and the last. Journal entries reach the
 * list box through onAdd, while event notes go to the list only. create must succeed before
 * addMeterButtons.
 */
#include "bench/kvhost/HostWindows.h"

#include "bench/kvhost/Utf.h"

namespace kv::host {

namespace {

constexpr const wchar_t* kAppClass = L"KvHostApplication";
constexpr const wchar_t* kMainClass = L"KvHostMain";
constexpr int kListId = 10;
constexpr int kTimeBoxId = 11;
// Control identifiers from here up are meter buttons, so those of the list box and the check box
// must stay below it. Button id 3 becomes control 1003.
constexpr int kButtonBase = 1000;
constexpr std::size_t kMaxBufferBytes = 1u << 20;

bool registerClasses(HINSTANCE inst) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kAppClass;
  // A class that already exists is accepted, so a second HostWindows in the same process can still
  // be created.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return true;
}

// Why no window could be created, in a user's terms. Under wine the windows need an X
// display; without one, creation fails with a bare error code.
std::string noWindowsReason(DWORD code) {
  // ntdll.dll is present in every Windows process, and only wine's exports this function.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  wchar_t display[256];
  const DWORD n = GetEnvironmentVariableW(L"DISPLAY", display, 256);
  const std::string base = "cannot create the host windows (error " + std::to_string(code) + ")";
  if (!wine) return base;
  if (n == 0 || n >= 256)
    return "cannot create the host windows: no display is available (DISPLAY is not set). Run it in a desktop "
           "session or over ssh -X, or on a virtual display: bash cmake/wine-run.sh --xvfb out/bin/kvhost.exe ...";
  const std::u16string d(reinterpret_cast<const char16_t*>(display), n);
  return "cannot create the host windows: the display " + toUtf8(d) +
         " does not answer (is its X server running, and may this user open windows on it?)";
}

}  // namespace

bool HostWindows::create(bool show, std::string& error) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpfnWndProc = mainProc;
  wc.lpszClassName = kMainClass;
  if (!registerClasses(inst) || (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)) {
    error = "cannot register the host window classes (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  app_ = CreateWindowExW(0, kAppClass, L"kvhost", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
  main_ = CreateWindowExW(0, kMainClass, L"kvhost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 720, 420,
                          nullptr, nullptr, inst, this);
  if (!app_ || !main_) {
    error = noWindowsReason(GetLastError());
    return false;
  }
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_USETABSTOPS,
                          0, 0, 10, 10, main_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), inst, nullptr);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // The callback keeps `this`, so the object must stay at its address; the deleted copy operations
  // see to that.
  journal_.onAdd = [this](const JournalEntry& e) {
    const std::u16string l = Journal::line(e);
    note(std::wstring(l.begin(), l.end()));
  };
  // The WM_SIZE sent while the main window was being created found main_ still null and moved
  // nothing, so the list gets its first real size here.
  layout();
  if (show) ShowWindow(main_, SW_SHOWNORMAL);
  return true;
}

HostWindows::~HostWindows() {
  if (main_) {
    // Detaching the object first makes mainProc give WM_DESTROY to the default procedure, so
    // destruction here neither posts WM_QUIT nor touches members. When the user has already closed
    // the window, main_ is null and this block is skipped.
    SetWindowLongPtrW(main_, GWLP_USERDATA, 0);
    DestroyWindow(main_);
  }
  if (app_) DestroyWindow(app_);
}

void HostWindows::addMeterButtons(const std::vector<MeterButton>& buttons, std::function<void(int, bool)> onMeter) {
  onMeter_ = std::move(onMeter);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));  // stock: not ours to delete
  timeBox_ = CreateWindowExW(0, L"BUTTON", L"Time-domain meter", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 10, 10,
                             main_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kTimeBoxId)), inst, nullptr);
  SendMessageW(timeBox_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(timeBox_, BM_SETCHECK, BST_CHECKED, 0);
  for (const MeterButton& b : buttons) {
    HWND h = CreateWindowExW(0, L"BUTTON", b.caption.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10, main_,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kButtonBase + b.id)), inst, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    buttons_.push_back(h);
  }
  layout();
}

// Without the button row the list starts at y 4, with it at 34. Buttons are 110 wide and 114
// apart, at x 170, 284, 398 and so on. A client area lower than the row gives the list height 0,
// not a negative one.
void HostWindows::layout() {
  if (!main_) return;
  RECT rc;
  GetClientRect(main_, &rc);
  int top = 4;
  if (timeBox_) {
    MoveWindow(timeBox_, 4, top, 160, 22, TRUE);
    int x = 170;
    for (HWND b : buttons_) {
      MoveWindow(b, x, top, 110, 24, TRUE);
      x += 114;
    }
    top += 30;
  }
  if (list_) MoveWindow(list_, 0, top, rc.right, rc.bottom - top > 0 ? rc.bottom - top : 0, TRUE);
}

void HostWindows::note(const std::wstring& line) {
  if (list_) {
    const LRESULT at = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // A negative result is a list box error, not an index.
    if (at >= 0) SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
  }
}

void HostWindows::pump(DWORD ms) {
  // MWMO_INPUTAVAILABLE makes the wait return for input already seen but still in the queue;
  // without it such input could lie there for the full `ms`.
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Posted again because PM_REMOVE has just taken the quit request, and the caller's own loop
      // or a later pump must still find it.
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

LRESULT CALLBACK HostWindows::mainProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<HostWindows*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  // WM_GETMINMAXINFO comes before WM_NCCREATE has stored the pointer, and the destructor's
  // WM_DESTROY comes after it was cleared; both find no object.
  if (!self) return DefWindowProcW(h, msg, w, l);
  try {
    // The range takes in unassigned numbers such as 0x401, which handle answers with 0.
    if (msg >= kMsgWindow && msg <= kMsgHelp) return self->handle(msg, w, l);
    switch (msg) {
      case WM_SIZE:
        self->layout();
        return 0;
      case WM_COMMAND:
        if (LOWORD(w) >= kButtonBase && self->onMeter_) {
          const bool time = self->timeBox_ && SendMessageW(self->timeBox_, BM_GETCHECK, 0, 0) == BST_CHECKED;
          self->onMeter_(LOWORD(w) - kButtonBase, time);
          return 0;
        }
        break;
      case WM_DESTROY:
        self->main_ = nullptr;
        self->list_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  } catch (...) {
    // Nothing may leave a window procedure; the journal shows what was lost.
    try { self->journal_.add(0, u"kvhost: internal error while handling message " + fromUtf8(std::to_string(msg))); } catch (...) {}
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

LRESULT HostWindows::handle(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case kMsgWindow:
      if (w == 27 && l == 0) { ++events_.windowsOpened; note(L"event\ta meter window opens"); }
      else if (w == 27 && l == 1) { ++events_.windowsClosed; note(L"event\ta meter window closed"); }
      return 0;
    case kMsgExternalRun:
      events_.externalRunning = static_cast<int>(w);
      note(w ? L"event\tmeter running on the host's time base" : L"event\tmeter stopped on the host's time base");
      return 0;
    case kMsgLendBuffer: {
      // The meters ask for 10000 bytes; a larger ask is met up to a sane bound.
      const std::size_t bytes = w > kTextBufferBytes ? static_cast<std::size_t>(w) : kTextBufferBytes;
      // An ask above 1 MiB (1048576 bytes) is answered with 0 instead of an address.
      if (bytes > kMaxBufferBytes) return 0;
      // 10000 bytes give 5000 units; an odd byte count rounds down.
      const std::size_t units = bytes / sizeof(char16_t);
      auto buf = std::make_unique<char16_t[]>(units);  // zero-filled
      const auto address = reinterpret_cast<uintptr_t>(buf.get());
      bufferUnits_[address] = units;
      // Moving the pointer leaves the block where it is, so the address taken above remains the
      // right key and answer.
      buffers_[address] = std::move(buf);
      return static_cast<LRESULT>(address);
    }
    case kMsgDeliverText: {
      const auto address = static_cast<uintptr_t>(w);
      // The address is only looked up, and text is read through the map's own pointer, so an
      // unknown value is reported and not dereferenced. Delivery leaves the buffer lent until
      // kMsgReturnBuffer erases it.
      auto it = buffers_.find(address);
      if (it == buffers_.end()) {
        journal_.add(0, u"kvhost: a text was delivered in a buffer the host did not lend");
        return 0;
      }
      const std::size_t units = bufferUnits_[address];
      const char16_t* p = it->second.get();
      std::size_t n = 0;
      while (n < units && p[n] != 0) ++n;  // a text without its 0 ends with the buffer
      journal_.add(static_cast<long long>(l), std::u16string(p, n));
      return 0;
    }
    case kMsgReturnBuffer: {
      const auto address = static_cast<uintptr_t>(w);
      if (buffers_.erase(address) == 0) journal_.add(0, u"kvhost: a buffer the host did not lend was given back");
      bufferUnits_.erase(address);
      return 0;
    }
    case kMsgHelp:
      events_.helpRequests.emplace_back(w, l);
      note(L"event\thelp asked for window kind " + std::to_wstring(w) + L", library entry " + std::to_wstring(l));
      return 0;
    default:
      return 0;
  }
}

}  // namespace kv::host
