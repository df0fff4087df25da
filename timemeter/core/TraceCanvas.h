// The drawing surface of the meters' instrument screens, as the trace and plot logic sees
// it: the framework's line canvas (ui/core/LineCanvas.h) and the pens the meters draw with.
// Portable.
#pragma once

#include <cstdint>

#include "ui/core/LineCanvas.h"

namespace kv {

inline constexpr uint32_t kPenWhite = 0xFFFFFFu;
inline constexpr uint32_t kPenBlack = 0x000000u;
inline constexpr uint32_t kPenRed = 0x0000FFu;

using TraceCanvas = ui::LineCanvas;

}  // namespace kv
