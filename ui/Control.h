// Base of every control of the framework: a real child window (its GetDlgCtrlID is the
// control's id, its window text the caption) with the properties the layout tables use.
// Setters do nothing when the value does not change and repaint when it does.
//
// Threads: every member is window thread only, unless said otherwise.
// Lifetime: a control is created by a Form (Form::add) or by its own create(); the child
// window is destroyed with its parent window; the C++ object is owned by the form and
// deleted after the form's window is gone. hwnd() is null once the window is destroyed,
// and the setters then only keep the value.
#pragma once

#include "plugin/WinSupport.h"
#include "ui/Colors.h"
#include "ui/Fonts.h"

#include <string>
#include <string_view>

namespace kv::ui {

enum class AutoSize { Yes, No };

// Fields every control's creation arguments carry (each control's Args repeats them so
// that designated initialisers can name them). Positions are left, top in pixels relative
// to the parent's client area.
struct ControlArgs {
  HWND parent = nullptr;  // form, group box or panel; Form::add fills in the form
  int id = 0;             // GetDlgCtrlID
  int x = 0, y = 0, width = 0, height = 0;
  std::wstring caption{};
  Color color = clSilver;      // background
  Color fontColor = clBlack;
  int fontHeight = kDefaultFontHeight;
  bool visible = true;
  bool enabled = true;
  std::wstring hint{};           // shown in the form's hint bar while the mouse is over it
};

// Copies the shared fields of any control's Args.
template <class A>
ControlArgs commonArgs(const A& a) {
  return ControlArgs{a.parent, a.id, a.x, a.y, a.width, a.height, a.caption, a.color,
                     a.fontColor, a.fontHeight, a.visible, a.enabled, a.hint};
}

// Every control kind has a public default constructor and `bool create(const Args&)`,
// which creates its window (false when it cannot; the object stays empty).
class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND hwnd() const { return hwnd_; }
  int id() const { return args_.id; }

  void setBounds(int x, int y, int width, int height);
  void setPosition(int x, int y) { setBounds(x, y, args_.width, args_.height); }
  void setSize(int width, int height) { setBounds(args_.x, args_.y, width, height); }
  int left() const { return args_.x; }
  int top() const { return args_.y; }
  int width() const { return args_.width; }
  int height() const { return args_.height; }

  // The window text; a label re-sizes itself when it auto-sizes.
  void setCaption(std::wstring_view caption);
  const std::wstring& caption() const { return args_.caption; }

  void setColor(Color c);
  Color color() const { return args_.color; }
  void setFontColor(Color c);
  Color fontColor() const { return args_.fontColor; }
  void setFontHeight(int height);
  int fontHeight() const { return args_.fontHeight; }
  HFONT font() const { return sharedFont(args_.fontHeight); }

  void setEnabled(bool enabled);
  bool enabled() const { return args_.enabled; }
  void setVisible(bool visible);
  bool visible() const { return args_.visible; }

  void setHint(std::wstring hint) { args_.hint = std::move(hint); }
  const std::wstring& hint() const { return args_.hint; }

  // Schedules a repaint of the whole control (and of transparent controls above it).
  void invalidate();

  // Position and size in the parent's client area, as last set.
  RECT boundsInParent() const;

  // The framework control of a window, or null.
  static Control* fromHwnd(HWND h);

  // Containers (form, group box, panel) hand the notifications and colour requests of
  // their children back to the child's object: WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR*.
  // Returns true with *result set when the child handled it.
  static bool reflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

 protected:
  Control() = default;

  // Creates the child window of `windowClass` with `style`/`exStyle` from args_ and
  // attaches this object to it. Returns false (and logs) on failure.
  bool createWindow(const wchar_t* windowClass, DWORD style, DWORD exStyle = 0);

