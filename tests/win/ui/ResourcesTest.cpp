// Tests of the library's picture resources, loaded from Kavorel.dll as the windows and the
// host load them.
#include "tests/native/resources/ExpectedScreen.h"
#include "tests/win/ui/UiTestSupport.h"
#include "ui/ControlIds.h"
#include "ui/Image.h"

#include <vector>

namespace {

using namespace kv::ui;

struct Dib {
  int width = 0, height = 0, bitsPerPixel = 0;
  std::vector<uint32_t> rgb;  // top row first, 0xRRGGBB
};

// The bitmap resource as its DIB section describes it, and its pixels as 32-bit rows.
Dib loadDib(const wchar_t* name) {
  Dib d;
  HMODULE lib = kv::uitest::libraryBesideSuite();
  auto* bmp = static_cast<HBITMAP>(LoadImageW(lib, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bmp) return d;
  DIBSECTION ds{};
  GetObjectW(bmp, sizeof ds, &ds);
  d.width = ds.dsBmih.biWidth;
  d.height = ds.dsBmih.biHeight < 0 ? -ds.dsBmih.biHeight : ds.dsBmih.biHeight;
  d.bitsPerPixel = ds.dsBmih.biBitCount;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), d.width, -d.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  d.rgb.resize(size_t(d.width) * size_t(d.height));
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bmp, 0, UINT(d.height), d.rgb.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(bmp);
  for (auto& v : d.rgb) v &= 0xFFFFFF;
  return d;
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The suite is built after the library and runs beside it: a missing library is a fault.
    ASSERT_TRUE(kv::uitest::libraryBesideSuite()) << "Kavorel.dll not beside the suite";
  }
};

// Tests every pixel of the "OSCILLO" resource against the screen's description, and its
// format: 371 x 328 at 4 bits per pixel.
TEST_F(Resources, ScreenBitmapPixelByPixel) {
  Dib d = loadDib(L"OSCILLO");
  ASSERT_EQ(d.width, kv::testing::kScreenWidth);
  ASSERT_EQ(d.height, kv::testing::kScreenHeight);
  EXPECT_EQ(d.bitsPerPixel, 4);
  int wrong = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (d.rgb[size_t(y) * size_t(d.width) + size_t(x)] != kv::testing::expectedScreenPixel(x, y) &&
          ++wrong <= 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
  EXPECT_EQ(wrong, 0);
}

// Tests the other pictures: the 16 x 16 symbol and glyphs (glyphs olive just inside the
// frame), and the 32 x 32 icon.
TEST_F(Resources, SymbolGlyphsAndIcon) {
  for (const wchar_t* name : {L"Image0", L"GlyphRec", L"GlyphPlay", L"GlyphStop"}) {
    Dib d = loadDib(name);
    EXPECT_EQ(d.width, 16) << name;
    EXPECT_EQ(d.height, 16) << name;
    EXPECT_EQ(d.bitsPerPixel, 4) << name;
    if (name[0] == L'G' && d.width == 16) {
      EXPECT_EQ(d.rgb[16 * 2 + 2], 0x808000u) << name;
    }
  }
  HICON icon = static_cast<HICON>(
      LoadImageW(kv::uitest::libraryBesideSuite(), L"MAINICON", IMAGE_ICON, 32, 32, 0));
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP b{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 32);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

// Tests that an image control loading the screen takes its size (auto size) and shows
// exactly the resource's pixels through kImageGetDib, and that a reload clears drawing.
TEST_F(Resources, ImageControlLoadsAndReloadsTheScreen) {
  auto* form = new Form;
  FormArgs a;
  a.release = Release::ByOwner;
  ASSERT_TRUE(form->create(a));
  auto* img = form->add<Image>({.id = 1, .x = 0, .y = 1, .width = 370, .height = 328});
  ASSERT_TRUE(img);
  ASSERT_TRUE(img->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
  EXPECT_EQ(img->width(), 371);
  EXPECT_EQ(img->height(), 328);
  img->setPenColor(clWhite);
  img->moveTo(0, 10);
  img->lineTo(100, 10);
  EXPECT_EQ(img->pixel(50, 10), clWhite);
  ASSERT_TRUE(img->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"OSCILLO"));
  LRESULT size = SendMessageW(img->hwnd(), kImageGetSize, 0, 0);
  ASSERT_EQ(LOWORD(size), 371);
  ASSERT_EQ(HIWORD(size), 328);
  auto* bits = reinterpret_cast<const uint32_t*>(SendMessageW(img->hwnd(), kImageGetDib, 0, 0));
  int wrong = 0;
  for (int y = 0; y < 328; ++y)
    for (int x = 0; x < 371; ++x)
      if ((bits[y * 371 + x] & 0xFFFFFF) != kv::testing::expectedScreenPixel(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(img->loadBitmapResource(kv::uitest::libraryBesideSuite(), L"NOSUCHPICTURE"));
  EXPECT_EQ(img->width(), 371) << "a failed load keeps the picture";
  delete form;
}

}  // namespace
