// Shared fonts of the framework. Fonts are created once per (face, height, weight) and
// live until the module unloads; callers never delete them. Window thread only, except
// setFontLanguage.
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>

namespace kv::ui {

// The default face of the forms: 8 points on a 96-dpi screen. Where the face is missing
// (wine), GDI's font substitution picks the nearest sans-serif face.
inline constexpr const wchar_t* kDefaultFontFace = L"MS Sans Serif";
inline constexpr int kDefaultFontHeight = -11;
// The face of an Arabic interface: the TrueType successor of the default face, with its
// metrics and with Arabic glyphs of its own. Arabic letters join, and only a face that
// holds them itself draws them joined; a face linked in for characters the default face
// lacks shows them apart.
inline constexpr const wchar_t* kArabicFontFace = L"Microsoft Sans Serif";

enum class FontWeight { Normal, Bold };

// Chooses the face of the fonts created from now on by the interface language (a Windows
// primary language identifier): kArabicFontFace for Arabic (1), kDefaultFontFace for
// every other language. Any thread.
void setFontLanguage(uint16_t primaryLanguage);
const wchar_t* fontFace();

// The shared font of that height (negative: character height in pixels, as LOGFONT) and
// weight in the current face; we own it (the caller must not delete it). Never null:
// falls back to the stock GUI font if creation fails.
HFONT sharedFont(int height = kDefaultFontHeight, FontWeight weight = FontWeight::Normal);

}  // namespace kv::ui
