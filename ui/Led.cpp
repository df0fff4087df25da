// Led: a round lamp, steady or blinking once a second.
#include "ui/Led.h"

#include "ui/ControlIds.h"

#include <algorithm>

namespace kv::ui {

// A lamp phase and a blinking flag decide what is painted, and a window timer flips the phase
// while the flag is set. The window is created before setBlinking() because the timer belongs to
// it. Setters repaint only when the visible result changes.
bool Led::create(const Args& a) {
  args_ = commonArgs(a);
  litColor_ = a.litColor;
  darkColor_ = a.darkColor;
  lit_ = a.lit;
  if (!createCustom(L"KvUiLed")) return false;
  setBlinking(a.blinking);
  return true;
}

void Led::setLit(bool lit) {
  if (lit == lit_) return;
  lit_ = lit;
  invalidate();
}

void Led::setBlinking(bool blinking) {
  if (blinking == blinking_) return;
  blinking_ = blinking;
  // Without a window only the flag is stored, as there is nothing to attach the timer to.
  if (!hwnd_) return;
  if (blinking_) SetTimer(hwnd_, kBlinkTimer, kBlinkIntervalMs, nullptr);
  else KillTimer(hwnd_, kBlinkTimer);
}

void Led::setLitColor(Color c) {
  if (c == litColor_) return;
  litColor_ = c;
  // The lit colour is on screen only in the lit phase; otherwise the next flip shows it.
  if (lit_) invalidate();
}

void Led::setDarkColor(Color c) {
  if (c == darkColor_) return;
  darkColor_ = c;
  if (!lit_) invalidate();
}

void Led::paint(HDC dc, const RECT& client) {
  if (args_.color == clNone) {
    paintBackdrop(dc, client);
  } else {
    HBRUSH b = CreateSolidBrush(args_.color);
    FillRect(dc, &client, b);
    DeleteObject(b);
  }
  // A default 17 by 17 client gives d = 16 at (0,0); the highlight then is 16/5 = 3 wide and
  // starts at (4,4).
  const int d = std::min(client.right, client.bottom) - 1;
  const int x = (client.right - d) / 2, y = (client.bottom - d) / 2;
  HBRUSH lamp = CreateSolidBrush(lit_ ? litColor_ : darkColor_);
  HPEN rim = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HGDIOBJ oldBrush = SelectObject(dc, lamp);
  HGDIOBJ oldPen = SelectObject(dc, rim);
  Ellipse(dc, x, y, x + d, y + d);
  // A small highlight in the upper left.
  HBRUSH shine = CreateSolidBrush(clWhite);
  SelectObject(dc, shine);
  SelectObject(dc, GetStockObject(NULL_PEN));
  const int s = std::max(2, d / 5);
  Ellipse(dc, x + d / 4, y + d / 4, x + d / 4 + s, y + d / 4 + s);
  // The original brush and pen must be back in the DC before ours are deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(lamp);
  DeleteObject(rim);
  DeleteObject(shine);
}

bool Led::handle(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case kLedGetLit:
      *result = lit_ ? 1 : 0;
      return true;
    case kLedGetBlinking:
      *result = blinking_ ? 1 : 0;
      return true;
    case WM_TIMER:
      if (wp != kBlinkTimer) return false;
      // A WM_TIMER already in the queue can still arrive after KillTimer; the flag keeps it from
      // changing the phase.
      if (blinking_) {
        lit_ = !lit_;
        invalidate();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace kv::ui
