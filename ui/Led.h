// An LED: a round lamp in its lit or dark colour; when blinking it toggles between lit
// and dark once a second (a window timer). kLedGetLit answers the current phase,
// kLedGetBlinking whether it blinks. Stopping the blinking keeps the current phase.
// Window thread.
#pragma once

#include "ui/Control.h"

namespace kv::ui {

class Led : public CustomControl {
 public:
  static constexpr int kDefaultSize = 17;
  static constexpr UINT_PTR kBlinkTimer = 1;  // WM_TIMER id of the blinking
  static constexpr UINT kBlinkIntervalMs = 1000;

  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = kDefaultSize, height = kDefaultSize;
    std::wstring caption{};
    Color color = clNone;  // background around the lamp; clNone: transparent
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    Color litColor = clLime;
    Color darkColor = clGray;
    bool lit = false;
    bool blinking = false;
  };

  Led() = default;
  bool create(const Args& args);

  bool lit() const { return lit_; }
  void setLit(bool lit);
  bool blinking() const { return blinking_; }
  void setBlinking(bool blinking);
  void setLitColor(Color c);
  void setDarkColor(Color c);

 protected:
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  Color litColor_ = clLime, darkColor_ = clGray;
  bool lit_ = false, blinking_ = false;
};

}  // namespace kv::ui
