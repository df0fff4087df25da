// The status bar: a comctl32 status window at a fixed position (not aligned by its
// parent), panels of given widths, no size grip. SB_GETTEXTW with a panel index answers
// the panel's text. A hint shows in simple mode over the panels without changing them.
// A panel whose text does not fit shows the whole text in a tooltip while the pointer is
// over it (kStatusGetTip answers the tooltip's text). Window thread.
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

  ~StatusBar() override;

 protected:
  LRESULT standardMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // The panel under client x, or -1.
  int panelAt(int x) const;
  // The panel's text is wider than the room the panel gives it.
  bool cutShort(int panel) const;
  // Shows panel `panel`'s whole text beside the pointer, or hides the tip (-1).
  void showTip(int panel, POINT at);

  std::vector<std::wstring> texts_;
  bool simple_ = false;
  HWND tip_ = nullptr;     // ours: made on first use
  int tipPanel_ = -1;      // the panel whose text the tip shows
  std::wstring tipText_;   // empty while no tip shows
  POINT tipAt_{};          // where the pointer was, client coordinates
};

}  // namespace kv::ui
