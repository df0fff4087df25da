// ScreenTools: map — construction and hooks · commands · clipboard · saving · the
// measurements window · tooltip · clicks and markers · overlay.
#include "ui/ScreenTools.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/core/FpuState.h"
#include "screen/core/BidiText.h"
#include "ui/App.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/SystemError.h"

namespace kv::ui {

namespace {

constexpr const wchar_t* kInfoClass = L"KavorelScreenInfo";
// How soon the overlay follows a knob while idle, and the tooltip a screen that changes
// under a resting pointer: a few times a second, never per point.
constexpr UINT kFollowMs = 250;
constexpr int kTipOffsetX = 16, kTipOffsetY = 20;
constexpr int kInfoMargin = 8;

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// The clipboard may be held a moment by another program: a few tries.
bool openClipboard(HWND owner) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    // On true the clipboard stays open and the caller must close it. Ten failed tries block the
    // window thread for about 200 ms.
    if (OpenClipboard(owner)) return true;
    Sleep(20);
  }
  return false;
}

bool putOnClipboard(HWND owner, UINT format, const void* data, size_t bytes) {
  // The block is filled before the clipboard is opened, so other programs are locked out only
  // briefly. SetClipboardData needs movable memory.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return false;
  void* p = GlobalLock(mem);
  if (!p) {
    GlobalFree(mem);
    return false;
  }
  std::memcpy(p, data, bytes);
  GlobalUnlock(mem);
  if (!openClipboard(owner)) {
    GlobalFree(mem);
    return false;
  }
  // Emptying makes this window the clipboard's owner and must come before SetClipboardData. From
  // there a successful call passes mem to the system, so only the failure path may free it.
  EmptyClipboard();
  const bool ok = SetClipboardData(format, mem) != nullptr;  // the clipboard owns mem now
  if (!ok) GlobalFree(mem);
  CloseClipboard();
  return ok;
}

