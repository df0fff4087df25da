// The status bar: a comctl32 status window at a fixed position (not aligned by its
// parent), panels of given widths, no size grip. SB_GETTEXTW with a panel index answers
// the panel's text. A hint shows in simple mode over the panels without changing them.
// Window thread.
#pragma once

#include "ui/Control.h"

#include <vector>

namespace kv::ui {

class StatusBar : public Control {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 19;
    std::wstring caption{};
    Color color = clSilver;
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    std::vector<int> panelWidths = {400, 400};
  };

  StatusBar() = default;
  bool create(const Args& args);

  int panelCount() const { return static_cast<int>(texts_.size()); }
  // Out-of-range panels are ignored / give an empty text.
  void setPanelText(int panel, std::wstring_view text);
  std::wstring panelText(int panel) const;

  // Simple-mode text over the panels; empty returns to the panels.
  void setHintText(std::wstring_view text);

 private:
  std::vector<std::wstring> texts_;
  bool simple_ = false;
};

}  // namespace kv::ui
