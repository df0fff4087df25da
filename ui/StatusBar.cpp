// StatusBar: a comctl32 status window at a fixed place, with panels of fixed widths.
#include "ui/StatusBar.h"

#include "ui/App.h"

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
  // Unchanged text sends no message, which spares the window a repaint on repeated updates.
  if (texts_[static_cast<size_t>(panel)] == text) return;
  texts_[static_cast<size_t>(panel)] = text;
  if (hwnd_)
    SendMessageW(hwnd_, SB_SETTEXTW, static_cast<WPARAM>(panel),
                 reinterpret_cast<LPARAM>(texts_[static_cast<size_t>(panel)].c_str()));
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
