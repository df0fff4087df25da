// A dial knob: a round knob with a triangular pointer, turned between `min` and `max`.
// Input (ControlIds.h): a left-button drag turns the pointer towards the mouse (positions
// spread over a 270-degree arc, `min` at seven o'clock, `max` at five o'clock); holding
// the button steps towards the mouse every `repeatRateMs`; WM_MOUSEWHEEL ±1 per notch;
// keys Home/End, arrows ±1, Page Up/Down ±10; kKnobGetPos answers the position.
// onChange runs whenever the position changes, also when the program sets it; never when
// it stays the same. Positions are clamped to min..max. Window thread.
#pragma once

#include "ui/Control.h"

#include <functional>

namespace kv::ui {

class DialKnob : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 53, height = 53;
    std::wstring caption{};
    Color color = clSilver;         // knob face
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    int min = 0, max = 100;
    int position = 0;
    Color pointerColor = clBlack;   // the triangular pointer
    int radius = 15;                // of the knob face, in pixels
    int edge = 5;                   // width of the knob's bevelled rim
    bool ticks = false;             // tick marks around the knob
    int tickStep = 10;
    int repeatRateMs = 200;
  };

  DialKnob() = default;
  ~DialKnob() override;
  bool create(const Args& args);

  int position() const { return position_; }
  void setPosition(int position);  // clamped; onChange when it changes
  int min() const { return min_; }
  int max() const { return max_; }
  void setRange(int min, int max);  // re-clamps the position (onChange if it moves)
  void setPointerColor(Color c);

  // The position the pointer would take for a mouse at client point (x, y).
  int positionAt(int x, int y) const;

  std::function<void()> onChange;
  std::function<void()> onMouseUp;

 protected:
  bool drawsBackdrop() const override { return true; }  // always drawn over its parent
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void stepTowards(int target);

  int min_ = 0, max_ = 100, position_ = 0;
  Color pointerColor_ = clBlack;
  int radius_ = 15, edge_ = 5;
  bool ticks_ = false;
  int tickStep_ = 10;
  int repeatRateMs_ = 200;
  bool dragging_ = false;
  int target_ = 0;
  int wheelRest_ = 0;  // wheel delta below one notch
};

}  // namespace kv::ui
