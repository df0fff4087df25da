// Texts both engines send or show: the prefixes and kinds of the texts to the host and the
// localised texts of the end of a run. Portable.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/core/Failures.h"  // kNoticePrefix, "0101;Kavorel.dll;"

namespace kv {

// Prefix and kinds of the texts the engines send to the host.
inline constexpr std::u16string_view kJournalPrefix = u"0132;Kavorel.dll;";
inline constexpr int kKindJournal = 0;    // journal lines, missing-function and fault texts
inline constexpr int kKindEndNotice = 3;  // "0101;…" + status panel 0 at the end of a run

// Localised texts of the end of a run.
namespace txt {
inline constexpr uint16_t Time = 57;           // " time ", between date and time of day
inline constexpr uint16_t TimeReached = 145;   // "Time reached"
inline constexpr uint16_t Off = 168;           // caption of the power button when off
inline constexpr uint16_t End = 222;           // "End ", start of the end notice
inline constexpr uint16_t StandardEnd = 224;   // "Standard end"
}  // namespace txt

}  // namespace kv
