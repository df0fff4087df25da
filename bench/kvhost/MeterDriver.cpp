#include "bench/kvhost/MeterDriver.h"

#include "bench/kvhost/Utf.h"
#include "ui/ControlIds.h"

namespace kv::host {

namespace {

struct FindOwned {
  HWND app;
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK findOwnedProc(HWND h, LPARAM l) {
  auto* f = reinterpret_cast<FindOwned*>(l);
  wchar_t name[64];
  if (GetClassNameW(h, name, 64) && lstrcmpW(name, f->cls) == 0 && GetWindow(h, GW_OWNER) == f->app) {
    f->found = h;  // top-level windows enumerate newest first
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collectChildProc(HWND h, LPARAM l) {
  auto* map = reinterpret_cast<std::unordered_map<int, HWND>*>(l);
  map->emplace(GetDlgCtrlID(h), h);  // the first in walk order wins, as a search would find it
  return TRUE;
}

LPARAM centre(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return MAKELPARAM(rc.right / 2, rc.bottom / 2);
}

}  // namespace

HWND findOwnedWindow(HWND app, const wchar_t* cls) {
  FindOwned f{app, cls, nullptr};
  EnumWindows(findOwnedProc, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

HWND MeterDriver::control(int id) const {
  auto it = controls_.find(id);
  if (it != controls_.end() && IsWindow(it->second)) return it->second;
  // First use, or the control went: walk the window again.
  controls_.clear();
  if (IsWindow(meter_)) EnumChildWindows(meter_, collectChildProc, reinterpret_cast<LPARAM>(&controls_));
  it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

bool MeterDriver::need(int id, const char* name, HWND& h, std::string& error) const {
  h = control(id);
  if (!h) error = std::string("the meter window has no control ") + name + " (id " + std::to_string(id) + ")";
  return h != nullptr;
}

bool MeterDriver::setKnob(int id, const char* name, int position, int lowest, std::string& error) {
  HWND h;
  if (!need(id, name, h, error)) return false;
  // To the lowest position, then up in steps of ten and of one: every step is a change
  // that the window sees, as when a user turns the knob.
  SendMessageW(h, WM_KEYDOWN, VK_HOME, 0);
  int at = lowest;
  while (position - at >= 10) { SendMessageW(h, WM_KEYDOWN, VK_PRIOR, 0); at += 10; }
  while (at < position) { SendMessageW(h, WM_KEYDOWN, VK_RIGHT, 0); ++at; }
  SendMessageW(h, WM_LBUTTONUP, 0, centre(h));
  const LRESULT got = SendMessageW(h, ui::kKnobGetPos, 0, 0);
  if (got != position) {
    error = std::string("the knob ") + name + " stands at " + std::to_string(got) + " instead of " + std::to_string(position);
    return false;
  }
  return true;
}

bool MeterDriver::click(int id, const char* name, std::string& error) {
  HWND h;
  if (!need(id, name, h, error)) return false;
  if (!IsWindowEnabled(h)) {
    error = std::string("the button ") + name + " is disabled";
    return false;
  }
  const LPARAM at = centre(h);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(h, WM_LBUTTONUP, 0, at);
  return true;
}

bool MeterDriver::isDown(int id) const {
  HWND h = control(id);
  return h && SendMessageW(h, ui::kButtonGetDown, 0, 0) == 1;
}

bool MeterDriver::setCheck(int id, const char* name, bool checked, std::string& error) {
  HWND h;
  if (!need(id, name, h, error)) return false;
  if ((SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) SendMessageW(h, BM_CLICK, 0, 0);
  if ((SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) {
    error = std::string("the check box ") + name + " did not change";
    return false;
  }
  return true;
}

bool MeterDriver::typeClock(int id, const char* name, const std::string& text, std::string& error) {
  HWND h;
  if (!need(id, name, h, error)) return false;
  // Typed digit by digit from the first position; the mask keeps the colons.
  SendMessageW(h, WM_SETFOCUS, 0, 0);
  SendMessageW(h, EM_SETSEL, 0, 0);
  for (char c : text)
    if (c >= '0' && c <= '9') SendMessageW(h, WM_CHAR, static_cast<WPARAM>(c), 0);
  const std::wstring want(text.begin(), text.end());
  if (this->text(id) != want) {
    // Some edit paths place the caret differently; the mask also filters WM_SETTEXT.
    SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(want.c_str()));
  }
  const std::wstring got = this->text(id);
  if (got != want) {
    error = std::string("the field ") + name + " shows '" + toUtf8(std::u16string(got.begin(), got.end())) +
            "' after typing '" + text + "'";
    return false;
  }
  return true;
}

std::wstring MeterDriver::text(int id) const {
  HWND h = control(id);
  if (!h) return {};
  wchar_t buf[512];
  const int n = GetWindowTextW(h, buf, 512);
  return std::wstring(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace kv::host
