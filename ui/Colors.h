// The colour names of the layout tables, as COLORREF values (0x00BBGGRR) with the values
// the form designer's standard palette gives them. Windows code.
#pragma once

#include "plugin/WinSupport.h"

namespace kv::ui {

using Color = COLORREF;

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGreen = 0x008000;
inline constexpr Color clOlive = 0x008080;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clPurple = 0x800080;
inline constexpr Color clTeal = 0x808000;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clLime = 0x00FF00;
inline constexpr Color clYellow = 0x00FFFF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clFuchsia = 0xFF00FF;
inline constexpr Color clAqua = 0xFFFF00;
inline constexpr Color clWhite = 0xFFFFFF;
// "No colour": a label or button with this background is drawn transparent.
inline constexpr Color clNone = 0x1FFFFFFF;

}  // namespace kv::ui
