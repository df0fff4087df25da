// Shared fonts of the framework. Fonts are created once per (height, weight) and live
// until the module unloads; callers never delete them. Window thread only.
#pragma once

#include "plugin/WinSupport.h"

namespace kv::ui {

// The default face of the forms: 8 points on a 96-dpi screen. Where the face is missing
// (wine), GDI's font substitution picks the nearest sans-serif face.
inline constexpr const wchar_t* kDefaultFontFace = L"MS Sans Serif";
inline constexpr int kDefaultFontHeight = -11;

enum class FontWeight { Normal, Bold };

// The shared font of that height (negative: character height in pixels, as LOGFONT) and
// weight; we own it (the caller must not delete it). Never null: falls back to the stock
// GUI font if creation fails.
HFONT sharedFont(int height = kDefaultFontHeight, FontWeight weight = FontWeight::Normal);

}  // namespace kv::ui
