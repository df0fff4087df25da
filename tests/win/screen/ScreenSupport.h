// What the screen-tool tests share: the tools' command and text messages, the image's two
// pixel copies, the clipboard read back, and mouse input on the screen image.
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/ControlIds.h"

namespace screentest {

inline constexpr uint32_t kMagenta = 0xFF00FF, kTeal = 0x008080, kMaroon = 0x800000, kWhite = 0xFFFFFF;

// A copy of an image's pixels (0x00RRGGBB, top-down): the picture as drawn, or as shown.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFFu; }
  int count(uint32_t colour) const;  // in the screen area, columns 0–359, rows 0–300
  bool operator==(const Pixels&) const = default;
};
enum class Copy { Drawn, Shown };
Pixels pixelsOf(HWND image, Copy which);
// What the display shows of the image after every pending repaint (the meters stay on top).
Pixels displayedPixels(HWND image);

inline bool command(HWND meter, unsigned cmd, const wchar_t* path = nullptr) {
  return SendMessageW(meter, kv::ui::kMeterScreenCommand, cmd, reinterpret_cast<LPARAM>(path)) == 1;
}
inline std::wstring tipText(HWND meter) {
  return reinterpret_cast<const wchar_t*>(SendMessageW(meter, kv::ui::kMeterScreenText, 0, 0));
}
inline std::wstring measureText(HWND meter) {
  return reinterpret_cast<const wchar_t*>(SendMessageW(meter, kv::ui::kMeterScreenText, 1, 0));
}

void mouseAt(HWND image, int x, int y);
void clickAt(HWND image, int x, int y, bool shift = false);

// The clipboard's text (CF_UNICODETEXT), or nothing.
std::optional<std::wstring> clipboardText();
// The clipboard's CF_DIB as a top-down pixel copy, or nothing.
std::optional<Pixels> clipboardPicture();
void emptyClipboard();

// The visible tooltip windows owned by `owner`.
int visibleTooltips(HWND owner);
std::vector<HWND> visibleTooltipWindows(HWND owner);
// The visible top-level windows owned by `owner` other than tooltips and menus.
std::vector<HWND> ownedWindows(HWND owner);

// Right-clicks the caption of `form` (the WM_CONTEXTMENU it makes) and returns the command
// identifiers of the menu that opened, which is then closed with Escape; empty when none.
std::vector<UINT> captionMenu(HWND form);

// CSV rows split at commas, header first; CR LF line ends checked (false in `crlf` if not).
std::vector<std::vector<std::string>> csvRows(const std::string& text, bool* crlf = nullptr);
std::string narrow(const std::wstring& w);

}  // namespace screentest
