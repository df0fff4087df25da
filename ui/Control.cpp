// Control and CustomControl: child-window creation, the shared properties, reflection of
// child notifications, transparent backdrops and double-buffered painting.
#include "ui/Control.h"

#include "plugin/core/FpuState.h"
#include "ui/App.h"
#include "ui/Form.h"
#include "ui/FaultHook.h"
#include "ui/ScreenCursor.h"
#include "ui/WindowGuard.h"
#include "ui/WindowMap.h"

#include <algorithm>
#include <unordered_map>
#include <vector>
#include <windowsx.h>

namespace kv::ui {
namespace {

WindowMap<Control>& controls() {
  static WindowMap<Control> map;
  return map;
}

// The framework's children of each parent window, bottom of the z-order first: every
// control is raised to the top when it is created and never moved in the z-order after,
// so creation order is z-order. The walks that transparent controls need then ask
// nothing of the window server. Any thread may create controls; a walk works on a copy,
// so that no lock is held while the siblings paint.
class SiblingLists {
 public:
  void add(HWND parent, Control* c) {
    AcquireSRWLockExclusive(&lock_);
    lists_[parent].push_back(c);
    ReleaseSRWLockExclusive(&lock_);
  }
  void remove(HWND parent, Control* c) {
    AcquireSRWLockExclusive(&lock_);
    auto it = lists_.find(parent);
    if (it != lists_.end()) {
      std::erase(it->second, c);
      if (it->second.empty()) lists_.erase(it);
    }
    ReleaseSRWLockExclusive(&lock_);
  }
  bool any(HWND parent) {
    AcquireSRWLockShared(&lock_);
    const bool found = lists_.find(parent) != lists_.end();
    ReleaseSRWLockShared(&lock_);
    return found;
  }
  std::vector<Control*> of(HWND parent) {
    AcquireSRWLockShared(&lock_);
    auto it = lists_.find(parent);
    std::vector<Control*> copy = it == lists_.end() ? std::vector<Control*>{} : it->second;
    ReleaseSRWLockShared(&lock_);
    return copy;
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::unordered_map<HWND, std::vector<Control*>> lists_;
};

SiblingLists& siblings() {
  static SiblingLists lists;
  return lists;
}

// The open paint round of this thread: its depth and what it will paint, per window.
struct OpenRound {
  int depth = 0;
  std::vector<std::pair<HWND, RECT>> pending;
};
thread_local OpenRound t_round;

bool overlap(const RECT& a, const RECT& b, RECT* out) {
  RECT o;
  // Rectangles that merely touch do not overlap: x ranges 0..10 and 10..20 share no pixel, as
  // right and bottom are exclusive.
  if (!IntersectRect(&o, &a, &b)) return false;
  if (out) *out = o;
  return true;
}

}  // namespace

// By now the derived parts of the object are gone, so the window must not call back into it. The
// standard procedure is restored and the object detached before DestroyWindow; the messages of the
// destruction then find no control, and onWindowGone does not run on this path.
Control::~Control() {
  if (hwnd_) {
    // detachWindow sets hwnd_ to null, so the handle is kept here for DestroyWindow.
    HWND h = hwnd_;
    if (baseProc_) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(baseProc_));
    detachWindow();
    DestroyWindow(h);
  }
}

Control* Control::fromHwnd(HWND h) { return controls().find(h); }

// args_.parent must be set before this call, because it is the key of the sibling list;
// detachWindow uses the same key to remove the entry.
void Control::attachWindow(HWND h) {
  hwnd_ = h;
  controls().attach(h, this);
  siblings().add(args_.parent, this);
}

RECT Control::boundsInParent() const {
  return RECT{args_.x, args_.y, args_.x + args_.width, args_.y + args_.height};
}

void Control::invalidateAbove(const RECT& r) {
  const std::vector<Control*> row = siblings().of(args_.parent);
  auto me = std::find(row.begin(), row.end(), this);
  if (me == row.end()) return;
  for (auto s = me + 1; s != row.end(); ++s) {
    Control* c = *s;
    RECT o;
    if (!c->hwnd_ || !c->args_.visible || !c->drawsBackdrop() || !overlap(r, c->boundsInParent(), &o)) continue;
    OffsetRect(&o, -c->args_.x, -c->args_.y);
    if (auto* custom = PaintRound::open() ? dynamic_cast<CustomControl*>(c) : nullptr) {
      PaintRound::note(custom, o);
      continue;
    }
    RedrawWindow(c->hwnd_, &o, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
}

bool Control::createWindow(const wchar_t* windowClass, DWORD style, DWORD exStyle) {
  style |= WS_CHILD | WS_CLIPSIBLINGS;
  if (args_.visible) style |= WS_VISIBLE;
  if (!args_.enabled) style |= WS_DISABLED;
  // The object travels as the creation parameter: CustomControl::windowProc picks it up at
  // WM_NCCREATE and attaches, so hwnd_ is already set on return for our own classes and still null
  // for standard ones.
  HWND h = CreateWindowExW(exStyle, windowClass, args_.caption.c_str(), style, args_.x,
                           args_.y, args_.width, args_.height, args_.parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(args_.id)),
                           frameworkModule(), this);
  if (!h) {
    logError("Control::createWindow", "CreateWindowExW failed", GetLastError());
    return false;
  }
  if (!hwnd_) {  // standard classes: attach and subclass now (ours attach at WM_NCCREATE)
    attachWindow(h);
    baseProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(standardProc)));
  }
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
  // Later controls lie above earlier ones, so that a label created after the picture it
  // sits on is drawn over it.
  SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

LRESULT Control::callBase(UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcW(baseProc_, hwnd_, msg, wp, lp);
}

LRESULT CALLBACK Control::standardProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const MaskedFpu fpu;
  Control* self = fromHwnd(h);
  if (!self || !self->baseProc_) return DefWindowProcW(h, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    WNDPROC base = self->baseProc_;
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    self->onWindowGone();
    self->detachWindow();
    return CallWindowProcW(base, h, msg, wp, lp);
  }
  return guardedWindowProc("Control::standardProc", h, msg, [&]() -> LRESULT {
    KV_FAULT_POINT("Control::standardProc", msg);
    if (msg == WM_KEYDOWN && wp == VK_F1) {
      SendMessageW(GetAncestor(h, GA_ROOT), WM_HELP, 0, 0);
      return 0;
    }
    if (msg == WM_SETCURSOR && applyScreenCursor()) return TRUE;
    if (msg == WM_MOUSEMOVE) self->trackMouseForHint();
    if (msg == WM_MOUSELEAVE) self->mouseLeft();
    return self->standardMessage(msg, wp, lp);
  });
}

