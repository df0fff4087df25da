// GroupBox: background, etched frame and caption, and the reflection of its children's
// notifications (a check box inside sends them to us, not to the form).
#include "ui/GroupBox.h"

namespace kv::ui {

bool GroupBox::create(const Args& a) {
  args_ = commonArgs(a);
  return createCustom(L"KvUiGroupBox", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

void GroupBox::paint(HDC dc, const RECT& client) {
  HBRUSH b = CreateSolidBrush(args_.color);
  FillRect(dc, &client, b);
  DeleteObject(b);
  HGDIOBJ old = SelectObject(dc, font());
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  RECT frame = client;
  frame.top = tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!args_.caption.empty()) {
    RECT text{8, 0, client.right - 8, tm.tmHeight};
    DrawTextW(dc, args_.caption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    RECT gap{text.left - 2, 0, text.right + 2, text.bottom};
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
