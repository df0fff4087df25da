// Tests that the time-domain meter window opens as its layout table gives it: every child
// control at its position and size in its parent, with its caption in the interface
// language, and the fresh window's initial states. Takes a screenshot of the fresh window
// per language into <build>/screens/.
#include "MeterHarness.h"

#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#include "ui/ControlIds.h"

namespace tmtest {
namespace {

namespace id = kv::ui::tmesure;

constexpr int kAuto = -1;  // auto-sized: the size is the text's
constexpr int kNoText = -1;

// One expected control. A kAuto width also switches off the height check, and `fixed` is looked at
// only when `text` is kNoText, so a row with neither has no caption check at all.
struct Row {
  int id;
  int parent;  // control id of the parent, 0 for the form
  int x, y, width, height;
  int text;             // localised caption number, or kNoText
  const wchar_t* fixed; // caption when not localised (nullptr: not checked)
};

// Positions are relative to the direct parent's client area, so moving a box leaves its children's
// rows unchanged. The fixed captions hold in both languages and are those of a fresh window.
const Row kLayout[] = {
    {id::LTemps, 0, 259, 8, kAuto, kAuto, kNoText, L"5S"},
    {id::Volts1, 0, 260, 23, kAuto, kAuto, kNoText, L"5 A"},
    {id::DPos, 0, 260, 41, kAuto, kAuto, kNoText, L"0 A"},
    {id::Edit1, 0, 260, 60, kAuto, kAuto, kNoText, L"0 A"},
    {id::Tps, 0, 260, 79, kAuto, kAuto, kNoText, L"00:00:00:000000"},
    {id::BEnreg, 0, 260, 98, kAuto, kAuto, kNoText, L""},
    {id::PMo, 0, 257, 116, 81, 15, kNoText, nullptr},
    {id::Erreur, 0, 0, 333, 581, 19, kNoText, nullptr},
    {id::Panel3, 0, 376, -2, 208, 329, kNoText, nullptr},
    {id::GroupBox3, id::Panel3, 3, 0, 102, 78, kNoText, L""},
    {id::Pow1, id::GroupBox3, 8, 22, kAuto, kAuto, 167, nullptr},
    {id::AM, id::GroupBox3, 44, 14, 35, 25, 168, nullptr},
    {id::Paus2, id::GroupBox3, 8, 45, kAuto, kAuto, 169, nullptr},
    {id::Pause, id::GroupBox3, 44, 41, 35, 25, kNoText, L"II"},
    {id::PoVI, id::Panel3, 106, 0, 99, 78, 158, nullptr},
    {id::LED1, id::PoVI, 16, 19, kAuto, kAuto, kNoText, nullptr},
    {id::V50A1, id::PoVI, 39, 11, 53, 53, kNoText, nullptr},
    {id::Reset, id::PoVI, 5, 60, 35, 15, 160, nullptr},
    {id::GroupBox8, id::Panel3, 2, 81, 118, 142, kNoText, L""},
    {id::TypeAffi, id::GroupBox8, 7, 12, 105, 17, 56, nullptr},
    {id::Temps, id::GroupBox8, 31, 27, 53, 53, kNoText, nullptr},
    {id::TosciLED1, id::GroupBox8, 49, 86, kAuto, kAuto, kNoText, nullptr},
    {id::GroupBox2, id::Panel3, 120, 78, 84, 145, kNoText, L""},
    {id::log1, id::GroupBox2, 16, 12, 41, 17, 177, nullptr},
    {id::CurRotaV1, id::GroupBox2, 12, 30, 53, 53, kNoText, nullptr},
    {id::V50LED, id::GroupBox2, 32, 89, kAuto, kAuto, kNoText, nullptr},
    {id::DivW, id::GroupBox2, 17, 112, 49, 28, 178, nullptr},
    {id::GroupBox1, id::Panel3, 0, 224, 205, 105, 108, nullptr},
    {id::Enreg, id::GroupBox1, 28, 21, 38, 39, kNoText, nullptr},
    {id::Lecture, id::GroupBox1, 80, 21, 41, 39, kNoText, nullptr},
    {id::Arret, id::GroupBox1, 137, 20, 40, 40, kNoText, nullptr},
    {id::T2, id::GroupBox1, 52, 66, 99, 24, kNoText, L"00:00:00:000000"},
};

// Writes the window as it shows on the screen into a PNG beside the build's binaries.
bool screenshot(HWND w, const std::wstring& name) {
  // The picture is copied from the screen, so the window and its children have to be painted
  // first: RDW_UPDATENOW paints before the call returns, and pump handles what is still queued.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump();
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, the row order in which the PNG writer expects its
  // data.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the copy; the flush completes it before the pixels are read straight from
  // memory.
  GdiFlush();
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  const auto* px = static_cast<const unsigned char*>(bits);
  // Each 32-bit pixel is stored blue, green, red, unused, and becomes red, green, blue. Rows of
  // four-byte pixels need no padding, so pixel i starts at byte 4 × i.
  for (int i = 0; i < width * height; ++i) {
    rgb[i * 3 + 0] = px[i * 4 + 2];
    rgb[i * 3 + 1] = px[i * 4 + 1];
    rgb[i * 3 + 2] = px[i * 4 + 0];
  }
  // The bitmap has to leave the device context before it can be deleted, and deleting it frees
  // `bits`; the picture lives on in `rgb`.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  wchar_t exe[MAX_PATH];
  std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
  // Two cuts take off the file name and then its folder, so …/bin/tests.exe leads to …/screens
  // beside bin.
  path = path.substr(0, path.find_last_of(L"\\/"));          // …/bin
  path = path.substr(0, path.find_last_of(L"\\/")) + L"\\screens";
  CreateDirectoryW(path.c_str(), nullptr);
  FILE* f = _wfopen((path + L"\\" + name).c_str(), L"wb");
  if (!f) return false;
  auto write = [](void* ctx, void* data, int size) { fwrite(data, 1, size, static_cast<FILE*>(ctx)); };
  const int ok = stbi_write_png_to_func(write, f, width, height, 3, rgb.data(), width * 3);
  fclose(f);
  return ok != 0;
}

class Layout : public ::testing::TestWithParam<uint16_t> {
 protected:
  // Runs after the body's HostArrays has closed its own windows, and catches a meter still left
  // open.
  void TearDown() override { closeAllMeters(); }
};

TEST_P(Layout, ChildWindowsAsTheTableGivesThem) {
  const uint16_t language = GetParam();
  HostArrays arrays;
  HWND w = openMeter(arrays, language);
  ASSERT_NE(w, nullptr);

  EXPECT_EQ(textOf(w), dllText(language, 188) + L" Ins3");
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 581);
  EXPECT_EQ(client.bottom, 352);
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_THICKFRAME);

