// CheckBox: a standard auto check box whose colours come from its WM_CTLCOLOR* answer.
#include "ui/CheckBox.h"

namespace kv::ui {

CheckBox::~CheckBox() {
  if (brush_) DeleteObject(brush_);
}

bool CheckBox::create(const Args& a) {
  args_ = commonArgs(a);
  checked_ = a.checked;
  brush_ = CreateSolidBrush(args_.color);
  if (!createWindow(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP)) return false;
  if (checked_) SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
  return true;
}

// The button toggles itself on a click, so while the window exists its own answer counts; checked_
// stands in before creation and after destruction.
bool CheckBox::checked() const {
  if (!hwnd_) return checked_;
  return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::setChecked(bool checked) {
  // Compares with the live state, since a BM_SETCHECK from outside changes the button without
  // touching checked_.
  if (checked == this->checked()) return;
  checked_ = checked;
  if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::onReflected(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  switch (msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, args_.enabled ? args_.fontColor : clGray);
      SetBkColor(dc, args_.color);
      // The system paints with the returned brush after this handler has ended, so it stays in
      // brush_ and is not deleted here.
      if (!brush_) brush_ = CreateSolidBrush(args_.color);
      *result = reinterpret_cast<LRESULT>(brush_);
      return true;
    }
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        // BN_CLICKED arrives after the button has toggled, so this stores the new state before
        // onClick runs.
        checked_ = checked();
        if (onClick) onClick();
        *result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void CheckBox::onWindowGone() {
  // Keep the last state for readers after the window is gone.
  if (hwnd_) checked_ = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::onAppearanceChanged() {
  // A brush's colour is fixed when it is made, so a colour change needs a new one.
  if (brush_) DeleteObject(brush_);
  brush_ = CreateSolidBrush(args_.color);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

}  // namespace kv::ui
