// The global screen cursor override of the framework's windows.
#include "ui/ScreenCursor.h"

namespace kv::ui {
namespace {
// One shared value holds the override: setScreenCursor stores and shows it, and applyScreenCursor
// sets it again whenever a window procedure asks.
Cursor g_screen = Cursor::Default;  // window thread only
}

HCURSOR systemCursor(Cursor c) {
  switch (c) {
    case Cursor::AppStart: return LoadCursorW(nullptr, IDC_APPSTARTING);
    case Cursor::HourGlass: return LoadCursorW(nullptr, IDC_WAIT);
    case Cursor::Cross: return LoadCursorW(nullptr, IDC_CROSS);
    case Cursor::Arrow: return LoadCursorW(nullptr, IDC_ARROW);
    case Cursor::Default: break;
  }
  return nullptr;
}

void setScreenCursor(Cursor c) {
  g_screen = c;
  HCURSOR h = systemCursor(c);
  // Default has no handle, and SetCursor(nullptr) would hide the cursor, so the arrow stands in.
  SetCursor(h ? h : LoadCursorW(nullptr, IDC_ARROW));
}

Cursor screenCursor() { return g_screen; }

bool applyScreenCursor() {
  if (g_screen == Cursor::Default) return false;
  SetCursor(systemCursor(g_screen));
  return true;
}

}  // namespace kv::ui
