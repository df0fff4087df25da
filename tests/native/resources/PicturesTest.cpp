// Tests of the generated pictures: decoded from the file bytes the generator writes and
// compared with their descriptions.
#include "resources/gen/Pictures.h"
#include "tests/native/resources/ExpectedScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using kv::pictures::Indexed;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
         uint32_t(b.at(at + 3)) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b.at(at) | b.at(at + 1) << 8);
}

// A decoded 4-bit DIB (the BITMAPINFOHEADER at `dib`), as 0xRRGGBB per pixel, top row
// first. `rows` is the number of colour rows (an icon's header counts its mask too).
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

Decoded decodeDib4(const std::vector<uint8_t>& b, size_t dib, size_t pixels, int rows) {
  Decoded d;
  EXPECT_EQ(le32(b, dib), 40u);
  d.width = int(le32(b, dib + 4));
  d.height = rows;
  EXPECT_EQ(le16(b, dib + 12), 1);
  EXPECT_EQ(le16(b, dib + 14), 4) << "bits per pixel";
  EXPECT_EQ(le32(b, dib + 16), 0u) << "uncompressed";
  for (size_t i = 0; i < 16; ++i) {
    size_t q = dib + 40 + 4 * i;
    d.palette.push_back(uint32_t(b.at(q + 2)) << 16 | uint32_t(b.at(q + 1)) << 8 | b.at(q));
  }
  const size_t stride = ((size_t(d.width) * 4 + 31) / 32) * 4;
  d.rgb.resize(size_t(d.width) * size_t(d.height));
  for (int y = 0; y < d.height; ++y) {
    const size_t row = pixels + size_t(d.height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < d.width; ++x) {
      uint8_t byte = b.at(row + size_t(x / 2));
      uint8_t index = x % 2 ? byte & 0x0F : byte >> 4;
      d.rgb[size_t(y) * size_t(d.width) + size_t(x)] = d.palette.at(index);
    }
  }
  return d;
}

Decoded decodeBmp(const std::vector<uint8_t>& b) {
  EXPECT_EQ(b.at(0), 'B');
  EXPECT_EQ(b.at(1), 'M');
  EXPECT_EQ(le32(b, 2), b.size()) << "file size field";
  const int height = int(le32(b, 14 + 8));
  EXPECT_GT(height, 0) << "bottom-up rows";
  return decodeDib4(b, 14, le32(b, 10), height);
}

