// The recording-fill bar: black background, a solid bar whose colour runs from green
// (empty) to red (full) with the position, and the percentage centred in white.
// Positions are clamped to 0..100. kProgressGetPos answers the position. Window thread.
#pragma once

#include "ui/Control.h"

namespace kv::ui {

class ProgressBar : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};
    Color color = clBlack;
    Color fontColor = clWhite;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    int position = 0;
  };

  ProgressBar() = default;
  bool create(const Args& args);

  int position() const { return position_; }
  void setPosition(int position);
  // The bar colour at a position: green at 0, red at 100, linear in between.
  static Color barColor(int position);

 protected:
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  int position_ = 0;
};

}  // namespace kv::ui
