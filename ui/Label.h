// A text label: sizes itself to its text (auto size), text colour, background colour or
// transparent (clNone: the parent and the controls below show through). Window thread.
#pragma once

#include "ui/Control.h"

namespace kv::ui {

class Label : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // width/height used only without auto size
    std::wstring caption{};
    Color color = clNone;  // background; clNone: transparent
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    AutoSize autoSize = AutoSize::Yes;
  };

  Label() = default;
  bool create(const Args& args);

  bool transparent() const { return args_.color == clNone; }
  // The size the text needs in the label's font (the auto size).
  SIZE textExtent() const;

 protected:
  void paint(HDC dc, const RECT& client) override;
  void onAppearanceChanged() override;

 private:
  AutoSize autoSize_ = AutoSize::Yes;
};

}  // namespace kv::ui
