// A check box: a standard BUTTON (BS_AUTOCHECKBOX), so that BM_CLICK and BM_GETCHECK work
// from outside, with a background colour and a font colour. onClick runs after the state
// changed by a click (also BM_CLICK); setChecked does not run it. Window thread.
#pragma once

#include "ui/Control.h"

#include <functional>

namespace kv::ui {

class CheckBox : public Control {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};
    Color color = clSilver;
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    bool checked = false;
  };

  CheckBox() = default;
  ~CheckBox() override;
  bool create(const Args& args);

  bool checked() const;
  void setChecked(bool checked);

  std::function<void()> onClick;

 protected:
  bool onReflected(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  void onWindowGone() override;
  void onAppearanceChanged() override;

 private:
  bool checked_ = false;   // last known state, kept after the window is gone
  HBRUSH brush_ = nullptr; // ours: background for WM_CTLCOLORSTATIC
};

}  // namespace kv::ui
