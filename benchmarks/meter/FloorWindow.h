// The floor of a meter point: a stand-alone window that does only the specified work of one
// point, with plain Win32 and nothing of the framework. Its screen is a DIB in a memory DC
// filled from the meter's own screen bitmap; its two captions are plain STATIC controls
// and its LED a small child repainted only when it changes. Per message 0x400 it does the
// work of the chosen phase, copies the changed part of the screen straight to the window
// and lets the pending messages (the captions' paints) run, as the meter's handler does.
// How a repaint is requested and how captions are painted are the meter's own choices,
// so they stay on the measured side. Window thread only.
//
// The floor either draws a trace of its own (setWork, for PointRunner's stand-in engine)
// or serves a real meter's engine (Serving): the meter's 0x401 and 0x400 are taken over
// and done here, with the meter's own trace logic, on the meter's record.
#pragma once

#include "plugin/WinSupport.h"

#include "timemeter/TVarDll.h"
#include "timemeter/core/Trace.h"

namespace kvbench {

enum class FloorWork {
  Filling,    // one segment, two captions
  Scrolling,  // screen reload, 359 segments, two captions
  Cyclic,     // screen reload, 299 segments and the black write mark, two captions
  Response,   // the frequency meter's two short segments, no caption
};

class FloorWindow {
 public:
  // `bitmapModule` holds the "OSCILLO" bitmap (Kavorel.dll).
  explicit FloorWindow(HMODULE bitmapModule);
  ~FloorWindow();
  FloorWindow(const FloorWindow&) = delete;
  FloorWindow& operator=(const FloorWindow&) = delete;

  bool ok() const { return form_ && source_; }
  HWND hwnd() const { return form_; }
  void setWork(FloorWork w) { work_ = w; }

  // 0x400 of the floor: lParam is the point's screen column (or point index for Response).
  static constexpr UINT kPoint = 0x400;
  static constexpr UINT kFollowUp = 0x401;

  // While it lives, the meter window's 0x401 and 0x400 are the floor's: the meter's engine
  // runs as ever (its lock pairs, solver and component calls), but the window side of its
  // points is the floor's minimal one. One at a time.
  class Serving {
   public:
    Serving(FloorWindow& floor, HWND meter, kv::TraceSettings settings);
    ~Serving();
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

   private:
    HWND meter_;
    WNDPROC previous_;
  };

 private:
  class Canvas;
  static LRESULT CALLBACK formProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK screenProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK ledProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK meterProc(HWND, UINT, WPARAM, LPARAM);
  void point(int column);
  void meterTimeBase(kv::TVarDll& rec);
  void meterPoint(kv::TVarDll& rec, uint32_t bits);
  void show(const RECT& changed, const wchar_t* current, const wchar_t* clock);
  void setLed(bool lit);
  void reload();
  int row(int column) const;

  FloorWork work_ = FloorWork::Filling;
  HWND form_ = nullptr, screen_ = nullptr, current_ = nullptr, clock_ = nullptr, led_ = nullptr;
  HBITMAP source_ = nullptr;  // ours: the screen bitmap as loaded
  HDC sourceDC_ = nullptr;    // ours, holds source_
  HDC canvas_ = nullptr;      // ours, holds dib_
  HBITMAP dib_ = nullptr;     // ours
  HGDIOBJ oldSource_ = nullptr, oldCanvas_ = nullptr;  // the DCs' originals, not ours
  HPEN white_ = nullptr, black_ = nullptr, red_ = nullptr;  // ours
  int mes_[360] = {};
  bool ledLit_ = true;
  kv::TraceSettings settings_{};  // of the meter served
  WNDPROC meterPrevious_ = nullptr;
};

}  // namespace kvbench
