// StatusBar: a comctl32 status window at a fixed place, with panels of fixed widths.
#include "ui/StatusBar.h"

#include "ui/App.h"
#include "ui/ControlIds.h"

#include <algorithm>

namespace kv::ui {

bool StatusBar::create(const Args& a) {
  args_ = commonArgs(a);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  // Placed by the layout table, not by the parent: no parent alignment, no resizing.
  if (!createWindow(STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER))
    return false;
  // SB_SETPARTS expects each panel's right edge, not its width, so the loop keeps a running sum:
  // widths {400, 400} become edges {400, 800}.
  std::vector<int> edges;
  int right = 0;
  for (int w : a.panelWidths) edges.push_back(right += w);
  if (!edges.empty())
    SendMessageW(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  // The size of this vector is what panelCount() reports, so until it is filled here
  // setPanelText() rejects every index.
  texts_.assign(a.panelWidths.size(), std::wstring());
  SendMessageW(hwnd_, SB_SETBKCOLOR, 0, static_cast<LPARAM>(args_.color));
  return true;
}

void StatusBar::setPanelText(int panel, std::wstring_view text) {
  if (panel < 0 || panel >= panelCount()) return;
  if (texts_[static_cast<size_t>(panel)] == text) return;
  texts_[static_cast<size_t>(panel)] = text;
  if (hwnd_)
    SendMessageW(hwnd_, SB_SETTEXTW, static_cast<WPARAM>(panel),
                 reinterpret_cast<LPARAM>(texts_[static_cast<size_t>(panel)].c_str()));
  if (panel == tipPanel_) showTip(panel, tipAt_);  // the tip follows the text it shows
}

StatusBar::~StatusBar() {
  if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
}

int StatusBar::panelAt(int x) const {
  for (int p = 0; hwnd_ && p < panelCount(); ++p) {
    RECT r{};
    if (SendMessageW(hwnd_, SB_GETRECT, static_cast<WPARAM>(p), reinterpret_cast<LPARAM>(&r)) && x >= r.left &&
        x < r.right)
      return p;
  }
  return -1;
}

bool StatusBar::cutShort(int panel) const {
  const std::wstring& t = texts_[static_cast<size_t>(panel)];
  RECT r{};
  if (t.empty() || !SendMessageW(hwnd_, SB_GETRECT, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(&r)))
    return false;
  // A panel may reach past the bar's right edge (the layout gives the last one more room
  // than the window has): what shows of it is what counts.
  RECT client{};
  GetClientRect(hwnd_, &client);
  r.right = std::min(r.right, client.right);
  HDC dc = GetDC(hwnd_);
  if (!dc) return false;
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // The status window draws a panel's text inside its borders, a few pixels in.
  constexpr int kTextMargins = 6;
  return size.cx > (r.right - r.left) - kTextMargins;
}

void StatusBar::showTip(int panel, POINT at) {
  const bool show = panel >= 0 && !simple_ && cutShort(panel);
  TTTOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every comctl32 version
  ti.hwnd = hwnd_;
  ti.uId = 1;
  if (!show) {
    if (tip_ && !tipText_.empty()) SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    tipText_.clear();
    tipPanel_ = -1;
    return;
  }
  if (!tip_) {
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetAncestor(hwnd_, GA_ROOT),
                           nullptr, frameworkModule(), nullptr);
    if (!tip_) {
      logError("StatusBar", "cannot create the tooltip", GetLastError());
      return;
    }
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 600);  // a long text wraps
  }
  tipPanel_ = panel;
  tipAt_ = at;
  tipText_ = texts_[static_cast<size_t>(panel)];
  ti.lpszText = tipText_.data();
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  // Above the pointer: the status bar lies at the bottom of its window.
  POINT p{at.x, -4};
  ClientToScreen(hwnd_, &p);
  const LRESULT bubble = SendMessageW(tip_, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(p.x, p.y - HIWORD(bubble)));
  SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

LRESULT StatusBar::standardMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      const int panel = panelAt(at.x);
      if (panel != tipPanel_ || panel < 0) showTip(panel, at);
      break;
    }
    case WM_MOUSELEAVE:
      showTip(-1, {});
      break;
    case kStatusGetTip:
      return reinterpret_cast<LRESULT>(tipText_.c_str());
    default:
      break;
  }
  return callBase(msg, wp, lp);
}

std::wstring StatusBar::panelText(int panel) const {
  if (panel < 0 || panel >= panelCount()) return {};
  return texts_[static_cast<size_t>(panel)];
}

void StatusBar::setHintText(std::wstring_view text) {
  if (!hwnd_) return;
  const bool simple = !text.empty();
  if (simple) {
    // A string_view need not end in a null character, which SB_SETTEXTW relies on, hence the copy.
    std::wstring t(text);
    SendMessageW(hwnd_, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(t.c_str()));
  }
  // The mode switches only on a change and after the text is set, so an earlier hint does not
  // flash up; a second hint just replaces the first.
  if (simple != simple_) {
    simple_ = simple;
    SendMessageW(hwnd_, SB_SIMPLE, simple, 0);
  }
}

}  // namespace kv::ui