  // Called for a reflected message (see reflectToChild). Default: not handled.
  virtual bool onReflected(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
  // Called after the caption, colour or font changed, before the repaint; controls that
  // size themselves to their text override it.
  virtual void onAppearanceChanged() {}
  // Shows a new caption: schedules a repaint (a custom-drawn control paints at once).
  virtual void repaintCaption() { invalidate(); }
  // The window is being destroyed (WM_NCDESTROY): hwnd() becomes null afterwards.
  virtual void onWindowGone() {}

  // Tracks the mouse for hints and leave events; custom controls call it on WM_MOUSEMOVE.
  void trackMouseForHint();
  void mouseLeft();

  // Inside a paint round, a transparent control that moves or resizes over one opaque
  // control of ours is moved without the window system's repaint: the round paints it and
  // the place it left. False (nothing done) for any other control.
  bool movedInRound(const RECT& before);

  void attachWindow(HWND h);  // hwnd_ := h, known to fromHwnd and to its siblings
  void detachWindow();        // hwnd_ := null, forgotten by both

  // Controls painted over their parent and the siblings below (paintBackdrop) say so, so
  // that a change below them repaints them too.
  virtual bool drawsBackdrop() const { return false; }
  // Schedules a repaint of the transparent siblings above this control over `r` (parent
  // client coordinates): what they show of it changed.
  void invalidateAbove(const RECT& r);

  // Standard window classes (BUTTON, EDIT, the status bar) are subclassed so that the
  // object learns of the window's end; controls override standardMessage to filter input
  // and call callBase for the class's own behaviour.
  virtual LRESULT standardMessage(UINT msg, WPARAM wp, LPARAM lp) { return callBase(msg, wp, lp); }
  LRESULT callBase(UINT msg, WPARAM wp, LPARAM lp);

  ControlArgs args_;
  HWND hwnd_ = nullptr;
  bool tracking_ = false;

 private:
  static LRESULT CALLBACK standardProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  WNDPROC baseProc_ = nullptr;  // the standard class's procedure
};

class CustomControl;

// The repaints of one handler, gathered and done at its end: each control they touch is
// painted once, straight onto its window. A meter's point changes the screen and the
// read-outs over it; an invalidation and its WM_PAINT per control would cost several
// round trips to the window system each, and a read-out painted at once would be painted
// again when the screen below it changes. Controls that cannot be painted that way (a
// hidden one, one with child windows) are invalidated at the end instead.
// Window thread only; rounds nest, and the outermost one paints. A control whose window
// is gone by then is left out.
class PaintRound {
 public:
  PaintRound();
  ~PaintRound();
  PaintRound(const PaintRound&) = delete;
  PaintRound& operator=(const PaintRound&) = delete;

  // True while a round is open on the calling thread.
  static bool open();

 private:
  friend class CustomControl;
  friend class Control;
  // `client`: the control's client rectangle to paint, gathered into one per control.
  static void note(CustomControl* c, const RECT& client);
};

// Base of the controls we draw ourselves: one registered window class per control kind,
// double-buffered painting, the shared cursor and hint handling.
class CustomControl : public Control {
 public:
  ~CustomControl() override;

 protected:
  CustomControl() = default;

  // Transparent (background clNone) controls paint a backdrop; others override this.
  bool drawsBackdrop() const override { return args_.color == clNone; }

  // Registers (once per module) and creates a window of our class `className`.
  bool createCustom(const wchar_t* className, DWORD style = 0, DWORD exStyle = 0);

  // Draws the control into `dc` (a memory DC of the client size).
  virtual void paint(HDC dc, const RECT& client) = 0;
  // Messages of the control; return true when handled with *result set.
  virtual bool handle(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
  // The cursor of this control (WM_SETCURSOR) when no screen cursor is set.
  virtual HCURSOR cursor() const;

  // Repaints the client rectangle `r` and the transparent controls over it: at the end of
  // the open PaintRound, or through an invalidation when none is open.
  void repaintArea(const RECT& r);

  // Paints the parent's background and the siblings below this control into `dc`, for
  // controls drawn transparent.
  void paintBackdrop(HDC dc, const RECT& client);

  // False for controls that paint straight to the window (a picture already buffered).
  bool doubleBuffered_ = true;

 private:
  static LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT dispatch(UINT msg, WPARAM wp, LPARAM lp);

  // The double buffer of this control, kept from one paint to the next: a display
  // bitmap costs several round trips to the window server to make.
  struct Buffer {
    HDC dc = nullptr;            // ours
    HBITMAP bitmap = nullptr;    // ours, selected into dc
    HGDIOBJ original = nullptr;  // dc's first bitmap, not ours
    int width = 0, height = 0;
  };
  HDC bufferFor(HDC screen, int width, int height);  // null when it cannot be made
  // The control painted into `dc` as WM_PAINT paints it (through the double buffer).
  void paintWhole(HDC dc);
  // A new caption painted at once on the control's own device context, rather than
  // through an invalidation and its WM_PAINT: a read-out rewritten with every point would
  // otherwise pay those round trips to the window system each time.
  void repaintCaption() override;
  void releaseBuffer();
  // Paints the client rectangle `clip` now on the window's own device context. False
  // (nothing painted) for a hidden control or one with child windows, which repaint
  // through an invalidation.
  bool paintNow(const RECT& clip);
  friend class PaintRound;
  Buffer buffer_;
};

}  // namespace kv::ui
