// DialKnob: a custom-drawn rotary knob with mouse, wheel and keyboard input.
#include "ui/DialKnob.h"

#include "ui/ControlIds.h"

#include <algorithm>
#include <cmath>
#include <windowsx.h>

namespace kv::ui {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStartAngle = 225.0;  // degrees, counter-clockwise from three o'clock
// The travel runs clockwise, so the pointer ends at 225 − 270 = −45 degrees, which leaves a
// 90-degree gap at the bottom.
constexpr double kSweep = 270.0;
constexpr UINT_PTR kRepeatTimer = 1;

// Each channel saturates instead of wrapping into its neighbour: 230 with a delta of 50 gives 255.
Color shade(Color c, int delta) {
  auto f = [delta](int v) { return std::clamp(v + delta, 0, 255); };
  return RGB(f(GetRValue(c)), f(GetGValue(c)), f(GetBValue(c)));
}

}  // namespace

DialKnob::~DialKnob() {
  if (hwnd_) KillTimer(hwnd_, kRepeatTimer);
}

// The state is filled in before the window exists, so messages arriving during creation find
// usable values. The position is assigned directly, so onChange does not run here.
bool DialKnob::create(const Args& a) {
  args_ = commonArgs(a);
  min_ = a.min;
  // std::clamp below needs min_ <= max_, so a smaller max is raised to min and the knob then has a
  // single position.
  max_ = std::max(a.min, a.max);
  position_ = std::clamp(a.position, min_, max_);
  pointerColor_ = a.pointerColor;
  radius_ = a.radius;
  edge_ = a.edge;
  ticks_ = a.ticks;
  // A step of zero would keep the tick loop in paint from ever ending.
  tickStep_ = std::max(1, a.tickStep);
  repeatRateMs_ = std::max(10, a.repeatRateMs);
  return createCustom(L"KvUiDialKnob", WS_TABSTOP);
}

// After create, keys, wheel, dragging and setRange all change the position through here, so
// clamping and notification stay in one place. onChange comes last, when position() already
// answers the new value.
void DialKnob::setPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  invalidate();
  if (onChange) onChange();
}

// Reversed bounds are swapped here, whereas create raises max to min. With the knob at 80,
// setRange(0, 50) clamps the position to 50 and runs onChange.
void DialKnob::setRange(int min, int max) {
  if (max < min) std::swap(min, max);
  if (min == min_ && max == max_) return;
  min_ = min;
  max_ = max;
  // The pointer's angle depends on the range, so a repaint is needed even when the position stays
  // the same.
  invalidate();
  setPosition(position_);
}

void DialKnob::setPointerColor(Color c) {
  if (c == pointerColor_) return;
  pointerColor_ = c;
  invalidate();
}

// Turns the mouse's direction from the centre into a share of the arc; the distance does not
// matter. Straight above the centre theta is 90, a is 855 mod 360 = 135, half of the sweep, so a
// range of 0..100 gives 50.
int DialKnob::positionAt(int x, int y) const {
  const double cx = args_.width / 2.0, cy = args_.height / 2.0;
  const double theta = std::atan2(-(y - cy), x - cx) * 180.0 / kPi;
  double a = std::fmod(kStartAngle - theta + 720.0, 360.0);  // 0 at min, kSweep at max
  // Angles past the sweep snap to the nearer end, split at 315: 300 becomes the maximum, 330 the
  // minimum.
  if (a > kSweep) a = a < (kSweep + 360.0) / 2 ? kSweep : 0.0;  // the gap at the bottom
  return min_ + static_cast<int>(std::lround(a / kSweep * (max_ - min_)));
}

void DialKnob::stepTowards(int target) {
  if (target > position_) setPosition(position_ + 1);
  else if (target < position_) setPosition(position_ - 1);
}

