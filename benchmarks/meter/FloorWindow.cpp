/*
 * Repaints a mock meter screen one point at a time. A point message reaches formProc, which calls
 * point(); that draws the chosen phase into the memory canvas, marks the changed rectangle and
 * pumps messages, so the sender gets its answer only after the paints have been handled.
 * screenProc just copies from the canvas. mes_ carries the trace from one point to the next, and
 * its meaning depends on the phase: a row per column, or in Response the last heights of the two
 * curves.
 */
#include "FloorWindow.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>

namespace kvbench {
namespace {

constexpr int kPicW = 371, kPicH = 328;

// Windows yields WM_PAINT only when the queue holds nothing else, so the loop goes on until the
// invalidated areas have been repainted.
void pumpPending() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// No background brush is set, so erasing is left to the window procedures.
void registerClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
}

}  // namespace

FloorWindow::FloorWindow(HMODULE bitmapModule) {
  source_ = static_cast<HBITMAP>(LoadImageW(bitmapModule, L"OSCILLO", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  sourceDC_ = CreateCompatibleDC(nullptr);
  oldSource_ = SelectObject(sourceDC_, source_);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kPicW;
  bi.bmiHeader.biHeight = -kPicH;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dib_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  canvas_ = CreateCompatibleDC(nullptr);
  oldCanvas_ = SelectObject(canvas_, dib_);
  white_ = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  black_ = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  red_ = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  reload();
  std::fill(std::begin(mes_), std::end(mes_), 150);

  registerClass(L"KvFloorForm", formProc);
  registerClass(L"KvFloorScreen", screenProc);
  registerClass(L"KvFloorLabel", labelProc);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT r{0, 0, 581, 352};
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
  form_ = CreateWindowExW(WS_EX_DLGMODALFRAME, L"KvFloorForm", L"floor", style, 40, 40, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!form_) return;
  // Messages sent during creation arrive before this pointer is stored, which is why the
  // procedures test self for null.
  SetWindowLongPtrW(form_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Captions first so that they lie above the screen, which clips them out.
  current_ = CreateWindowExW(0, L"KvFloorLabel", L"0.000 A", WS_CHILD | WS_VISIBLE, 260, 60, 60, 13, form_,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  clock_ = CreateWindowExW(0, L"KvFloorLabel", L"00:00:00:000000", WS_CHILD | WS_VISIBLE, 260, 79, 100, 13,
                           form_, nullptr, GetModuleHandleW(nullptr), nullptr);
  screen_ = CreateWindowExW(0, L"KvFloorScreen", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 1, kPicW,
                            kPicH, form_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(screen_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowPos(screen_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(form_, SW_SHOWNA);
  UpdateWindow(form_);
}

FloorWindow::~FloorWindow() {
  // The window goes first, and its children with it, so no paint can reach the canvas any more.
  // The bitmaps are selected out before they are deleted; the pens are not, so they go after the
  // DC that may still hold one.
  if (form_) DestroyWindow(form_);
  SelectObject(canvas_, oldCanvas_);
  SelectObject(sourceDC_, oldSource_);
  DeleteDC(canvas_);
  DeleteDC(sourceDC_);
  DeleteObject(dib_);
  DeleteObject(source_);
  DeleteObject(white_);
  DeleteObject(black_);
  DeleteObject(red_);
}

void FloorWindow::reload() { BitBlt(canvas_, 0, 0, kPicW, kPicH, sourceDC_, 0, 0, SRCCOPY); }

// A sine of height 100 around row 150, so the rows stay within 50 to 250: column 0 gives 150,
// column 14 gives 50.
int FloorWindow::row(int column) const {
  return 150 - static_cast<int>(std::lround(100.0 * std::sin(column / 9.0)));
}

void FloorWindow::point(int column) {
  RECT changed{};
  switch (work_) {
    case FloorWork::Filling: {
      // The clamp keeps x - 1 and x inside mes_ whatever column comes; row() still takes the
      // unclamped column.
      const int x = std::clamp(column, 1, 359);
      const int y = row(column);
      SelectObject(canvas_, white_);
      MoveToEx(canvas_, x - 1, mes_[x - 1], nullptr);
      LineTo(canvas_, x, y);
      changed = RECT{x - 1, std::min(mes_[x - 1], y), x + 1, std::max(mes_[x - 1], y) + 1};
      mes_[x] = y;
      break;
    }
    case FloorWork::Scrolling: {
      reload();
      SelectObject(canvas_, white_);
      for (int c = 0; c < 359; ++c) {
        mes_[c] = mes_[c + 1];
        if (c == 0) MoveToEx(canvas_, 0, mes_[0], nullptr);
        else LineTo(canvas_, c, mes_[c]);
      }
      mes_[359] = row(column);
      LineTo(canvas_, 359, mes_[359]);
      changed = RECT{0, 0, 360, 301};
      break;
    }
    case FloorWork::Cyclic: {
      reload();
      const int x = column % 300;
      SelectObject(canvas_, white_);
      for (int c = 0; c < 300; ++c) {
        // Leaves out the segment that ends at the write column: with column 310, x is 10 and the
        // line from 9 to 10 is missing. The one from 10 to 11 still starts at the old height,
        // since mes_[x] changes only after the loop.
        if (c == x) continue;
        MoveToEx(canvas_, c == 0 ? 0 : c - 1, mes_[c == 0 ? 0 : c - 1], nullptr);
        LineTo(canvas_, c == 0 ? 1 : c, mes_[c]);
      }
      mes_[x] = row(column);
      SelectObject(canvas_, black_);
      MoveToEx(canvas_, x, mes_[x], nullptr);
      // LineTo leaves out its end point, so this sets the single pixel at x.
      LineTo(canvas_, x + 1, mes_[x]);
      changed = RECT{0, 0, 301, 301};
      break;
    }
    case FloorWork::Response: {
      // Three pixels per point and 120 points per sweep: column 125 gives i1 = 15. amp lies in
      // rows 25 to 125 and phase in 175 to 275, so the two curves never cross.
      const int i1 = 3 * (column % 120);
      if (i1 == 0) reload();
      const int amp = row(column) / 2, phase = 150 + row(column + 40) / 2;
      SelectObject(canvas_, red_);
      // A new sweep has no earlier point to join, so its first segment starts at its own height.
      MoveToEx(canvas_, i1, i1 == 0 ? phase : mes_[1], nullptr);
      LineTo(canvas_, i1 + 3, phase);
      mes_[1] = phase;
      SelectObject(canvas_, white_);
      MoveToEx(canvas_, i1, i1 == 0 ? amp : mes_[0], nullptr);
      LineTo(canvas_, i1 + 3, amp);
      mes_[0] = amp;
      changed = i1 == 0 ? RECT{0, 0, kPicW, kPicH} : RECT{i1, 0, i1 + 4, 301};
      break;
    }
  }
  GdiFlush();
  InvalidateRect(screen_, &changed, FALSE);
  if (work_ != FloorWork::Response) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%d.%03d mA", column % 1000, column % 997);
    SetWindowTextW(current_, text);
    // Setting the text of a window of this class does not repaint it, hence the explicit
    // invalidation.
    InvalidateRect(current_, nullptr, FALSE);
    std::swprintf(text, 32, L"00:00:00:%06d", column * 33);
    SetWindowTextW(clock_, text);
    InvalidateRect(clock_, nullptr, FALSE);
  }
  pumpPending();
}

LRESULT CALLBACK FloorWindow::formProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<FloorWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && msg == kPoint) {
    self->point(static_cast<int>(lp));
    return 0;
  }
  if (self && msg == kFollowUp) return 0;
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(h, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK FloorWindow::screenProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<FloorWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  // Claiming the erase avoids a flash of background; the blit below covers the whole dirty area
  // anyway.
  if (msg == WM_ERASEBKGND) return 1;
  if (self && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, self->canvas_, r.left, r.top, SRCCOPY);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK FloorWindow::labelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    // The erase was skipped, so the old digits must be covered before transparent text is drawn.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    wchar_t text[64];
    const int n = GetWindowTextW(h, text, 64);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, text, n, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace kvbench