const std::vector<uint32_t> kStandard16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Tests that every pixel of the screen bitmap file is the one its description gives.
TEST(ScreenBitmap, EveryPixelMatchesTheDescription) {
  Decoded d = decodeBmp(kv::pictures::encodeBmp4(kv::pictures::oscilloscopeScreen()));
  ASSERT_EQ(d.width, kv::testing::kScreenWidth);
  ASSERT_EQ(d.height, kv::testing::kScreenHeight);
  EXPECT_EQ(d.palette, kStandard16);
  int wrong = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (d.at(x, y) != kv::testing::expectedScreenPixel(x, y) && ++wrong <= 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << d.at(x, y);
  EXPECT_EQ(wrong, 0);
}

// Tests landmark pixels of the screen, so that a shared misreading of the description
// by the generator and the expectation above would still show.
TEST(ScreenBitmap, Landmarks) {
  Decoded d = decodeBmp(kv::pictures::encodeBmp4(kv::pictures::oscilloscopeScreen()));
  struct Case { int x, y; uint32_t rgb; const char* what; };
  const Case cases[] = {
      {0, 0, 0x000000, "screen corner"},
      {359, 300, 0x000000, "last screen pixel"},
      {0, 300, 0x808080, "grey pixel 0 of row 300"},
      {3, 300, 0x808080, "grey pixel 3 of row 300"},
      {4, 300, 0x000000, "row 300 after the grey pixels"},
      {0, 30, 0x808080, "grid row 30"},
      {369, 270, 0x808080, "grid reaches the margin"},
      {0, 150, 0x00FF00, "axis row"},
      {29, 146, 0x00FF00, "tick top"},
      {29, 145, 0x000000, "above the tick"},
      {359, 154, 0x00FF00, "last tick bottom"},
      {179, 0, 0x00FF00, "vertical axis top"},
      {175, 300, 0x00FF00, "tick at row 300"},
      {174, 300, 0x000000, "left of that tick"},
      {183, 30, 0x00FF00, "tick over the grid"},
      {360, 0, 0x808080, "right margin"},
      {0, 301, 0x808080, "bottom margin"},
      {370, 0, 0xFFFFFF, "white column"},
      {370, 327, 0xFFFFFF, "white column bottom"},
  };
  for (const Case& c : cases) EXPECT_EQ(d.at(c.x, c.y), c.rgb) << c.what;
}

struct GlyphCase {
  const char* name;
  std::function<Indexed()> draw;
  std::vector<std::pair<int, int>> black;  // inside the symbol
  std::vector<std::pair<int, int>> olive;  // background inside the frame
};

class Glyph : public ::testing::TestWithParam<GlyphCase> {};

// Tests that each transport glyph is a 16 x 16 picture of the 16 colours, black symbol on
// olive inside a frame that is light at the top left and dark at the bottom right.
TEST_P(Glyph, SymbolOnOliveInsideABevel) {
  const GlyphCase& c = GetParam();
  Decoded d = decodeBmp(kv::pictures::encodeBmp4(c.draw()));
  ASSERT_EQ(d.width, 16);
  ASSERT_EQ(d.height, 16);
  EXPECT_EQ(d.palette, kStandard16);
  for (auto [x, y] : c.black) EXPECT_EQ(d.at(x, y), 0x000000u) << x << "," << y;
  for (auto [x, y] : c.olive) EXPECT_EQ(d.at(x, y), 0x808000u) << x << "," << y;
  EXPECT_EQ(d.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(d.at(15, 15), 0x000000u);
  EXPECT_EQ(d.at(7, 1), 0x808000u) << "face just inside the top edge";
}

INSTANTIATE_TEST_SUITE_P(
    Transport, Glyph,
    ::testing::Values(
        GlyphCase{"Rec", kv::pictures::glyphRecord, {{7, 7}, {8, 8}, {4, 7}, {11, 8}}, {{4, 4}, {11, 11}, {2, 2}}},
        GlyphCase{"Play", kv::pictures::glyphPlay, {{5, 3}, {5, 12}, {11, 7}, {8, 8}}, {{11, 3}, {11, 12}, {4, 7}}},
        GlyphCase{"Stop", kv::pictures::glyphStop, {{4, 4}, {11, 11}, {4, 11}, {11, 4}}, {{3, 3}, {12, 12}, {2, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests the meter symbol: 16 x 16 with the two terminal stubs in column 8 at the top and
// the bottom edge.
TEST(MeterSymbol, TerminalStubsAtColumnEight) {
  Decoded d = decodeBmp(kv::pictures::encodeBmp4(kv::pictures::meterSymbol()));
  ASSERT_EQ(d.width, 16);
  ASSERT_EQ(d.height, 16);
  for (int y : {0, 1, 2, 14, 15}) {
    EXPECT_NE(d.at(8, y), 0xFFFFFFu) << "stub row " << y;
    EXPECT_EQ(d.at(7, y), 0xFFFFFFu) << "beside the stub, row " << y;
  }
}

// Tests the icon file: one 32 x 32 image of 16 colours with its mask; the corner is
// masked out and the middle is not.
TEST(WindowIcon, OneImageOf32By32In16Colours) {
  std::vector<uint8_t> ico = kv::pictures::encodeIco4(kv::pictures::windowIcon(), kv::pictures::Black);
  ASSERT_GE(ico.size(), 22u);
  EXPECT_EQ(le16(ico, 0), 0);
  EXPECT_EQ(le16(ico, 2), 1) << "icon type";
  EXPECT_EQ(le16(ico, 4), 1) << "one image";
  EXPECT_EQ(ico[6], 32);
  EXPECT_EQ(ico[7], 32);
  EXPECT_EQ(ico[8], 16) << "colours";
  EXPECT_EQ(le16(ico, 12), 4) << "bits per pixel";
  const size_t dib = le32(ico, 18);
  const size_t bytes = le32(ico, 14);
  ASSERT_EQ(dib + bytes, ico.size());
  EXPECT_EQ(le32(ico, dib + 8), 64u) << "height counts colour rows and mask";
  Decoded d = decodeDib4(ico, dib, dib + 40 + 64, 32);
  EXPECT_EQ(d.palette, kStandard16);
  const size_t mask = dib + 40 + 64 + 16 * 32;
  ASSERT_EQ(mask + 4 * 32, ico.size());
  auto masked = [&](int x, int y) {
    return (ico[mask + size_t(31 - y) * 4 + size_t(x / 8)] >> (7 - x % 8)) & 1;
  };
  EXPECT_EQ(masked(0, 0), 1);
  EXPECT_EQ(masked(16, 16), 0);
}

}  // namespace