  for (const Row& row : kLayout) {
    SCOPED_TRACE(row.id);
    HWND h = control(w, row.id);
    ASSERT_NE(h, nullptr);
    // control() finds a descendant at any depth, so nesting in the right box needs its own check.
    EXPECT_EQ(GetParent(h), row.parent ? control(w, row.parent) : w);
    const RECT b = boundsInParent(h);
    EXPECT_EQ(b.left, row.x);
    EXPECT_EQ(b.top, row.y);
    // An auto-sized control takes its size from its text, and so from font and language; only its
    // corner is compared.
    if (row.width != kAuto) {
      EXPECT_EQ(b.right - b.left, row.width);
      EXPECT_EQ(b.bottom - b.top, row.height);
    }
    if (row.text != kNoText) {
      EXPECT_EQ(textOf(h), dllText(language, static_cast<uint16_t>(row.text)));
    } else if (row.fixed) {
      EXPECT_EQ(textOf(h), row.fixed);
    }
  }

  // The screen takes its picture's size, at 0, 1.
  HWND image = control(w, id::Image1);
  const RECT ib = boundsInParent(image);
  const LRESULT size = SendMessageW(image, kv::ui::kImageGetSize, 0, 0);
  EXPECT_EQ(ib.left, 0);
  EXPECT_EQ(ib.top, 1);
  EXPECT_EQ(LOWORD(size), 371);
  EXPECT_EQ(HIWORD(size), 328);
  EXPECT_EQ(ib.right - ib.left, 371);
  EXPECT_EQ(ib.bottom - ib.top, 328);
  // The screen bitmap is loaded: the green axis on row 150.
  const auto* px = reinterpret_cast<const uint32_t*>(SendMessageW(image, kv::ui::kImageGetDib, 0, 0));
  ASSERT_NE(px, nullptr);
  // Row 150, column 10 of a 371-pixel row is index 55660. The mask drops the top byte, which
  // carries no colour.
  EXPECT_EQ(px[150 * 371 + 10] & 0xFFFFFF, 0x00FF00u);

