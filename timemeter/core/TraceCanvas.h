// The drawing surface of the meters' instrument screens, as the trace and plot logic sees
// it: the framework's line canvas (ui/core/LineCanvas.h) and the pens the meters draw with.
// Portable.
#pragma once

#include "ui/core/LineCanvas.h"

namespace kv {

using ui::kPenBlack;
using ui::kPenRed;
using ui::kPenWhite;
using TraceCanvas = ui::LineCanvas;

}  // namespace kv
