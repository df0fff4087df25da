// The screen cursor of the framework's windows: while a cursor other than the default is
// set, every form and control of the framework shows it (answers WM_SETCURSOR with it),
// whatever the control's own cursor. Window thread only.
#pragma once

#include "plugin/WinSupport.h"

namespace kv::ui {

enum class Cursor {
  Default,    // each control's own cursor (arrow unless the control sets one)
  AppStart,   // arrow with hourglass (crAppStart)
  HourGlass,  // wait cursor (crHourGlass)
  Cross,      // cross-hair (crCross)
  Arrow,
};

// The system cursor for `c`; null for Default.
HCURSOR systemCursor(Cursor c);

// Sets the global override and shows it at once (SetCursor). Default clears it.
void setScreenCursor(Cursor c);
Cursor screenCursor();

// For window procedures: when an override is set, sets it and returns true (the caller
// answers WM_SETCURSOR with TRUE).
bool applyScreenCursor();

}  // namespace kv::ui
