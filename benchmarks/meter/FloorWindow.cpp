#include "FloorWindow.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "timemeter/core/Scales.h"
#include "ui/ControlIds.h"

namespace kvbench {
namespace {

constexpr int kPicW = 371, kPicH = 328;
FloorWindow* g_serving = nullptr;  // the floor that serves a meter, while one does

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

// The trace logic's canvas over the floor's DIB; remembers what it changed.
class FloorWindow::Canvas final : public kv::TraceCanvas {
 public:
  explicit Canvas(FloorWindow& f) : f_(f) {}
  void reloadScreen() override {
    f_.reload();
    changed_ = RECT{0, 0, kPicW, kPicH};
  }
  void setPen(uint32_t colour) override {
    SelectObject(f_.canvas_, colour == kv::kPenBlack ? f_.black_ : colour == kv::kPenRed ? f_.red_ : f_.white_);
  }
  void moveTo(int32_t x, int32_t y) override {
    MoveToEx(f_.canvas_, x, y, nullptr);
    x_ = x;
    y_ = y;
  }
  void lineTo(int32_t x, int32_t y) override {
    LineTo(f_.canvas_, x, y);
    const RECT seg{std::min(x_, x), std::min(y_, y), std::max(x_, x) + 1, std::max(y_, y) + 1};
    UnionRect(&changed_, &changed_, &seg);
    x_ = x;
    y_ = y;
  }
  const RECT& changed() const { return changed_; }

 private:
  FloorWindow& f_;
  RECT changed_{};
  int32_t x_ = 0, y_ = 0;
};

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
  registerClass(L"KvFloorLed", ledProc);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT r{0, 0, 581, 352};
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
  form_ = CreateWindowExW(WS_EX_DLGMODALFRAME, L"KvFloorForm", L"floor", style, 40, 40, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!form_) return;
  SetWindowLongPtrW(form_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The captions beside the screen, as the meter places its read-outs.
  current_ = CreateWindowExW(0, L"STATIC", L"0.000 A", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 400, 60, 80,
                             13, form_, nullptr, GetModuleHandleW(nullptr), nullptr);
  clock_ = CreateWindowExW(0, L"STATIC", L"00:00:00:000000", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 400, 79,
                           110, 13, form_, nullptr, GetModuleHandleW(nullptr), nullptr);
  led_ = CreateWindowExW(0, L"KvFloorLed", L"", WS_CHILD | WS_VISIBLE, 400, 100, 12, 12, form_, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(led_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  screen_ = CreateWindowExW(0, L"KvFloorScreen", L"", WS_CHILD | WS_VISIBLE, 0, 1, kPicW, kPicH, form_, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(screen_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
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
        if (c == x) continue;
        MoveToEx(canvas_, c == 0 ? 0 : c - 1, mes_[c == 0 ? 0 : c - 1], nullptr);
        LineTo(canvas_, c == 0 ? 1 : c, mes_[c]);
      }
      mes_[x] = row(column);
      SelectObject(canvas_, black_);
      MoveToEx(canvas_, x, mes_[x], nullptr);
      LineTo(canvas_, x + 1, mes_[x]);
      changed = RECT{0, 0, 301, 301};
      break;
    }
    case FloorWork::Response: {
      const int i1 = 3 * (column % 120);
      if (i1 == 0) reload();
      const int amp = row(column) / 2, phase = 150 + row(column + 40) / 2;
      SelectObject(canvas_, red_);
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
  if (work_ == FloorWork::Response) {
    show(changed, nullptr, nullptr);
    return;
  }
  wchar_t current[32], clock[32];
  std::swprintf(current, 32, L"%d.%03d mA", column % 1000, column % 997);
  std::swprintf(clock, 32, L"00:00:00:%06d", column * 33);
  show(changed, current, clock);
}

// The end of every point: the changed part of the screen copied to the window, the two
// captions set (their controls paint them) and the pending messages served.
void FloorWindow::show(const RECT& changed, const wchar_t* current, const wchar_t* clock) {
  GdiFlush();
  if (HDC dc = GetDC(screen_)) {
    BitBlt(dc, changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top, canvas_,
           changed.left, changed.top, SRCCOPY);
    ReleaseDC(screen_, dc);
  }
  if (current) SetWindowTextW(current_, current);
  if (clock) SetWindowTextW(clock_, clock);
  pumpPending();
}

void FloorWindow::setLed(bool lit) {
  if (lit == ledLit_) return;
  ledLit_ = lit;
  InvalidateRect(led_, nullptr, FALSE);
}

// 0x401 of a served meter: the time-base follow-up and the LED.
void FloorWindow::meterTimeBase(kv::TVarDll& rec) {
  std::optional<double> parameter1;
  double value = 0;
  if (kv::DynVar<double>(rec.Parms).read(kv::param::ExternalTimeBase, value)) parameter1 = value;
  Canvas c(*this);
  const kv::TimeBaseLed led = kv::followTimeBase(rec, parameter1, c);
  if (c.changed().right > 0) show(c.changed(), nullptr, nullptr);
  setLed(led == kv::TimeBaseLed::Lit);
}

// 0x400 of a served meter: the read-outs and the trace point.
void FloorWindow::meterPoint(kv::TVarDll& rec, uint32_t bits) {
  rec.ri = bits;
  const std::u16string current = kv::mun(rec.r1) + u"A";
  const std::u16string clock = kv::MmSs(rec.Dxt2);
  Canvas c(*this);
  kv::drawTracePoint(rec, settings_, c);
  show(c.changed(), reinterpret_cast<const wchar_t*>(current.c_str()), reinterpret_cast<const wchar_t*>(clock.c_str()));
}

FloorWindow::Serving::Serving(FloorWindow& floor, HWND meter, kv::TraceSettings settings) : meter_(meter) {
  floor.settings_ = settings;
  g_serving = &floor;
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(meter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FloorWindow::meterProc)));
  floor.meterPrevious_ = previous_;
}

FloorWindow::Serving::~Serving() {
  SetWindowLongPtrW(meter_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  g_serving = nullptr;
}

LRESULT CALLBACK FloorWindow::meterProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  FloorWindow* f = g_serving;
  if (f && (msg == kPoint || msg == kFollowUp)) {
    auto* rec = reinterpret_cast<kv::TVarDll*>(CallWindowProcW(f->meterPrevious_, h, kv::ui::kMeterGetRecord, 0, 0));
    if (rec && msg == kPoint) f->meterPoint(*rec, static_cast<uint32_t>(wp & 0xFFFFFFFFu));
    if (rec && msg == kFollowUp) f->meterTimeBase(*rec);
    return 0;
  }
  return CallWindowProcW(f ? f->meterPrevious_ : DefWindowProcW, h, msg, wp, lp);
}

LRESULT CALLBACK FloorWindow::formProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<FloorWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && msg == kPoint) {
    self->point(static_cast<int>(lp));
    return 0;
  }
  if (self && msg == kFollowUp) {
    self->setLed(true);  // the stand-in engine's time base is the window's own
    return 0;
  }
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

LRESULT CALLBACK FloorWindow::ledProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<FloorWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (msg == WM_ERASEBKGND) return 1;
  if (self && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(self->ledLit_ ? RGB(255, 0, 0) : RGB(64, 0, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace kvbench