  // A fresh window: knobs, LEDs, buttons and the hidden fill bar.
  EXPECT_EQ(knobPosition(control(w, id::V50A1)), 50);
  EXPECT_EQ(knobPosition(control(w, id::Temps)), 0);
  EXPECT_EQ(knobPosition(control(w, id::CurRotaV1)), 0);
  for (int led : {id::LED1, id::TosciLED1, id::V50LED}) EXPECT_FALSE(isLit(control(w, led))) << led;
  for (int b : {id::AM, id::Pause, id::DivW, id::Enreg, id::Lecture, id::Arret})
    EXPECT_FALSE(isDown(control(w, b))) << b;
  // EnumChildWindows also reports disabled and hidden windows, so the table above has already
  // checked the place of Pause and PMo.
  EXPECT_FALSE(IsWindowEnabled(control(w, id::Pause)));
  EXPECT_FALSE(IsWindowVisible(control(w, id::PMo)));
  for (int box : {id::TypeAffi, id::log1})
    EXPECT_EQ(SendMessageW(control(w, box), BM_GETCHECK, 0, 0), BST_UNCHECKED) << box;
  wchar_t panel[64] = {};
  SendMessageW(control(w, id::Erreur), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(panel));
  EXPECT_STREQ(panel, L"");

  // Language 12 gets its own file name and every other language the English one, so a further
  // language would need a name here to keep the pictures apart.
  EXPECT_TRUE(screenshot(w, language == 12 ? L"time_meter_french.png" : L"time_meter_english.png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, Layout, ::testing::Values<uint16_t>(9, 12));

// Tests the two captions the layout depends on in the two languages, as written.
TEST(LayoutTexts, CaptionPrefixAndOffInEnglishAndFrench) {
  // The layout test takes its expected texts from the library itself, where a missing string could
  // read as empty on both sides. These literals pin two of them, including the trailing space of
  // the French prefix.
  EXPECT_EQ(dllText(12, 188), L"Mesure du circuit ");
  EXPECT_EQ(dllText(9, 168), L"Off");
  EXPECT_EQ(dllText(12, 168), L"Off");
}

}  // namespace
}  // namespace tmtest

namespace tmtest {
namespace {

// The group box `box` as it paints itself (WM_PRINTCLIENT), 0x00RRGGBB, top-down.
std::vector<uint32_t> paintedPixels(HWND box, int& width, int& height) {
  RECT r;
  GetClientRect(box, &r);
  width = r.right;
  height = r.bottom;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  SendMessageW(box, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  std::vector<uint32_t> px(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + width * height);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return px;
}

// Tests that every group box caption shows whole in every language: none of its ink lies
// in the rows of the box that the window does not show (the panel of the boxes begins at
// y = −2, so the top boxes lose two rows, where Hindi's "Pos I" lost the tops of its
// vowel signs). The boxes keep their places (the layout test checks them).
TEST(GroupCaptions, WholeInEveryLanguage) {
  for (uint16_t language : {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57}) {
    SCOPED_TRACE(language);
    HostArrays arrays;
    HWND w = openMeter(arrays, language);
    ASSERT_NE(w, nullptr);
    for (int id : {id::GroupBox3, id::PoVI, id::GroupBox8, id::GroupBox2, id::GroupBox1}) {
      SCOPED_TRACE(id);
      HWND box = control(w, id);
      ASSERT_NE(box, nullptr);
      int width = 0, height = 0;
      const std::vector<uint32_t> px = paintedPixels(box, width, height);
      ASSERT_GT(width, 0);
      const uint32_t background = px[static_cast<size_t>(width) * (height / 2) + width / 2];
      POINT top{0, 0};
      MapWindowPoints(box, w, &top, 1);
      int ink = 0;
      for (int y = 0; y < -top.y; ++y)
        for (int x = 0; x < width; ++x) ink += px[static_cast<size_t>(y) * width + x] != background;
      EXPECT_EQ(ink, 0) << "caption pixels in the " << -top.y << " rows out of sight";
    }
    closeAllMeters();
  }
}

}  // namespace
}  // namespace tmtest