// GDI does not delete an object that is still selected into a device context, so the old brush and
// pen go back in before the deletions at the end.
void DialKnob::paint(HDC dc, const RECT& client) {
  paintBackdrop(dc, client);
  const int cx = client.right / 2, cy = client.bottom / 2;
  const int outer = radius_ + edge_;
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // Rim: a lighter upper-left half and a darker lower-right half give the bevel.
  HBRUSH light = CreateSolidBrush(shade(clSilver, 50));
  HBRUSH dark = CreateSolidBrush(shade(clGray, -40));
  HGDIOBJ oldBrush = SelectObject(dc, dark);
  // Ellipse leaves out the right and bottom edges of its box; the + 1 keeps the disc centred on
  // cx, cy.
  Ellipse(dc, cx - outer, cy - outer, cx + outer + 1, cy + outer + 1);
  SelectObject(dc, light);
  // Pie runs counter-clockwise by default, from the upper-right corner to the lower-left one, and
  // so covers the upper-left half.
  Pie(dc, cx - outer, cy - outer, cx + outer + 1, cy + outer + 1, cx + outer, cy - outer,
      cx - outer, cy + outer);
  HBRUSH face = CreateSolidBrush(args_.color);
  SelectObject(dc, face);
  HPEN facePen = CreatePen(PS_SOLID, 1, shade(args_.color, -40));
  SelectObject(dc, facePen);
  Ellipse(dc, cx - radius_, cy - radius_, cx + radius_ + 1, cy + radius_ + 1);
  // Triangular pointer on the face, tip towards the position's angle.
  const double span = max_ > min_ ? static_cast<double>(position_ - min_) / (max_ - min_) : 0.0;
  // Inverse of positionAt: position 50 in 0..100 gives 225 − 135 = 90 degrees, straight up.
  const double ang = (kStartAngle - span * kSweep) * kPi / 180.0;
  // Screen y grows downwards, hence the minus. (ux, uy) points to the tip, and (−uy, ux) at right
  // angles to it spreads the two base corners.
  const double ux = std::cos(ang), uy = -std::sin(ang);
  // With radius 15 the tip lies 13 pixels from the centre, the base 5, and each base corner 3.75
  // to the side.
  const double tip = radius_ - 2, base = std::max(3, radius_ / 3), half = std::max(2.0, radius_ / 4.0);
  POINT tri[3] = {
      {cx + static_cast<LONG>(std::lround(ux * tip)), cy + static_cast<LONG>(std::lround(uy * tip))},
      {cx + static_cast<LONG>(std::lround(ux * base - uy * half)),
       cy + static_cast<LONG>(std::lround(uy * base + ux * half))},
      {cx + static_cast<LONG>(std::lround(ux * base + uy * half)),
       cy + static_cast<LONG>(std::lround(uy * base - ux * half))},
  };
  HBRUSH pointer = CreateSolidBrush(pointerColor_);
  HPEN pointerPen = CreatePen(PS_SOLID, 1, pointerColor_);
  SelectObject(dc, pointer);
  SelectObject(dc, pointerPen);
  Polygon(dc, tri, 3);
  // An empty range would divide by zero in the tick angle.
  if (ticks_ && max_ > min_) {
    HPEN tickPen = CreatePen(PS_SOLID, 1, clBlack);
    SelectObject(dc, tickPen);
    for (int p = min_; p <= max_; p += tickStep_) {
      const double t = (kStartAngle - static_cast<double>(p - min_) / (max_ - min_) * kSweep) * kPi / 180.0;
      MoveToEx(dc, cx + static_cast<int>(std::lround(std::cos(t) * (outer + 1))),
               cy - static_cast<int>(std::lround(std::sin(t) * (outer + 1))), nullptr);
      LineTo(dc, cx + static_cast<int>(std::lround(std::cos(t) * (outer + 4))),
             cy - static_cast<int>(std::lround(std::sin(t) * (outer + 4))));
    }
    // Takes tickPen out of the device context so that it can be deleted.
    SelectObject(dc, pointerPen);
    DeleteObject(tickPen);
  }
  if (GetFocus() == hwnd_) {
    RECT f = client;
    DrawFocusRect(dc, &f);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(light);
  DeleteObject(dark);
  DeleteObject(face);
  DeleteObject(facePen);
  DeleteObject(pointer);
  DeleteObject(pointerPen);
}

// Returning true means the message is dealt with and *result holds the answer.
bool DialKnob::handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case kKnobGetPos:
      *result = position_;
      return true;
    // Without this answer, dialog keyboard navigation would take the arrow keys to move the focus.
    case WM_GETDLGCODE:
      *result = DLGC_WANTARROWS;
      return true;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_HOME: setPosition(min_); return true;
        case VK_END: setPosition(max_); return true;
        case VK_RIGHT:
        case VK_UP: setPosition(position_ + 1); return true;
        case VK_LEFT:
        case VK_DOWN: setPosition(position_ - 1); return true;
        // Overshoot is left to the clamp in setPosition: 95 + 10 ends at 100 in a 0..100 range.
        case VK_PRIOR: setPosition(position_ + 10); return true;
        case VK_NEXT: setPosition(position_ - 10); return true;
        default: return false;
      }
    case WM_MOUSEWHEEL: {
      // Fine-grained wheels send parts of a notch, which add up here: three deltas of 40 make one
      // step. Division and remainder keep the sign, so −150 gives one step down and leaves −30.
      wheelRest_ += GET_WHEEL_DELTA_WPARAM(wp);
      const int notches = wheelRest_ / WHEEL_DELTA;
      wheelRest_ %= WHEEL_DELTA;
      if (notches) setPosition(position_ + notches);
      return true;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd_);
      // With the capture, moves and the button's release still arrive when the mouse leaves the
      // knob.
      SetCapture(hwnd_);
      dragging_ = true;
      target_ = positionAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // The press moves one position at once; the timer then repeats the step while the button is
      // held.
      stepTowards(target_);
      if (hwnd_) SetTimer(hwnd_, kRepeatTimer, static_cast<UINT>(repeatRateMs_), nullptr);
      return true;
    case WM_MOUSEMOVE:
      // A move jumps straight to the mouse's position, so the next timer tick has nothing left to
      // do until the mouse or position changes.
      if (dragging_) {
        target_ = positionAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        setPosition(target_);
      }
      return true;
    case WM_TIMER:
      if (wp != kRepeatTimer) return false;
      if (dragging_) stepTowards(target_);
      return true;
    case WM_LBUTTONUP:
      if (dragging_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back to this
        // window; that case then finds no drag to end.
        dragging_ = false;
        KillTimer(hwnd_, kRepeatTimer);
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      if (onMouseUp) onMouseUp();
      return true;
    // Another window took the capture: the drag and its timer end without onMouseUp.
    case WM_CAPTURECHANGED:
      if (dragging_) {
        dragging_ = false;
        KillTimer(hwnd_, kRepeatTimer);
      }
      return true;
    case WM_SETFOCUS:
    // The focus rectangle is drawn in paint, so gaining or losing the focus needs a repaint.
    case WM_KILLFOCUS:
      invalidate();
      return true;
    default:
      return false;
  }
}

}  // namespace kv::ui
