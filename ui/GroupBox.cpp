// GroupBox: background, etched frame and caption, and the reflection of its children's
// notifications (a check box inside sends them to us, not to the form).
#include "ui/GroupBox.h"

#include <algorithm>
#include <cstdint>

namespace kv::ui {

bool GroupBox::create(const Args& a) {
  args_ = commonArgs(a);
  return createCustom(L"KvUiGroupBox", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

// The first row of the caption's ink when drawn at y = 0 (negative above it): the glyphs
// of some scripts (Devanagari's vowel signs) reach the very top of their line. Found by
// drawing the caption once with room around it; kept for the caption and font it was made
// with. The line height for a caption without ink.
int GroupBox::captionInkTop(HDC reference, int lineHeight) {
  if (inkFor_ == args_.caption && inkFont_ == font()) return inkTop_;
  inkFor_ = args_.caption;
  inkFont_ = font();
  inkTop_ = lineHeight;
  const int width = std::max(args_.width, 1), height = 3 * lineHeight;
  HDC dc = CreateCompatibleDC(reference);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bmp && bits) {
    HGDIOBJ oldBitmap = SelectObject(dc, bmp);
    HGDIOBJ oldFont = SelectObject(dc, font());
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text{8, lineHeight, width, 2 * lineHeight};
    DrawTextW(dc, args_.caption.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits);
    bool found = false;
    for (int y = 0; y < height && !found; ++y)
      for (int x = 0; x < width && !found; ++x)
        if (px[static_cast<size_t>(y) * width + x] & 0xFFFFFF) {
          inkTop_ = y - lineHeight;
          found = true;
        }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
  }
  if (bmp) DeleteObject(bmp);
  if (dc) DeleteDC(dc);
  return inkTop_;
}

// Rows of this box above its form's client area: a box at the top of a panel that the
// layout places at y = −2 loses its first two rows there.
int GroupBox::hiddenRows() const {
  const HWND form = GetAncestor(hwnd_, GA_ROOT);
  POINT top{0, 0};
  if (!form || !MapWindowPoints(hwnd_, form, &top, 1)) return 0;
  return std::max(0L, -top.y);
}

void GroupBox::paint(HDC dc, const RECT& client) {
  HBRUSH b = CreateSolidBrush(args_.color);
  FillRect(dc, &client, b);
  DeleteObject(b);
  HGDIOBJ old = SelectObject(dc, font());
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // A caption whose glyphs would reach into rows the window does not show moves down, with
  // the frame's top edge, so that it shows whole: the box keeps its place and size.
  const int down = args_.caption.empty() ? 0 : std::max(0, hiddenRows() - captionInkTop(dc, tm.tmHeight));
  RECT frame = client;
  frame.top = tm.tmHeight / 2 + down;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!args_.caption.empty()) {
    RECT text{8, down, client.right - 8, tm.tmHeight + down};
    DrawTextW(dc, args_.caption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    RECT gap{text.left - 2, down, text.right + 2, text.bottom};
    HBRUSH gb = CreateSolidBrush(args_.color);
    FillRect(dc, &gap, gb);
    DeleteObject(gb);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, args_.enabled ? args_.fontColor : clGray);
    DrawTextW(dc, args_.caption.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, old);
}

bool GroupBox::handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  return reflectToChild(msg, wp, lp, result);
}

}  // namespace kv::ui