LRESULT CALLBACK infoProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const MaskedFpu fpu;
  if (msg == WM_CLOSE) {  // closing only hides it: the menu shows it again
    ShowWindow(h, SW_HIDE);
    return 0;
  }
  if (msg == WM_ERASEBKGND) {  // the class has no brush: the face colour, as its text's
    RECT r;
    GetClientRect(h, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

// ---- Construction and hooks -------------------------------------------------------------

ScreenTools::ScreenTools(Form& form, Image& image, std::wstring dataName, TextLookup text)
    : form_(form), image_(image), text_(std::move(text)), dataName_(std::move(dataName)) {
  auto earlier = image_.onMouseMove;
  image_.onMouseMove = [this, earlier](int x, int y) {
    if (earlier) earlier(x, y);
    mouseMove(x, y);
  };
  image_.onMouseDown = [this](int x, int y, unsigned keys) {
    dragging_ = pressAt(x, y);
    if (!dragging_) mouseDown(x, y, keys);
  };
  image_.onMouseLeave = [this] { mouseLeave(); };
  form_.onMessage(WM_CONTEXTMENU, [this](WPARAM wp, LPARAM lp) -> LRESULT {
    if (contextMenu(wp, lp)) return 0;
    // Not the screen's: the caption's system menu and any other default go on as usual.
    return DefWindowProcW(form_.hwnd(), WM_CONTEXTMENU, wp, lp);
  });
  form_.onMessage(kMeterScreenCommand, [this](WPARAM wp, LPARAM lp) -> LRESULT {
    return run(static_cast<unsigned>(wp), lp) ? 1 : 0;
  });
  form_.onMessage(kMeterScreenText, [this](WPARAM wp, LPARAM) -> LRESULT {
    if (wp == 0) return reinterpret_cast<LRESULT>(tipText_.c_str());
    if (wp == 1 || wp == 2) {
      infoTextCopy_ = wp == 2 ? W(markerReadings()) : shownMeasureText();
      return reinterpret_cast<LRESULT>(infoTextCopy_.c_str());
    }
    const wchar_t* t = meterText(wp);
    return reinterpret_cast<LRESULT>(t ? t : L"");
  });
}

ScreenTools::~ScreenTools() {
  image_.onMouseDown = nullptr;
  image_.onMouseLeave = nullptr;
  // The timer's id is this object's address, which onTimer turns back into a pointer, so no timer
  // may outlast the object. Without a running timer the call does nothing.
  KillTimer(form_.hwnd(), reinterpret_cast<UINT_PTR>(this));
  // Both windows are owned by the form's window, and Windows destroys owned windows with their
  // owner; IsWindow covers the case that they went first.
  if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
  if (info_ && IsWindow(info_)) DestroyWindow(info_);
}

// ---- Commands -----------------------------------------------------------------------------

bool ScreenTools::run(unsigned command, LPARAM arg) {
  bool done = false;
  switch (command) {
    case kCmdCopyData: done = copyText(csv()); break;
    case kCmdSaveData: done = saveData(reinterpret_cast<const wchar_t*>(arg)); break;
    case kCmdCopyPicture: done = copyPicture(); break;
    case kCmdMeasurements: done = toggleMeasurements(); break;
    case kCmdHoldReference: done = holdReference(); break;
    case kCmdAutoRange: done = autoRange(); break;
    case kCmdClearReference:
      done = hasReference();
      clearReference();
      break;
    case kCmdMarkerA:
    case kCmdMarkerB:
      done = arg && setMarkerAt(command == kCmdMarkerA ? 0 : 1, *reinterpret_cast<const double*>(arg));
      break;
    case kCmdLabels:
      labels_ = !labels_;
      done = true;
      break;
    default: {
      const std::optional<bool> meter = runMeterCommand(command, arg);
      if (!meter) return false;
      done = *meter;
    }
  }
  overlayKey_ = ~overlayKey_;  // a held or cleared reference is drawn again
  follow();  // the user acted: everything follows at once
  return done;
}

bool ScreenTools::contextMenu(WPARAM wp, LPARAM lp) {
  const bool key = lp == -1;  // the menu key: no position
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT r;
  GetWindowRect(image_.hwnd(), &r);
  if (!key) {
    if (reinterpret_cast<HWND>(wp) != image_.hwnd()) return false;  // the caption's or another control's
  } else if (!GetCursorPos(&pt) || !PtInRect(&r, pt)) {
    pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  HMENU m = CreatePopupMenu();
  if (!m) return true;
  appendItem(m, kCmdCopyData, screentxt::CopyData);
  appendItem(m, kCmdSaveData, screentxt::SaveData);
  appendItem(m, kCmdCopyPicture, screentxt::CopyPicture);
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  appendItem(m, kCmdMeasurements, screentxt::Measurements, info_ && IsWindowVisible(info_) ? MF_CHECKED : 0);
  appendItem(m, kCmdAutoRange, screentxt::AutoRange, hasPoints() ? 0 : MF_GRAYED);
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  appendItem(m, kCmdHoldReference, screentxt::HoldReference, hasPoints() ? 0 : MF_GRAYED);
  appendItem(m, kCmdClearReference, screentxt::ClearReference, hasReference() ? 0 : MF_GRAYED);
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  appendItem(m, kCmdLabels, screentxt::Labels, labels_ ? MF_CHECKED : 0);
  appendMeterItems(m);
  hideTip();
  const UINT cmd = static_cast<UINT>(TrackPopupMenu(
      m, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY | (rightToLeft() ? TPM_LAYOUTRTL : 0), pt.x, pt.y, 0, form_.hwnd(),
      nullptr));
  DestroyMenu(m);
  if (cmd) {
    interactive_ = true;
    run(cmd);
    interactive_ = false;
  }
  return true;
}

void ScreenTools::appendItem(HMENU menu, unsigned id, uint16_t textId, UINT flags) const {
  AppendMenuW(menu, MF_STRING | flags | (rightToLeft() ? MFT_RIGHTORDER : 0), id, text_(textId).c_str());
}

void ScreenTools::appendSubmenu(HMENU menu, HMENU sub, uint16_t textId) const {
  AppendMenuW(menu, MF_POPUP | MF_STRING | (rightToLeft() ? MFT_RIGHTORDER : 0), reinterpret_cast<UINT_PTR>(sub),
              text_(textId).c_str());
}

void ScreenTools::report(uint16_t what, const std::wstring& detail) {
  logError("ScreenTools", "a screen command failed", GetLastError());
  reportText(text_(what) + detail);
}

void ScreenTools::reportText(const std::wstring& message) {
  if (!interactive_) return;  // a command message answers 0 instead
  std::wstring caption;
  caption.resize(256);
  caption.resize(static_cast<size_t>(GetWindowTextW(form_.hwnd(), caption.data(), 256)));
  MessageBoxW(form_.hwnd(), message.c_str(), caption.c_str(),
              MB_OK | MB_ICONWARNING | (rightToLeft() ? MB_RTLREADING | MB_RIGHT : 0));
}

// ---- Clipboard ----------------------------------------------------------------------------

bool ScreenTools::copyText(const std::string& csv) {
  const std::wstring w(csv.begin(), csv.end());  // CSV of numbers: ASCII
  // The size counts the closing null, which CF_UNICODETEXT requires.
  if (putOnClipboard(form_.hwnd(), CF_UNICODETEXT, w.c_str(), (w.size() + 1) * sizeof(wchar_t))) return true;
  report(screentxt::CannotCopy, L": " + systemErrorText(GetLastError()));
  return false;
}

bool ScreenTools::copyPicture() {
  const std::vector<uint32_t>& px = image_.composedPixels();
  const int w = image_.pictureWidth(), h = image_.pictureHeight();
  // With no picture there is nothing to copy: false without a report.
  if (px.empty() || w <= 0 || h <= 0) return false;
  // A bottom-up DIB, the form every program reads.
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + px.size() * 4);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = w;
  bh.biHeight = h;
  bh.biPlanes = 1;
  bh.biBitCount = 32;
  bh.biCompression = BI_RGB;
  bh.biSizeImage = static_cast<DWORD>(px.size() * 4);
  std::memcpy(dib.data(), &bh, sizeof bh);
  // Rows are written in reverse, as a positive biHeight means bottom row first: with h = 3, row 0
  // goes to place 2 and row 2 to place 0. At 32 bits a pixel the rows need no padding.
  for (int y = 0; y < h; ++y)
    std::memcpy(dib.data() + sizeof bh + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * 4,
                px.data() + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(w) * 4);
  if (putOnClipboard(form_.hwnd(), CF_DIB, dib.data(), dib.size())) return true;
  report(screentxt::CannotCopy, L": " + systemErrorText(GetLastError()));
  return false;
}

// ---- Saving -------------------------------------------------------------------------------

std::optional<std::wstring> askSavePath(HWND owner, const std::wstring& initial, const std::wstring& filterName) {
  std::vector<wchar_t> name(MAX_PATH * 4, L'\0');
  std::copy(initial.begin(), initial.begin() + std::min(initial.size(), name.size() - 1), name.begin());
  std::wstring filter = filterName + L" (*.csv)";
  filter += L'\0';
  filter += L"*.csv";
  filter += L'\0';
  filter += L'\0';
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrDefExt = L"csv";
  // The recording file lives in the current directory: the dialog must not move it.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&ofn)) return std::nullopt;  // cancelled (or the dialog failed: nothing to save to)
  return std::wstring(name.data());
}

DWORD saveFileWhole(const std::wstring& path, const std::string& data) {
  // Into a file beside the target, then over it: a failed write leaves the old file whole.
  const std::wstring part = path + L".part";
  HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const bool wrote = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
  const DWORD writeError = wrote ? 0 : (GetLastError() ? GetLastError() : ERROR_HANDLE_DISK_FULL);
  CloseHandle(f);
  if (!wrote || !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = wrote ? GetLastError() : writeError;
    DeleteFileW(part.c_str());
    return code ? code : ERROR_WRITE_FAULT;
  }
  return 0;
}

bool ScreenTools::saveData(const wchar_t* given) {
  std::wstring path;
  if (given) {
    path = given;
  } else {
    const auto chosen = askSavePath(form_.hwnd(), dataName_ + L".csv", text_(screentxt::CsvFiles));
    if (!chosen) return false;
    path = *chosen;
  }
  if (const DWORD code = saveFileWhole(path, csv())) {
    report(screentxt::CannotSave, path + L": " + systemErrorText(code));
    return false;
  }
  return true;
}

// ---- Measurements window --------------------------------------------------------------------

bool ScreenTools::toggleMeasurements() {
  if (info_ && IsWindowVisible(info_)) {
    ShowWindow(info_, SW_HIDE);
    return true;
  }
  if (!info_) {
    if (!registerFrameworkClass(kInfoClass, infoProc)) return false;
    std::wstring caption;
    caption.resize(256);
    caption.resize(static_cast<size_t>(GetWindowTextW(form_.hwnd(), caption.data(), 256)));
    caption = W(withoutAccessKey(U(text_(screentxt::Measurements)))) + L" - " + caption;
    // Right to left: the layout mirrored (the caption's buttons on the left) and the text
    // read right to left; its lines carry directional marks as well (shownMeasureText).
    const DWORD rtl = rightToLeft() ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0;
    info_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | rtl, kInfoClass, caption.c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, form_.hwnd(), nullptr, frameworkModule(),
                            nullptr);
    if (!info_) {
      logError("ScreenTools::toggleMeasurements", "cannot create the measurements window", GetLastError());
      return false;
    }
    infoText_ = CreateWindowExW(rightToLeft() ? WS_EX_RTLREADING : 0, L"STATIC", L"",
                                WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kInfoMargin, kInfoMargin, 100, 50, info_,
                                nullptr, frameworkModule(), nullptr);
    const auto font = SendMessageW(form_.hwnd(), WM_GETFONT, 0, 0);
    if (infoText_) SendMessageW(infoText_, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    RECT fr;
    GetWindowRect(form_.hwnd(), &fr);
    SetWindowPos(info_, nullptr, fr.right + 4, fr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  updateMeasurements();
  ShowWindow(info_, SW_SHOWNOACTIVATE);
  return true;
}

std::wstring ScreenTools::shownMeasureText() {
  const std::u16string t = measureText();
  return W(rightToLeft() ? rightToLeftLines(t) : t);
}

void ScreenTools::updateMeasurements() {
  if (!info_ || !infoText_) return;
  const std::wstring t = shownMeasureText();
  wchar_t old[1024];
  GetWindowTextW(infoText_, old, 1024);
  if (t == old) return;
  SetWindowTextW(infoText_, t.c_str());
  // Fit the window to the text.
  HDC dc = GetDC(infoText_);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(infoText_, WM_GETFONT, 0, 0)));
  RECT tr{0, 0, 0, 0};
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_CALCRECT | DT_NOPREFIX | (rightToLeft() ? DT_RTLREADING : 0));
  SelectObject(dc, oldFont);
  ReleaseDC(infoText_, dc);
  const int tw = std::max<int>(tr.right, 160) + 8, th = std::max<int>(tr.bottom, 16);
  SetWindowPos(infoText_, nullptr, 0, 0, tw, th, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT wr{0, 0, tw + 2 * kInfoMargin, th + 2 * kInfoMargin};
  AdjustWindowRectEx(&wr, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  SetWindowPos(info_, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Tooltip ------------------------------------------------------------------------------

void ScreenTools::createTip() {
  // Made on first use: a window whose tools are never used has no window more.
  tipCreated_ = true;
  // tipCreated_ is already set, so a failed creation is logged once and not repeated on every
  // mouse move.
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_.hwnd(), nullptr,
                         frameworkModule(), nullptr);
  if (tip_) {
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every comctl32 version
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = image_.hwnd();
    // Window and id together name the tool; showTip and hideTip must pass the same pair to reach
    // it.
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 800);  // lines break only at our CR LF
  } else {
    logError("ScreenTools", "cannot create the tooltip", GetLastError());
  }
}

void ScreenTools::showTip(const std::u16string& text) {
  if (!tipCreated_) createTip();
  if (!tip_) return;
  const std::wstring t = W(text);
  TTTOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.hwnd = image_.hwnd();
  ti.uId = 1;
  // Each of these messages shows the tooltip anew (placed topmost and painted again): only
  // what changed is sent, so that a tooltip under a resting pointer costs nothing while
  // its text stays the same. A new text is sized by the placing that follows it.
  const bool shown = !tipText_.empty(), newText = t != tipText_;
  if (newText) {
    tipText_ = t;
    ti.lpszText = tipText_.data();
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  POINT p{tipX_ + kTipOffsetX, tipY_ + kTipOffsetY};
  ClientToScreen(image_.hwnd(), &p);
  if (!shown || newText || p.x != tipAt_.x || p.y != tipAt_.y) {
    tipAt_ = p;
    SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(p.x, p.y));
  }
  if (!shown) SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

void ScreenTools::hideTip() {
  // An empty tipText_ means that the tooltip is hidden. Clearing it also makes the next showTip
  // send its text again.
  if (tipText_.empty()) return;
  tipText_.clear();
  if (!tip_) return;
  TTTOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.hwnd = image_.hwnd();
  ti.uId = 1;
  SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
}

void ScreenTools::mouseMove(int x, int y) {
  if (dragging_) {
    if (image_.mouseKeys() & MK_LBUTTON) {
      dragTo(x, y);
      overlayKey_ = ~overlayKey_;
      updateOverlay();
      return;
    }
    dragging_ = false;  // released outside our sight
  }
  tipX_ = x;
  tipY_ = y;
  tipBehind_ = false;
  const std::u16string t = tipText(x);
  if (t.empty()) hideTip();
  else showTip(t);
}

void ScreenTools::mouseLeave() {
  tipX_ = tipY_ = -1;
  tipBehind_ = false;
  hideTip();
}

// ---- Clicks and markers -------------------------------------------------------------------

void ScreenTools::mouseDown(int x, int y, unsigned keys) {
  // Our controls' class keeps single clicks fast, so the double click is told here.
  const DWORD now = GetTickCount();
  const bool shift = (keys & MK_SHIFT) != 0;
  // Only two clicks of one kind make a double click: marker B set by a shift+click close
  // to marker A is a second marker, not a request to clear both.
  const bool twice = shift == lastClickShift_ && now - lastClick_ <= GetDoubleClickTime() &&
                     std::abs(x - lastClickAt_.x) * 2 <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                     std::abs(y - lastClickAt_.y) * 2 <= GetSystemMetrics(SM_CYDOUBLECLK);
  if (twice) {
    clearMarkers();
    lastClickAt_ = {-100, -100};
  } else {
    setMarker(shift ? 1 : 0, x);
    lastClick_ = now;
    lastClickAt_ = {x, y};
    lastClickShift_ = shift;
  }
  overlayKey_ = ~overlayKey_;  // forces the overlay to be drawn again
  follow();  // the user acted: everything follows at once
}

// ---- Overlay and refresh --------------------------------------------------------------------

void ScreenTools::onTimer(HWND, UINT, UINT_PTR id, DWORD) {
  const MaskedFpu fpu;
  auto* self = reinterpret_cast<ScreenTools*>(id);
  self->tipBehind_ = false;
  self->follow();
}

void ScreenTools::updateTimer() {
  const bool want = overlayOn_ || tipBehind_;
  if (want == timerOn_) return;
  timerOn_ = want;
  if (want) SetTimer(form_.hwnd(), reinterpret_cast<UINT_PTR>(this), kFollowMs, &ScreenTools::onTimer);
  else KillTimer(form_.hwnd(), reinterpret_cast<UINT_PTR>(this));
}

void ScreenTools::updateOverlay() {
  const bool want = hasReference() || hasMarkers() || labels_ || meterOverlay();
  if (want != overlayOn_) {
    overlayOn_ = want;
    if (want) image_.setOverlay([this](uint32_t* px, int w, int h) { compose(px, w, h); });
    else image_.setOverlay(nullptr);  // the plain picture again, exactly as drawn
    updateTimer();
    overlayKey_ = overlayKey();
    return;
  }
  if (!want) return;
  const uint64_t key = overlayKey();
  if (key != overlayKey_) {
    overlayKey_ = key;
    image_.overlayChanged();
  }
}

void ScreenTools::refresh() {
  updateOverlay();
  // The tooltip under a resting pointer follows at the timer's pace: its text and the
  // tooltip window's round trips would otherwise be part of every point.
  if (tipX_ >= 0 && !tipBehind_) {
    tipBehind_ = true;
    updateTimer();
  }
  if (info_ && IsWindowVisible(info_)) updateMeasurements();
}

void ScreenTools::follow() {
  updateOverlay();
  if (tipX_ >= 0) mouseMove(tipX_, tipY_);
  if (info_ && IsWindowVisible(info_)) updateMeasurements();
  updateTimer();
}

}  // namespace kv::ui