void Control::detachWindow() {
  if (hwnd_) {
    controls().detach(hwnd_);
    siblings().remove(args_.parent, this);
  }
  hwnd_ = nullptr;
}

void Control::setBounds(int x, int y, int width, int height) {
  if (x == args_.x && y == args_.y && width == args_.width && height == args_.height) return;
  const RECT before = boundsInParent();
  args_.x = x;
  args_.y = y;
  args_.width = width;
  args_.height = height;
  if (!hwnd_ || (PaintRound::open() && movedInRound(before))) return;
  MoveWindow(hwnd_, x, y, width, height, TRUE);
}

bool Control::movedInRound(const RECT& before) {
  auto* self = dynamic_cast<CustomControl*>(this);
  if (!self || !drawsBackdrop() || !args_.visible) return false;
  // What the move uncovers must lie on one opaque control of ours below it, and every
  // control between them that shows there must be ours too, so that the round's paints
  // cover all of it.
  const std::vector<Control*> row = siblings().of(args_.parent);
  std::vector<std::pair<CustomControl*, RECT>> below;  // from the base up, their rectangles
  bool based = false;
  for (Control* s : row) {
    if (s == this) break;
    RECT o;
    if (!s->hwnd_ || !s->args_.visible || !overlap(s->boundsInParent(), before, &o)) continue;
    auto* custom = dynamic_cast<CustomControl*>(s);
    if (!s->drawsBackdrop() && EqualRect(&o, &before)) {  // it hides everything below
      below.clear();
      based = true;
    }
    OffsetRect(&o, -s->args_.x, -s->args_.y);
    below.emplace_back(custom, o);
  }
  if (!based) return false;
  for (const auto& [c, r] : below)
    if (!c) return false;  // a standard control: the window system repaints it
  SetWindowPos(hwnd_, nullptr, args_.x, args_.y, args_.width, args_.height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
  for (const auto& [c, r] : below) PaintRound::note(c, r);
  invalidateAbove(before);  // the transparent controls over the place it left
  PaintRound::note(self, RECT{0, 0, args_.width, args_.height});
  return true;
}

void Control::setCaption(std::wstring_view caption) {
  if (caption == args_.caption) return;
  args_.caption = caption;
  if (hwnd_) SetWindowTextW(hwnd_, args_.caption.c_str());
  onAppearanceChanged();
  repaintCaption();
}

void Control::setColor(Color c) {
  if (c == args_.color) return;
  args_.color = c;
  onAppearanceChanged();
  invalidate();
}

void Control::setFontColor(Color c) {
  if (c == args_.fontColor) return;
  args_.fontColor = c;
  onAppearanceChanged();
  invalidate();
}

void Control::setFontHeight(int height) {
  if (height == args_.fontHeight) return;
  args_.fontHeight = height;
  // font() looks up the font by args_.fontHeight, so the new height has to be stored before this
  // message is sent.
  if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
  onAppearanceChanged();
  invalidate();
}

void Control::setEnabled(bool enabled) {
  if (enabled == args_.enabled) return;
  args_.enabled = enabled;
  if (hwnd_) EnableWindow(hwnd_, enabled);
  invalidate();
}

void Control::setVisible(bool visible) {
  if (visible == args_.visible) return;
  args_.visible = visible;
  if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::invalidate() {
  if (!hwnd_) return;
  // The control with its children, and the transparent siblings over it, whose backdrop
  // it is; the parent and the controls below do not change.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  invalidateAbove(boundsInParent());
}

bool Control::reflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  HWND child = nullptr;
  switch (msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_COMMAND:
      // For these messages lParam is the child's window handle; a WM_COMMAND from a menu or
      // accelerator has 0 there instead.
      child = reinterpret_cast<HWND>(lp);
      break;
    case WM_NOTIFY:
      if (lp) child = reinterpret_cast<NMHDR*>(lp)->hwndFrom;
      break;
    default:
      return false;
  }
  Control* c = fromHwnd(child);
  return c && c->onReflected(msg, wp, lp, result);
}

void Control::trackMouseForHint() {
  // TrackMouseEvent reports one leave per request. tracking_ keeps later moves from asking again
  // and from showing the hint again until mouseLeft clears it; if the request fails it stays false
  // and the next move retries.
  if (tracking_ || !hwnd_) return;
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
  tracking_ = TrackMouseEvent(&t) != FALSE;
  if (!args_.hint.empty())
    if (Form* f = Form::fromHwnd(GetAncestor(hwnd_, GA_ROOT))) f->showHint(args_.hint);
}

void Control::mouseLeft() {
  tracking_ = false;
  if (!args_.hint.empty() && hwnd_)
    if (Form* f = Form::fromHwnd(GetAncestor(hwnd_, GA_ROOT))) f->showHint(L"");
}

// --- PaintRound -----------------------------------------------------------------------

PaintRound::PaintRound() { ++t_round.depth; }

PaintRound::~PaintRound() {
  if (--t_round.depth > 0) return;
  std::vector<std::pair<HWND, RECT>> pending;
  pending.swap(t_round.pending);
  size_t done = 0;
  try {
    for (; done < pending.size(); ++done) {
      const auto& [h, r] = pending[done];
      auto* c = dynamic_cast<CustomControl*>(Control::fromHwnd(h));
      if (c && !c->paintNow(r)) RedrawWindow(h, &r, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
  } catch (...) {
    // A paint of ours failed: the rest paints through WM_PAINT, under the window guard,
    // which reports a fault that repeats there.
    for (; done < pending.size(); ++done)
      RedrawWindow(pending[done].first, &pending[done].second, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
}

bool PaintRound::open() { return t_round.depth > 0; }

void PaintRound::note(CustomControl* c, const RECT& client) {
  if (!c->hwnd() || IsRectEmpty(&client)) return;
  for (auto& [h, r] : t_round.pending)
    if (h == c->hwnd()) {
      UnionRect(&r, &r, &client);
      return;
    }
  t_round.pending.emplace_back(c->hwnd(), client);
}

// --- CustomControl --------------------------------------------------------------------

bool CustomControl::createCustom(const wchar_t* className, DWORD style, DWORD exStyle) {
  // The class has to exist before the window can be created; registering it again for a second
  // control of the same kind simply succeeds.
  if (!registerFrameworkClass(className, windowProc)) return false;
  return createWindow(className, style, exStyle);
}

HCURSOR CustomControl::cursor() const { return LoadCursorW(nullptr, IDC_ARROW); }

void CustomControl::paintBackdrop(HDC dc, const RECT& client) {
  if (!hwnd_) return;
  POINT old;
  // Shifts the origin so that the parent's drawing lands where this control covers it: for a
  // control at (30, 20) the origin is (-30, -20), and the parent's point (30, 20) falls on (0, 0).
  SetViewportOrgEx(dc, -args_.x, -args_.y, &old);
  SendMessageW(args_.parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  // The siblings below this one that it covers, bottom first.
  RECT mine{args_.x, args_.y, args_.x + (client.right - client.left), args_.y + (client.bottom - client.top)};
  for (Control* s : siblings().of(args_.parent)) {
    // The list runs bottom first, so everything from this control on is not part of its backdrop.
    if (s == this) break;
    if (!s->hwnd() || !s->visible() || !overlap(s->boundsInParent(), mine, nullptr)) continue;
    // Places the sibling relative to this control: one at (50, 25) under a control at (30, 20)
    // gets the origin (20, 5). Its WM_PRINTCLIENT handler then draws as if at its own (0, 0).
    SetViewportOrgEx(dc, s->left() - args_.x, s->top() - args_.y, nullptr);
    SendMessageW(s->hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  }
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

void CustomControl::paintWhole(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  HDC mem = doubleBuffered_ ? bufferFor(dc, client.right, client.bottom) : nullptr;
  if (mem) {
    // The buffer is reused: each paint starts from black, as a new bitmap would, and
    // leaves no drawing state behind for the next.
    PatBlt(mem, 0, 0, client.right, client.bottom, BLACKNESS);
    const int saved = SaveDC(mem);
    paint(mem, client);
    RestoreDC(mem, saved);
    BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  } else {
    paint(dc, client);
  }
}

void CustomControl::repaintCaption() {
  if (PaintRound::open()) {
    repaintArea(RECT{0, 0, args_.width, args_.height});
    return;
  }
  // A hidden window keeps no picture: it paints when it shows. A control with children
  // (a panel, a group) repaints with them, through the invalidation.
  if (!paintNow(RECT{0, 0, args_.width, args_.height})) {
    invalidate();
    return;
  }
  ValidateRect(hwnd_, nullptr);
  invalidateAbove(boundsInParent());  // the transparent controls over it show it through
}

void CustomControl::repaintArea(const RECT& r) {
  if (!hwnd_ || IsRectEmpty(&r)) return;
  if (PaintRound::open()) {
    PaintRound::note(this, r);
  } else {
    RedrawWindow(hwnd_, &r, nullptr, RDW_INVALIDATE);
  }
  // The transparent controls over it show it as their backdrop.
  RECT inParent = r;
  OffsetRect(&inParent, args_.x, args_.y);
  invalidateAbove(inParent);
}

bool CustomControl::paintNow(const RECT& clip) {
  if (!hwnd_ || !IsWindowVisible(hwnd_) || siblings().any(hwnd_)) return false;
  HDC dc = GetDC(hwnd_);
  if (!dc) return false;
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  paintWhole(dc);
  ReleaseDC(hwnd_, dc);
  return true;
}

void CustomControl::releaseBuffer() {
  if (buffer_.dc) {
    // A bitmap cannot be deleted while it is selected into a DC, so the DC's first bitmap goes
    // back in before both are freed.
    SelectObject(buffer_.dc, buffer_.original);
    DeleteDC(buffer_.dc);
  }
  if (buffer_.bitmap) DeleteObject(buffer_.bitmap);
  buffer_ = Buffer{};
}

// Returns the kept buffer while the size is unchanged and rebuilds it otherwise. The caller must
// not delete the DC; it belongs to buffer_.
HDC CustomControl::bufferFor(HDC screen, int width, int height) {
  if (buffer_.dc && buffer_.width == width && buffer_.height == height) return buffer_.dc;
  releaseBuffer();
  buffer_.dc = CreateCompatibleDC(screen);
  // A zero size would yield a monochrome bitmap, hence at least 1 by 1. The size recorded below is
  // the requested one, so a repeated request for width 0 still matches and reuses the buffer.
  buffer_.bitmap = CreateCompatibleBitmap(screen, std::max(width, 1), std::max(height, 1));
  if (!buffer_.dc || !buffer_.bitmap) {
    logError("CustomControl::bufferFor", "no paint buffer", GetLastError());
    // Frees whichever half was made; the null result makes WM_PAINT draw straight to the window.
    releaseBuffer();
    return nullptr;
  }
  buffer_.original = SelectObject(buffer_.dc, buffer_.bitmap);
  buffer_.width = width;
  buffer_.height = height;
  return buffer_.dc;
}

CustomControl::~CustomControl() { releaseBuffer(); }

LRESULT CALLBACK CustomControl::windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const MaskedFpu fpu;
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<CustomControl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    if (self) self->attachWindow(h);
  }
  auto* self = static_cast<CustomControl*>(fromHwnd(h));
  if (!self) return DefWindowProcW(h, msg, wp, lp);
  return guardedWindowProc("CustomControl::windowProc", h, msg, [&] { return self->dispatch(msg, wp, lp); });
}

LRESULT CustomControl::dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  KV_FAULT_POINT("CustomControl::windowProc", msg);
  HWND h = hwnd_;
  LRESULT result = 0;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // painted with the control in WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      paintWhole(dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(h, &client);
      paint(reinterpret_cast<HDC>(wp), client);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        if (!applyScreenCursor()) SetCursor(cursor());
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      trackMouseForHint();
      break;
    case WM_MOUSELEAVE:
      mouseLeft();
      break;
    case WM_KEYDOWN:
      if (wp == VK_F1) {  // help of the form the control is on
        SendMessageW(GetAncestor(h, GA_ROOT), WM_HELP, 0, 0);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      onWindowGone();
      detachWindow();
      releaseBuffer();
      return DefWindowProcW(h, msg, wp, lp);
    default:
      break;
  }
  if (handle(msg, wp, lp, &result)) return result;
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace kv::ui
