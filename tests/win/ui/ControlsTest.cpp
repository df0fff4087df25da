// Tests of the input and state of the custom controls: dial knob, toggle and push
// buttons, masked edit, LED, and the image canvas.
#include "tests/win/ui/UiTestSupport.h"
#include "ui/ControlIds.h"
#include "ui/DialKnob.h"
#include "ui/Image.h"
#include "ui/Led.h"
#include "ui/MaskedEdit.h"
#include "ui/TimeMask.h"
#include "ui/TransparentButton.h"

#include <vector>

namespace {

using namespace kv::ui;
using kv::uitest::FormTest;
using kv::uitest::clickAt;
using kv::uitest::typeChars;
using kv::uitest::windowText;

// --- dial knob -----------------------------------------------------------------------

struct KnobSetCase {
  const char* name;
  int min, max, start, set;
  int expected;
  int changes;  // onChange runs
};

class KnobSet : public FormTest, public ::testing::WithParamInterface<KnobSetCase> {};

// Tests that a program-set position is clamped and fires onChange exactly when the
// position changes.
TEST_P(KnobSet, ClampsAndFiresOnlyOnChange) {
  const KnobSetCase& c = GetParam();
  auto* k = form_->add<DialKnob>({.id = 1, .min = c.min, .max = c.max, .position = c.start});
  ASSERT_TRUE(k);
  int changes = 0;
  k->onChange = [&] { ++changes; };
  k->setPosition(c.set);
  EXPECT_EQ(k->position(), c.expected);
  EXPECT_EQ(SendMessageW(k->hwnd(), kKnobGetPos, 0, 0), c.expected);
  EXPECT_EQ(changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Knob, KnobSet,
    ::testing::Values(KnobSetCase{"Inside", 0, 100, 0, 40, 40, 1},
                      KnobSetCase{"Unchanged", 0, 100, 50, 50, 50, 0},
                      KnobSetCase{"AboveMax", 0, 100, 0, 130, 100, 1},
                      KnobSetCase{"BelowMin", 0, 100, 10, -5, 0, 1},
                      KnobSetCase{"ClampedToCurrent", 1, 5, 5, 9, 5, 0},  // 9 clamps to 5 = start
                      KnobSetCase{"SmallRangeLow", 1, 5, 3, 0, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct KnobKeyCase {
  const char* name;
  int start;
  WPARAM key;
  int expected;
};

class KnobKey : public FormTest, public ::testing::WithParamInterface<KnobKeyCase> {};

// Tests the keyboard of the knob: Home/End, arrows ±1, Page Up/Down ±10, clamped.
TEST_P(KnobKey, KeyMovesThePosition) {
  const KnobKeyCase& c = GetParam();
  auto* k = form_->add<DialKnob>({.id = 1, .position = c.start});
  ASSERT_TRUE(k);
  SendMessageW(k->hwnd(), WM_KEYDOWN, c.key, 0);
  EXPECT_EQ(SendMessageW(k->hwnd(), kKnobGetPos, 0, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Knob, KnobKey,
    ::testing::Values(KnobKeyCase{"Home", 50, VK_HOME, 0}, KnobKeyCase{"End", 50, VK_END, 100},
                      KnobKeyCase{"Right", 50, VK_RIGHT, 51}, KnobKeyCase{"Up", 50, VK_UP, 51},
                      KnobKeyCase{"Left", 50, VK_LEFT, 49}, KnobKeyCase{"Down", 50, VK_DOWN, 49},
                      KnobKeyCase{"PageUp", 50, VK_PRIOR, 60}, KnobKeyCase{"PageDown", 50, VK_NEXT, 40},
                      KnobKeyCase{"PageUpClamped", 95, VK_PRIOR, 100},
                      KnobKeyCase{"DownAtMin", 0, VK_DOWN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests that the wheel moves one position per notch, also when a notch arrives in parts.
TEST_F(FormTest, KnobWheelOnePerNotch) {
  auto* k = form_->add<DialKnob>({.id = 1, .position = 50});
  ASSERT_TRUE(k);
  struct Step { short delta; int expected; };
  for (Step s : {Step{120, 51}, Step{-240, 49}, Step{60, 49}, Step{60, 50}}) {
    SendMessageW(k->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, s.delta), 0);
    EXPECT_EQ(k->position(), s.expected) << s.delta;
  }
}

// Tests a drag: the pointer follows the mouse around the arc (top = middle of the range),
// and the release runs onMouseUp once.
TEST_F(FormTest, KnobDragFollowsTheMouse) {
  auto* k = form_->add<DialKnob>({.id = 1, .x = 0, .y = 0, .position = 0});
  ASSERT_TRUE(k);
  int ups = 0;
  k->onMouseUp = [&] { ++ups; };
  EXPECT_EQ(k->positionAt(26, 0), 50);   // twelve o'clock
  EXPECT_EQ(k->positionAt(0, 52), 0);    // seven-thirty: below the start, the low end
  EXPECT_EQ(k->positionAt(52, 52), 100); // four-thirty: past the end, the high end
  SendMessageW(k->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(26, 0));
  SendMessageW(k->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(52, 26));  // three o'clock
  EXPECT_EQ(k->position(), 83);  // 225 - 0 = 225 of 270 degrees
  SendMessageW(k->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(52, 26));
  SendMessageW(k->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(26, 0));
  EXPECT_EQ(k->position(), 83) << "no drag after the release";
  EXPECT_EQ(ups, 1);
}

// --- buttons -------------------------------------------------------------------------

// Tests a toggle with all-up allowed: each click flips it, onClick after the change;
// setDown changes the state without a click; a disabled button ignores clicks.
TEST_F(FormTest, ToggleWithAllUpAllowed) {
  auto* b = form_->add<TransparentButton>(
      {.id = 1, .width = 35, .height = 25, .caption = L"Off", .groupIndex = 1, .allowAllUp = true});
  ASSERT_TRUE(b);
  std::vector<bool> seen;
  b->onClick = [&] { seen.push_back(b->down()); };
  clickAt(b->hwnd());
  EXPECT_EQ(SendMessageW(b->hwnd(), kButtonGetDown, 0, 0), 1);
  clickAt(b->hwnd());
  EXPECT_EQ(SendMessageW(b->hwnd(), kButtonGetDown, 0, 0), 0);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  b->setDown(true);
  EXPECT_TRUE(b->down());
  EXPECT_EQ(seen.size(), 2u);
  b->setEnabled(false);
  clickAt(b->hwnd());
  EXPECT_TRUE(b->down());
  EXPECT_EQ(seen.size(), 2u);
}

// Tests a group without all-up: one button is down at a time, and clicking the down one
// leaves it down; a button of another group is not affected.
TEST_F(FormTest, GroupKeepsOneDown) {
  auto* a = form_->add<TransparentButton>({.id = 1, .x = 0, .width = 20, .height = 20, .groupIndex = 4});
  auto* b = form_->add<TransparentButton>({.id = 2, .x = 30, .width = 20, .height = 20, .groupIndex = 4});
  auto* other = form_->add<TransparentButton>(
      {.id = 3, .x = 60, .width = 20, .height = 20, .groupIndex = 5, .allowAllUp = true, .down = true});
  ASSERT_TRUE(a && b && other);
  clickAt(a->hwnd());
  EXPECT_TRUE(a->down());
  clickAt(b->hwnd());
  EXPECT_TRUE(b->down());
  EXPECT_FALSE(a->down());
  clickAt(b->hwnd());
  EXPECT_TRUE(b->down());
  b->setDown(false);
  EXPECT_TRUE(b->down()) << "without all-up a down button stays down";
  EXPECT_TRUE(other->down());
}

// Tests a push button: a click runs onClick but it never stays down; a release outside
// the button is no click.
TEST_F(FormTest, PushButtonClicksWithoutStayingDown) {
  auto* b = form_->add<TransparentButton>({.id = 1, .width = 35, .height = 15, .caption = L"Reset"});
  ASSERT_TRUE(b);
  int clicks = 0;
  b->onClick = [&] { ++clicks; };
  clickAt(b->hwnd());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(SendMessageW(b->hwnd(), kButtonGetDown, 0, 0), 0);
  SendMessageW(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  SendMessageW(b->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(200, 3));
  EXPECT_EQ(clicks, 1);
}

// --- masked edit ---------------------------------------------------------------------

struct MaskCase {
  const wchar_t* in;
  const wchar_t* out;
};

class Mask : public ::testing::TestWithParam<MaskCase> {};

// Tests the mask on whole texts: aligned texts position by position, others digit by
// digit into the digit positions; missing positions are '0'.
TEST_P(Mask, AppliedText) { EXPECT_EQ(timemask::apply(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    TimeMask, Mask,
    ::testing::Values(MaskCase{L"", L"00:00:00:000000"},
                      MaskCase{L"00:00:01:500000", L"00:00:01:500000"},
                      MaskCase{L"01:02", L"01:02:00:000000"},           // short aligned text
                      MaskCase{L"1a:02:03:000004", L"10:02:03:000004"},  // letter at a digit
                      MaskCase{L"12-34-56-123456", L"12:34:56:123456"},  // no colon: digits in order
                      MaskCase{L"12a", L"12:00:00:000000"},
                      MaskCase{L"1234567890123456", L"12:34:56:789012"},  // the rest is dropped
                      MaskCase{L"99;99;99;999999xyz", L"99:99:99:999999"}));

// Tests typing into the edit: digits type over the digit at the caret (skipping colons),
// other characters are refused; backspace and delete put '0' back; the text never grows.
TEST_F(FormTest, MaskedEditTyping) {
  auto* e = form_->add<MaskedEdit>({.id = 1, .width = 99, .height = 24});
  ASSERT_TRUE(e);
  HWND h = e->hwnd();
  EXPECT_EQ(windowText(h), L"00:00:00:000000");
  SendMessageW(h, EM_SETSEL, 0, 0);
  typeChars(h, L"12a");
  EXPECT_EQ(windowText(h), L"12:00:00:000000");
  typeChars(h, L"3");  // the caret skipped the colon after "12"
  EXPECT_EQ(windowText(h), L"12:30:00:000000");
  SendMessageW(h, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(windowText(h), L"12:00:00:000000");
  SendMessageW(h, EM_SETSEL, 1, 1);
  SendMessageW(h, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(windowText(h), L"10:00:00:000000");
  SendMessageW(h, EM_SETSEL, 9, 9);
  typeChars(h, L"98765432");  // six positions left after the last colon
  EXPECT_EQ(windowText(h), L"10:00:00:987654");
  EXPECT_EQ(GetWindowTextLengthW(h), 15);
  SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"00:00:07"));
  EXPECT_EQ(windowText(h), L"00:00:07:000000");
  EXPECT_EQ(e->text(), L"00:00:07:000000");
  e->setText(L"x");
  EXPECT_EQ(windowText(h), L"00:00:00:000000");
}

// Tests that the whole time stays in view once all fifteen characters are typed (the
// caret then sits after the last digit): the edit keeps no margins, as with the bitmap
// face the box was laid out for, also after its font changes.
TEST_F(FormTest, MaskedEditShowsTheWholeTime) {
  auto* e = form_->add<MaskedEdit>({.id = 1, .width = 99, .height = 24, .fontHeight = -13});
  ASSERT_TRUE(e);
  HWND h = e->hwnd();
  EXPECT_EQ(SendMessageW(h, EM_GETMARGINS, 0, 0), 0);
  SendMessageW(h, WM_SETFOCUS, 0, 0);
  SendMessageW(h, EM_SETSEL, 0, 0);
  typeChars(h, L"000000010000");
  EXPECT_EQ(windowText(h), L"00:00:00:010000");
  EXPECT_EQ(SendMessageW(h, EM_GETSEL, 0, 0), MAKELONG(15, 15));
  const LRESULT first = SendMessageW(h, EM_POSFROMCHAR, 0, 0);
  EXPECT_GE(static_cast<short>(LOWORD(first)), 0) << "the text scrolled out on the left";
  e->setFontHeight(-11);
  EXPECT_EQ(SendMessageW(h, EM_GETMARGINS, 0, 0), 0);
}

// --- LED -----------------------------------------------------------------------------

// Tests that a blinking LED toggles at each tick of its timer, that stopping the blinking
// keeps the phase it is in, and that a steady LED ignores the tick.
TEST_F(FormTest, LedBlinkTogglesPerTick) {
  auto* led = form_->add<Led>({.id = 1, .litColor = clLime, .darkColor = clRed, .lit = true});
  ASSERT_TRUE(led);
  HWND h = led->hwnd();
  auto lit = [&] { return SendMessageW(h, kLedGetLit, 0, 0); };
  EXPECT_EQ(SendMessageW(h, kLedGetBlinking, 0, 0), 0);
  SendMessageW(h, WM_TIMER, Led::kBlinkTimer, 0);
  EXPECT_EQ(lit(), 1) << "steady";
  led->setBlinking(true);
  EXPECT_EQ(SendMessageW(h, kLedGetBlinking, 0, 0), 1);
  SendMessageW(h, WM_TIMER, Led::kBlinkTimer, 0);
  EXPECT_EQ(lit(), 0);
  SendMessageW(h, WM_TIMER, Led::kBlinkTimer, 0);
  EXPECT_EQ(lit(), 1);
  SendMessageW(h, WM_TIMER, Led::kBlinkTimer, 0);
  led->setBlinking(false);
  EXPECT_EQ(lit(), 0) << "stopped in the dark phase";
  SendMessageW(h, WM_TIMER, Led::kBlinkTimer, 0);
  EXPECT_EQ(lit(), 0);
}

// --- image ---------------------------------------------------------------------------

struct Pixels {
  int width, height;
  const uint32_t* bits;
  uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

Pixels pixelsOf(HWND image) {
  LRESULT size = SendMessageW(image, kImageGetSize, 0, 0);
  return {LOWORD(size), HIWORD(size),
          reinterpret_cast<const uint32_t*>(SendMessageW(image, kImageGetDib, 0, 0))};
}

// Tests that a line-to draws from the pen up to, not including, its end point, and
// leaves the pen there.
TEST_F(FormTest, CanvasLineToExcludesTheEndPoint) {
  auto* img = form_->add<Image>({.id = 1, .width = 20, .height = 12, .color = clBlack});
  ASSERT_TRUE(img);
  img->setPenColor(clWhite);
  img->moveTo(2, 5);
  img->lineTo(8, 5);
  img->lineTo(8, 9);
  Pixels p = pixelsOf(img->hwnd());
  ASSERT_EQ(p.width, 20);
  ASSERT_EQ(p.height, 12);
  EXPECT_EQ(p.at(1, 5), 0u);
  for (int x = 2; x <= 7; ++x) EXPECT_EQ(p.at(x, 5), 0xFFFFFFu) << x;
  for (int y = 5; y <= 8; ++y) EXPECT_EQ(p.at(8, y), 0xFFFFFFu) << y;  // (8,5) by the second line
  EXPECT_EQ(p.at(8, 9), 0u) << "end point of the last line";
  EXPECT_EQ(img->penPos().x, 8);
  EXPECT_EQ(img->penPos().y, 9);
  EXPECT_EQ(img->pixel(5, 5), clWhite);
}

}  // namespace
