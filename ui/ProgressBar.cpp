// ProgressBar: the recording fill, a solid bar from green to red with its percentage.
#include "ui/ProgressBar.h"

#include "ui/ControlIds.h"

#include <algorithm>
#include <string>

namespace kv::ui {

// Keeps one position, held to 0..100, and paints it as a bar growing from the left with the
// percentage over it. setPosition repaints only on a real change, and paint and handle read the
// same field.
bool ProgressBar::create(const Args& a) {
  args_ = commonArgs(a);
  position_ = std::clamp(a.position, 0, 100);
  return createCustom(L"KvUiProgressBar");
}

void ProgressBar::setPosition(int position) {
  position = std::clamp(position, 0, 100);
  if (position == position_) return;
  position_ = position;
  invalidate();
}

Color ProgressBar::barColor(int position) {
  const int p = std::clamp(position, 0, 100);
  // Integer division rounds down: 25 gives red 6375 / 100 = 63 and green 19125 / 100 = 191.
  return RGB(255 * p / 100, 255 * (100 - p) / 100, 0);
}

void ProgressBar::paint(HDC dc, const RECT& client) {
  HBRUSH back = CreateSolidBrush(args_.color);
  FillRect(dc, &client, back);
  DeleteObject(back);
  RECT bar = client;
  // Multiplying before dividing keeps the fraction: 250 pixels at 33 give 8250 / 100 = 82, while
  // 33 / 100 alone would be 0.
  bar.right = client.left + (client.right - client.left) * position_ / 100;
  if (bar.right > bar.left) {
    HBRUSH b = CreateSolidBrush(barColor(position_));
    FillRect(dc, &bar, b);
    DeleteObject(b);
  }
  const std::wstring text = std::to_wstring(position_) + L"%";
  HGDIOBJ old = SelectObject(dc, font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, args_.fontColor);
  RECT r = client;
  DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

bool ProgressBar::handle(UINT msg, WPARAM, LPARAM, LRESULT* result) {
  if (msg != kProgressGetPos) return false;
  *result = position_;
  return true;
}

}  // namespace kv::ui
