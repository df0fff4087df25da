// A group box: a container with a background colour, an etched frame and an optional
// caption at its top left. Children are created with args.parent = groupBox->hwnd().
// Window thread.
#pragma once

#include "ui/Control.h"

namespace kv::ui {

class GroupBox : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};  // empty: no caption, the frame runs through
    Color color = clSilver;
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
  };

  GroupBox() = default;
  bool create(const Args& args);

 protected:
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  int captionInkTop(HDC reference, int lineHeight);
  int hiddenRows() const;
  // The last measure, kept for the caption and font it was made with.
  std::wstring inkFor_;
  HFONT inkFont_ = nullptr;  // not ours: the shared font
  int inkTop_ = 0;
};

}  // namespace kv::ui
