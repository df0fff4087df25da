// TransparentButton: a flat toggle or push button with a frame, a caption or a glyph.
#include "ui/TransparentButton.h"

#include "ui/App.h"
#include "ui/ControlIds.h"

#include <windowsx.h>

namespace kv::ui {
namespace {

// Draws `width` nested one-pixel frames; sunken swaps the light and dark sides.
void drawFrame(HDC dc, RECT r, int width, bool sunken) {
  const Color light = clWhite, dark = RGB(64, 64, 64);
  for (int i = 0; i < width; ++i) {
    HPEN tl = CreatePen(PS_SOLID, 1, sunken ? dark : light);
    HPEN br = CreatePen(PS_SOLID, 1, sunken ? light : dark);
    HGDIOBJ old = SelectObject(dc, tl);
    // LineTo leaves out its end point, so the second pen starts on the top right corner and stops
    // short of the bottom left one, which the first pen has drawn.
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, br);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    // A pen still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(tl);
    DeleteObject(br);
    InflateRect(&r, -1, -1);
  }
}

}  // namespace

TransparentButton::~TransparentButton() {
  if (glyph_) DeleteObject(glyph_);
}

bool TransparentButton::create(const Args& a) {
  args_ = commonArgs(a);
  groupIndex_ = a.groupIndex;
  allowAllUp_ = a.allowAllUp;
  // Without a group the requested down state is dropped, which keeps push buttons up from the
  // start.
  down_ = groupIndex_ > 0 && a.down;
  borderWidth_ = a.borderWidth < 0 ? 0 : a.borderWidth;
  if (a.glyphModule && a.glyphName) setGlyph(a.glyphModule, a.glyphName);
  if (!createCustom(L"KvUiTransparentButton")) return false;
  // Needs the window, since the siblings are found through its parent. If several buttons of a
  // group are created down, the last one wins.
  if (down_) releaseOthersInGroup();
  return true;
}

bool TransparentButton::setGlyph(HMODULE module, const wchar_t* name) {
  auto* bmp = static_cast<HBITMAP>(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, 0));
  if (!bmp) {
    logError("TransparentButton::setGlyph", "LoadImageW failed", GetLastError());
    return false;
  }
  // The old bitmap is freed only once the new one has loaded, so a failed load leaves the button's
  // picture intact.
  if (glyph_) DeleteObject(glyph_);
  glyph_ = bmp;
  invalidate();
  return true;
}

void TransparentButton::setDown(bool down) {
  if (groupIndex_ == 0) return;  // a push button is never down
  if (down == down_) return;
  // This refusal does not block switching within a group: releaseOthersInGroup() clears down_ on
  // the siblings directly instead of calling setDown().
  if (!down && !allowAllUp_) return;  // without all-up, one of the group stays down
  down_ = down;
  if (down_) releaseOthersInGroup();
  invalidate();
}

void TransparentButton::setBorderWidth(int width) {
  if (width < 0) width = 0;
  if (width == borderWidth_) return;
  borderWidth_ = width;
  invalidate();
}

void TransparentButton::releaseOthersInGroup() {
  if (!hwnd_) return;
  HWND parent = GetParent(hwnd_);
  for (HWND s = GetWindow(parent, GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) {
    // Siblings can be controls of other kinds; the cast gives null for those and they are skipped.
    auto* other = dynamic_cast<TransparentButton*>(fromHwnd(s));
    if (other && other != this && other->groupIndex_ == groupIndex_ && other->down_) {
      other->down_ = false;
      other->invalidate();
    }
  }
}

// Clicking a button that is already down, without allowAllUp, leaves the state alone but still
// runs onClick.
void TransparentButton::click() {
  if (!args_.enabled) return;
  if (groupIndex_ > 0) {
    if (!down_) {
      setDown(true);
    } else if (allowAllUp_) {
      setDown(false);
    }
  }
  if (onClick) onClick();
}

void TransparentButton::paint(HDC dc, const RECT& client) {
  if (args_.color == clNone) {
    paintBackdrop(dc, client);
  } else {
    HBRUSH b = CreateSolidBrush(args_.color);
    FillRect(dc, &client, b);
    DeleteObject(b);
  }
  const bool sunken = down_ || pressed_;
  drawFrame(dc, client, borderWidth_, sunken);
  const int shift = sunken ? 1 : 0;
  if (glyph_) {
    BITMAP info{};
    GetObjectW(glyph_, sizeof info, &info);
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, glyph_);
    // A 16 pixel wide bitmap in a 40 pixel client area lands at x = 12, or 13 when sunken, so the
    // content moves with the pressed look.
    const int x = (client.right - info.bmWidth) / 2 + shift;
    const int y = (client.bottom - info.bmHeight) / 2 + shift;
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, src, 0, 0, SRCCOPY);
    // Taking the glyph out of the memory DC leaves it free to be deleted or selected again at the
    // next paint.
    SelectObject(src, old);
    DeleteDC(src);
  }
  if (!args_.caption.empty()) {
    HGDIOBJ old = SelectObject(dc, font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, args_.enabled ? args_.fontColor : clGray);
    RECT r = client;
    OffsetRect(&r, shift, shift);
    DrawTextW(dc, args_.caption.c_str(), -1, &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
}

bool TransparentButton::handle(UINT msg, WPARAM, LPARAM lp, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case kButtonGetDown:
      *result = down_ ? 1 : 0;
      return true;
    case BM_CLICK:
      click();
      return true;
    case WM_LBUTTONDOWN:
      if (!args_.enabled) return true;
      pressed_ = true;
      // Capture brings the button-up message here even when the mouse is released outside the
      // button.
      SetCapture(hwnd_);
      invalidate();
      return true;
    case WM_MOUSEMOVE:
      if (pressed_ && GetCapture() != hwnd_) pressed_ = false;
      return true;
    case WM_LBUTTONUP: {
      if (!pressed_) return true;
      // Cleared before ReleaseCapture(), which sends WM_CAPTURECHANGED at once; that handler then
      // finds no press to cancel.
      pressed_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      RECT r;
      GetClientRect(hwnd_, &r);
      // Under capture the point may lie left of or above the button, so the coordinates must be
      // read as signed values.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      invalidate();
      if (PtInRect(&r, p)) click();
      return true;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture during a press, for example to another window, cancels it without a
      // click.
      if (pressed_) {
        pressed_ = false;
        invalidate();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace kv::ui
