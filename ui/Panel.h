// A panel: a container with a background colour and a raised bevel. Window thread.
#pragma once

#include "ui/Control.h"

namespace kv::ui {

enum class Bevel { None, Raised, Lowered };

class Panel : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};  // not drawn (window text only)
    Color color = clGray;
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    Bevel bevel = Bevel::Raised;
  };

  Panel() = default;
  bool create(const Args& args);

 protected:
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  Bevel bevel_ = Bevel::Raised;
};

}  // namespace kv::ui
