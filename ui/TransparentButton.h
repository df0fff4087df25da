// A flat button drawn over its parent, used as a toggle or a push button. With a group
// index above 0 it toggles: a click puts it down, or up again when `allowAllUp`; among the
// buttons of one parent with the same group index at most one is down, and with
// allowAllUp false one stays down. With group index 0 it is a push button (never down).
// A click is WM_LBUTTONDOWN then WM_LBUTTONUP inside the button, only while enabled;
// onClick runs after the down state changed. setDown never runs onClick.
// kButtonGetDown answers 1 while down. Window thread.
#pragma once

#include "ui/Control.h"

#include <functional>

namespace kv::ui {

class TransparentButton : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};
    Color color = clNone;  // face; clNone: transparent (the parent shows through)
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    int groupIndex = 0;
    bool allowAllUp = false;
    bool down = false;
    int borderWidth = 1;
    HMODULE glyphModule = nullptr;   // with glyphName: a bitmap drawn centred
    const wchar_t* glyphName = nullptr;
  };

  TransparentButton() = default;
  ~TransparentButton() override;
  bool create(const Args& args);

  bool down() const { return down_; }
  // Puts a toggle button down (the others of its group go up) or up (refused without
  // allowAllUp); no onClick.
  void setDown(bool down);
  int groupIndex() const { return groupIndex_; }
  bool allowAllUp() const { return allowAllUp_; }
  void setBorderWidth(int width);
  // Replaces the glyph; false (glyph kept) when the resource cannot be loaded.
  bool setGlyph(HMODULE module, const wchar_t* name);

  // As a user's click: toggles per the rules above and runs onClick (when enabled).
  void click();

  std::function<void()> onClick;

 protected:
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void releaseOthersInGroup();

  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool down_ = false;
  bool pressed_ = false;  // left button held inside
  int borderWidth_ = 1;
  HBITMAP glyph_ = nullptr;  // ours
};

}  // namespace kv::ui
