// The floor of a meter point: a stand-alone window that does only the specified work of one
// point, with plain Win32 and nothing of the framework. Its screen is a DIB in a memory DC
// filled from the meter's own screen bitmap; its two captions are opaque child windows.
// Per message 0x400 it does the work of the chosen phase, invalidates once over the union
// of what changed and lets the pending messages (the blit and the caption paints) run, as
// the meter's handler does. 0x401 does nothing. Window thread only.
#pragma once

#include "plugin/WinSupport.h"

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

 private:
  static LRESULT CALLBACK formProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK screenProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK labelProc(HWND, UINT, WPARAM, LPARAM);
  void point(int column);
  void reload();
  int row(int column) const;

  FloorWork work_ = FloorWork::Filling;
  HWND form_ = nullptr, screen_ = nullptr, current_ = nullptr, clock_ = nullptr;
  HBITMAP source_ = nullptr;  // ours: the screen bitmap as loaded
  HDC sourceDC_ = nullptr;    // ours, holds source_
  HDC canvas_ = nullptr;      // ours, holds dib_
  HBITMAP dib_ = nullptr;     // ours
  HGDIOBJ oldSource_ = nullptr, oldCanvas_ = nullptr;  // the DCs' originals, not ours
  HPEN white_ = nullptr, black_ = nullptr, red_ = nullptr;  // ours
  int mes_[360] = {};
};

}  // namespace kvbench
