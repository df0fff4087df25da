#include "ScreenSupport.h"

#include "tests/support/Pump.h"

#include <cstring>
#include <sstream>

namespace screentest {

int Pixels::count(uint32_t colour) const {
  int n = 0;
  // Row 300 is included, so a line over the full height counts 301 pixels; pixels beyond 360 by
  // 301 are ignored.
  for (int y = 0; y <= 300 && y < height; ++y)
    for (int x = 0; x < 360 && x < width; ++x) n += at(x, y) == colour ? 1 : 0;
  return n;
}

Pixels pixelsOf(HWND image, Copy which) {
  Pixels p;
  const LRESULT size = SendMessageW(image, kv::ui::kImageGetSize, 0, 0);
  p.width = LOWORD(size);
  p.height = HIWORD(size);
  const auto* px = reinterpret_cast<const uint32_t*>(
      SendMessageW(image, which == Copy::Drawn ? kv::ui::kImageGetDib : kv::ui::kImageGetComposedDib, 0, 0));
  // The reply is an address in this process; copying keeps the picture as it was when later
  // drawing changes the bitmap. A zero reply leaves px empty though the size is set.
  if (px) p.px.assign(px, px + static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  for (auto& v : p.px) v &= 0xFFFFFFu;
  return p;
}

Pixels displayedPixels(HWND image) {
  // Without RDW_INVALIDATE this paints only areas already marked invalid, so a repaint the window
  // failed to request still shows as stale pixels.
  RedrawWindow(GetAncestor(image, GA_ROOT), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Wine hands a window's painting to the display while the thread waits for messages.
  kvsupport::pumpRounds(20);
  Pixels p;
  RECT r;
  GetClientRect(image, &r);
  p.width = r.right;
  p.height = r.bottom;
  POINT origin{0, 0};
  ClientToScreen(image, &origin);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  // A negative height makes the rows run top-down, so row 0 is the top of the control.
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, p.width, p.height, screen, origin.x, origin.y, SRCCOPY);
  // GDI may batch the BitBlt; the bits are read directly, so it must be finished first.
  GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  p.px.assign(px, px + static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  for (auto& v : p.px) v &= 0xFFFFFFu;
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return p;
}

void mouseAt(HWND image, int x, int y) { SendMessageW(image, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

void clickAt(HWND image, int x, int y, bool shift) {
  const WPARAM keys = MK_LBUTTON | (shift ? MK_SHIFT : 0);
  SendMessageW(image, WM_LBUTTONDOWN, keys, MAKELPARAM(x, y));
  // The button is no longer held in the release message, but Shift still is.
  SendMessageW(image, WM_LBUTTONUP, keys & ~static_cast<WPARAM>(MK_LBUTTON), MAKELPARAM(x, y));
}

// Gives nullopt both when the clipboard cannot be opened and when it holds no text.
std::optional<std::wstring> clipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      out = std::wstring(p);
      GlobalUnlock(h);
    }
  CloseClipboard();
  return out;
}

std::optional<Pixels> clipboardPicture() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<Pixels> out;
  if (HANDLE h = GetClipboardData(CF_DIB))
    if (const auto* p = static_cast<const uint8_t*>(GlobalLock(h))) {
      BITMAPINFOHEADER bh;
      std::memcpy(&bh, p, sizeof bh);
      if (bh.biBitCount == 32 && bh.biCompression == BI_RGB && bh.biWidth > 0) {
        Pixels px;
        px.width = bh.biWidth;
        px.height = bh.biHeight < 0 ? -bh.biHeight : bh.biHeight;
        px.px.resize(static_cast<size_t>(px.width) * static_cast<size_t>(px.height));
        const auto* rows = reinterpret_cast<const uint32_t*>(p + bh.biSize);
        for (int y = 0; y < px.height; ++y) {
          // A positive height means bottom-up rows: with 301 rows, y = 0 reads source row 300.
          const int src = bh.biHeight > 0 ? px.height - 1 - y : y;
          for (int x = 0; x < px.width; ++x)
            px.px[static_cast<size_t>(y) * px.width + x] = rows[static_cast<size_t>(src) * px.width + x] & 0xFFFFFFu;
        }
        out = px;
      }
      GlobalUnlock(h);
    }
  CloseClipboard();
  return out;
}

void emptyClipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

namespace {
struct Owned {
  HWND owner;
  bool tooltips;
  std::vector<HWND> found;
};
BOOL CALLBACK collect(HWND h, LPARAM lp) {
  auto* o = reinterpret_cast<Owned*>(lp);
  // TRUE continues the enumeration, so windows that don't match are merely skipped.
  if (GetWindow(h, GW_OWNER) != o->owner || !IsWindowVisible(h)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  const bool tip = std::wstring(cls) == L"tooltips_class32";
  const bool menu = std::wstring(cls) == L"#32768";
  if (o->tooltips ? tip : (!tip && !menu)) o->found.push_back(h);
  return TRUE;
}
}  // namespace

std::vector<HWND> visibleTooltipWindows(HWND owner) {
  Owned o{owner, true, {}};
  EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&o));
  return o.found;
}

int visibleTooltips(HWND owner) { return static_cast<int>(visibleTooltipWindows(owner).size()); }

std::vector<HWND> ownedWindows(HWND owner) {
  Owned o{owner, false, {}};
  EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&o));
  return o.found;
}

namespace {

std::vector<UINT>* g_menuItems = nullptr;

void CALLBACK readMenu(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  HMENU m = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
  for (int i = 0; m && i < GetMenuItemCount(m); ++i) g_menuItems->push_back(GetMenuItemID(m, i));
  EndMenu();
}

}  // namespace

std::vector<UINT> captionMenu(HWND form) {
  RECT r;
  GetWindowRect(form, &r);
  POINT at{(r.left + r.right) / 2, r.top};
  while (at.y < r.bottom && SendMessageW(form, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) != HTCAPTION) ++at.y;
  std::vector<UINT> items;
  if (at.y >= r.bottom) return items;  // no caption found
  g_menuItems = &items;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, readMenu);
  SendMessageW(form, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form), MAKELPARAM(at.x, at.y));
  KillTimer(nullptr, timer);
  g_menuItems = nullptr;
  return items;
}

// A final line break adds no empty row, and crlf turns false as soon as one line, even an
// unterminated last one, lacks its carriage return.
std::vector<std::vector<std::string>> csvRows(const std::string& text, bool* crlf) {
  std::vector<std::vector<std::string>> rows;
  if (crlf) *crlf = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    else if (crlf) *crlf = false;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
    rows.push_back(cells);
    at = end + 1;
  }
  return rows;
}

// Keeps the low byte of each character, so only ASCII survives: U+0394 becomes 0x94.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

}  // namespace screentest
