// Tests of what an image control repaints: a batch of drawing is one invalidation of the
// union of what changed, a reload of the same picture only undoes what was drawn since,
// transparent labels over the picture repaint with it, a paint round paints them at once,
// and after all that the display shows exactly the picture. The form is shown, because hidden windows keep no update
// regions.
#include "tests/win/ui/UiTestSupport.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <vector>

namespace {

using namespace kv::ui;

void pumpPending() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

RECT updateRect(HWND h) {
  RECT r{};
  GetUpdateRect(h, &r, FALSE);
  return r;
}

bool dirty(HWND h) { return GetUpdateRect(h, nullptr, FALSE) != FALSE; }

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What window `h` shows, read back from its own device context.
std::vector<uint32_t> shownPixels(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  HDC screen = GetDC(h);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP shot = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, shot);
  BitBlt(mem, 0, 0, r.right, r.bottom, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  std::vector<uint32_t> out(px, px + static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom));
  for (uint32_t& p : out) p &= 0xFFFFFFu;
  SelectObject(mem, old);
  DeleteObject(shot);
  DeleteDC(mem);
  ReleaseDC(h, screen);
  return out;
}

class ImageRepaint : public kv::uitest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    image_ = form_->add<Image>({.id = 1, .x = 0, .y = 1});
    ASSERT_TRUE(image_);
    ASSERT_TRUE(image_->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
    // Transparent labels over the picture: one near its top, one near its bottom.
    top_ = form_->add<Label>({.id = 2, .x = 260, .y = 60, .caption = L"12.5 mA", .fontColor = clYellow});
    bottom_ = form_->add<Label>({.id = 3, .x = 20, .y = 280, .caption = L"00:00:01", .fontColor = clLime});
    ASSERT_TRUE(top_ && bottom_);
    form_->show();
    settle();
  }
  // Everything painted, no update region left.
  void settle() {
    pumpPending();
    UpdateWindow(form_->hwnd());
    pumpPending();
  }

  Image* image_ = nullptr;
  Label* top_ = nullptr;
  Label* bottom_ = nullptr;
};

// Tests that drawing inside a batch invalidates nothing until the batch ends, then the
// bounding box of all its segments (end points included), and the transparent label over
// it but not the one elsewhere.
TEST_F(ImageRepaint, BatchIsOneInvalidationOfTheUnion) {
  {
    Image::Batch batch(image_);
    image_->setPenColor(clWhite);
    image_->moveTo(250, 70);
    image_->lineTo(300, 75);
    image_->lineTo(320, 90);
    EXPECT_FALSE(dirty(image_->hwnd())) << "nothing before the batch ends";
  }
  EXPECT_TRUE(sameRect(updateRect(image_->hwnd()), RECT{250, 70, 321, 91}));
  EXPECT_TRUE(dirty(top_->hwnd())) << "the label over the segments";
  EXPECT_FALSE(dirty(bottom_->hwnd())) << "the label away from them";
  settle();
}

// Tests that reloading the picture invalidates only what was drawn since the last load,
// and the whole picture again once something else (a blank picture) was there.
TEST_F(ImageRepaint, ReloadUndoesOnlyWhatWasDrawn) {
  image_->setPenColor(clWhite);
  image_->moveTo(10, 290);
  image_->lineTo(40, 285);
  settle();
  ASSERT_TRUE(image_->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
  EXPECT_TRUE(sameRect(updateRect(image_->hwnd()), RECT{10, 285, 41, 291}));
  EXPECT_TRUE(dirty(bottom_->hwnd()));
  EXPECT_FALSE(dirty(top_->hwnd()));
  settle();
  ASSERT_TRUE(image_->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
  EXPECT_FALSE(dirty(image_->hwnd())) << "nothing drawn, nothing to undo";
  ASSERT_TRUE(image_->setPictureSize(371, 328, clBlue));
  settle();
  ASSERT_TRUE(image_->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
  EXPECT_TRUE(sameRect(updateRect(image_->hwnd()), RECT{0, 0, 371, 328}));
  settle();
}

// Tests that after points drawn as the meters draw them (a reload and a trace redrawn in
// one batch, many times over) the display shows the picture pixel for pixel where no
// label covers it.
TEST_F(ImageRepaint, DisplayShowsThePictureAfterBatchedRedraws) {
  image_->setPenColor(clWhite);
  for (int point = 0; point < 40; ++point) {
    Image::Batch batch(image_);
    ASSERT_TRUE(image_->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
    image_->moveTo(0, 150);
    for (int c = 1; c < 360; ++c) image_->lineTo(c, 150 + ((c + point * 7) % 61) - 30 + (point % 3) * 40);
    pumpPending();
  }
  settle();
  const int w = image_->pictureWidth(), h = image_->pictureHeight();
  const std::vector<uint32_t> shown = shownPixels(image_->hwnd());
  ASSERT_EQ(shown.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
  const RECT labels[] = {top_->boundsInParent(), bottom_->boundsInParent()};
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      POINT inForm{x, y + 1};
      if (PtInRect(&labels[0], inForm) || PtInRect(&labels[1], inForm)) continue;
      const Color want = image_->pixel(x, y);
      const uint32_t got = shown[static_cast<size_t>(y) * w + x];
      const uint32_t wantRgb = (GetRValue(want) << 16) | (GetGValue(want) << 8) | GetBValue(want);
      if (got != wantRgb && ++wrong <= 5) ADD_FAILURE() << "display differs at (" << x << ", " << y << ")";
    }
  EXPECT_EQ(wrong, 0);
}

// Tests that a paint round (a new caption of the label over the picture, which resizes
// it, and a segment drawn) leaves nothing to a WM_PAINT and shows, on the picture and on
// the label, exactly what a whole repaint of the form shows: the label grown over a new
// segment, then shrunk while the picture changes elsewhere, so that only the round shows
// the picture where the label was.
TEST_F(ImageRepaint, PaintRoundShowsWhatAWholeRepaintShows) {
  struct Step {
    const wchar_t* caption;
    bool reload;
    POINT from, to;
  };
  const Step steps[] = {{L"-137.25 mA", true, {200, 50}, {340, 80}}, {L"1.2 mA", false, {20, 200}, {150, 250}}};
  image_->setPenColor(clWhite);
  for (const Step& s : steps) {
    PaintRound round;
    top_->setCaption(s.caption);
    Image::Batch batch(image_);
    if (s.reload) {
      ASSERT_TRUE(image_->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
    }
    image_->moveTo(s.from.x, s.from.y);
    image_->lineTo(s.to.x, s.to.y);
  }
  EXPECT_FALSE(dirty(image_->hwnd())) << "the picture painted at once";
  EXPECT_FALSE(dirty(top_->hwnd())) << "the label painted at once";
  const std::vector<uint32_t> picture = shownPixels(image_->hwnd()), label = shownPixels(top_->hwnd());
  RedrawWindow(form_->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  settle();
  EXPECT_TRUE(picture == shownPixels(image_->hwnd())) << "the picture";
  EXPECT_TRUE(label == shownPixels(top_->hwnd())) << "the label";
}

}  // namespace
