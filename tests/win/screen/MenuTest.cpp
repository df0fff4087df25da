// Tests of the screen's context menu in all thirteen interface languages: every text of
// the screen tools exists in each, and the real menu, opened by a right click (the
// WM_CONTEXTMENU it makes) and the menu key, shows the localised commands and runs the one
// chosen with the keyboard.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "ScreenSupport.h"
#include "TraceSupport.h"

namespace tmtest {
namespace {

using namespace screentest;

constexpr uint16_t kLanguages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};
// The screen tools' texts: 600–605 and 607–622, Auto range (650), and from 623 on the
// scale labels, the spectrum, the trigger, resonance and group delay.
std::vector<uint16_t> screenTexts() {
  std::vector<uint16_t> v{600, 601, 602, 603, 604, 605};
  for (uint16_t n = 607; n <= 658; ++n) v.push_back(n);
  return v;
}
// The time meter's menu: the common items, Auto range, Scale labels, Spectrum and the
// Trigger submenu.
constexpr uint16_t kMenuTexts[] = {600, 601, 602, 603, 650, 604, 605, 623, 624, 625};
// The items of a menu that have an access key, each a different one.
constexpr uint16_t kMenus[][10] = {{600, 601, 602, 603, 650, 604, 605, 623, 624, 625},
                                  {626, 627, 628, 629, 630, 631},
                                  {632, 636, 639, 642},
                                  {633, 634, 635},
                                  {637, 638},
                                  {640, 641},
                                  {643, 644, 601}};

std::wstring withoutMarks(std::wstring s) {
  std::erase_if(s, [](wchar_t c) { return c == 0x202A || c == 0x202B || c == 0x202C; });
  return s;
}

TEST(ScreenTexts, EveryTextExistsInEveryLanguage) {
  for (uint16_t lang : kLanguages)
    for (uint16_t n : screenTexts()) EXPECT_FALSE(dllText(lang, n).empty()) << "language " << lang << " text " << n;
  EXPECT_EQ(dllText(9, 601), L"&Save data as CSV\u2026");
  EXPECT_EQ(dllText(12, 604), L"&Garder comme r\u00E9f\u00E9rence");
  EXPECT_EQ(dllText(7, 604), L"Als &Referenz \u00FCbernehmen");
  EXPECT_EQ(dllText(9, 607), L"Points");
  EXPECT_EQ(dllText(7, 607), L"Punktanzahl");
}

// Tests that every menu item has an access key, one a menu, in every language.
TEST(ScreenTexts, AccessKeysOnEveryMenuItem) {
  for (uint16_t lang : kLanguages)
    for (const auto& menu : kMenus) {
      std::vector<wchar_t> keys;
      for (uint16_t n : menu) {
        if (!n) break;
        const std::wstring t = dllText(lang, n);
        const size_t amp = t.find(L'&');
        ASSERT_NE(amp, std::wstring::npos) << "language " << lang << " text " << n;
        ASSERT_LT(amp + 1, t.size());
        wchar_t key[2] = {t[amp + 1], 0};
        CharUpperW(key);
        keys.push_back(key[0]);
      }
      std::vector<wchar_t> sorted = keys;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
          << "language " << lang << ": two items of a menu share an access key (first text " << menu[0] << ")";
    }
}

// What the probe saw of the open menu; it then chooses the first item with the keyboard.
struct MenuProbe {
  std::vector<std::wstring> items;
  std::vector<bool> grayed;
  std::vector<bool> rightOrder;  // MFT_RIGHTORDER: read right to left
};
MenuProbe* g_probe = nullptr;

void CALLBACK probeMenu(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  HMENU m = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
  for (int i = 0; m && i < GetMenuItemCount(m); ++i) {
    wchar_t buf[256] = {};
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE;
    GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &mi);
    if (mi.fType & MFT_SEPARATOR) continue;
    GetMenuStringW(m, static_cast<UINT>(i), buf, 256, MF_BYPOSITION);
    g_probe->items.push_back(buf);
    g_probe->grayed.push_back((mi.fState & MFS_GRAYED) != 0);
    g_probe->rightOrder.push_back((mi.fType & MFT_RIGHTORDER) != 0);
  }
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

// Opens the menu as `open` does, and returns what it showed.
MenuProbe runMenu(const std::function<void()>& open) {
  MenuProbe probe;
  g_probe = &probe;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, probeMenu);
  open();  // returns when the menu has closed
  KillTimer(nullptr, timer);
  g_probe = nullptr;
  return probe;
}

TEST(ScreenMenu, LocalisedInEveryLanguageAndRunsTheChosenCommand) {
  for (uint16_t lang : kLanguages) {
    SCOPED_TRACE(lang);
    auto arrays = std::make_unique<HostArrays>();
    HWND meter = openMeter(*arrays, lang);
    ASSERT_NE(meter, nullptr);
    restartTimeBase(*arrays, meter, 1e-3);
    kv::TVarDll& rec = recordOf(meter);
    asEngine([&] {
      Engine e{meter, rec};
      for (int c = 1; c <= 10; ++c) {
        e.followUp();
        e.pointAt(c, 0.25f);
      }
    });
    emptyClipboard();
    HWND image = control(meter, id::Image1);
    POINT at{50, 50};
    ClientToScreen(image, &at);
    const MenuProbe probe = runMenu([&] { SendMessageW(meter, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(image), MAKELPARAM(at.x, at.y)); });
    ASSERT_EQ(probe.items.size(), std::size(kMenuTexts));
    for (size_t i = 0; i < probe.items.size(); ++i) EXPECT_EQ(probe.items[i], dllText(lang, kMenuTexts[i]));
    EXPECT_EQ(probe.rightOrder, std::vector<bool>(probe.items.size(), lang == 1 || lang == 13));
    EXPECT_TRUE(probe.grayed[6]);  // no reference to clear yet
    // The keyboard chose the first command, Copy data.
    const auto clip = clipboardText();
    ASSERT_TRUE(clip);
    EXPECT_EQ(csvRows(narrow(*clip)).size(), 11u);

    // Every other command in this language, by its identifier.
    ASSERT_TRUE(command(meter, kv::ui::kCmdMeasurements));
    EXPECT_EQ(withoutMarks(measureText(meter)).rfind(dllText(lang, 607) + L": 10\r\n" + dllText(lang, 608) + L": ", 0), 0u);
    EXPECT_EQ(measureText(meter)[0] == 0x202B, lang == 1 || lang == 13);  // right-to-left lines
    ASSERT_TRUE(command(meter, kv::ui::kCmdMeasurements));
    const std::wstring file = (std::filesystem::temp_directory_path() / ("kv-menu-" + std::to_string(lang) + ".csv")).wstring();
    ASSERT_TRUE(command(meter, kv::ui::kCmdSaveData, file.c_str()));
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_EQ(saved, narrow(*clip));
    std::filesystem::remove(file);
    EXPECT_TRUE(command(meter, kv::ui::kCmdCopyPicture));
    EXPECT_TRUE(command(meter, kv::ui::kCmdHoldReference));
    EXPECT_TRUE(command(meter, kv::ui::kCmdClearReference));

    // The menu key (no position) opens the same menu.
    const MenuProbe byKey = runMenu([&] { SendMessageW(meter, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(meter), -1); });
    EXPECT_EQ(byKey.items.size(), std::size(kMenuTexts));
    closeAllMeters();
  }
}

// Tests that Hold as reference and Auto range are greyed while the screen shows no point.
TEST(ScreenMenu, NothingToHoldOnAnEmptyScreen) {
  auto arrays = std::make_unique<HostArrays>();
  HWND meter = openMeter(*arrays, 9);
  ASSERT_NE(meter, nullptr);
  HWND image = control(meter, id::Image1);
  POINT at{50, 50};
  ClientToScreen(image, &at);
  const MenuProbe probe = runMenu([&] { SendMessageW(meter, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(image), MAKELPARAM(at.x, at.y)); });
  ASSERT_EQ(probe.grayed.size(), std::size(kMenuTexts));
  EXPECT_EQ(probe.grayed, (std::vector<bool>{false, false, false, false, true, true, true, false, false, false}));
  EXPECT_FALSE(command(meter, kv::ui::kCmdHoldReference));
  closeAllMeters();
}

// Tests that a right click on another control opens no menu of the screen.
TEST(ScreenMenu, OtherControlsOpenNoScreenMenu) {
  auto arrays = std::make_unique<HostArrays>();
  HWND meter = openMeter(*arrays, 9);
  ASSERT_NE(meter, nullptr);
  const MenuProbe probe = runMenu([&] {
    SendMessageW(meter, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control(meter, id::Temps)), MAKELPARAM(10, 10));
  });
  EXPECT_TRUE(probe.items.empty());
  closeAllMeters();
}

// Tests that a right click on the caption opens the window's system menu (with Close), as
// for any window: the screen's menu answers only for its own picture.
TEST(ScreenMenu, CaptionOpensTheSystemMenu) {
  auto arrays = std::make_unique<HostArrays>();
  HWND meter = openMeter(*arrays, 9);
  ASSERT_NE(meter, nullptr);
  const std::vector<UINT> items = captionMenu(meter);
  EXPECT_NE(std::find(items.begin(), items.end(), static_cast<UINT>(SC_CLOSE)), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), kv::ui::kCmdCopyData), items.end());
  closeAllMeters();
}

}  // namespace
}  // namespace tmtest
