// This library's own entry in the host's library table, as the meter windows look for it
// when they are destroyed (the Activate counter) and when help is asked for. Portable.
#pragma once

#include <cstdint>
#include <optional>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv {

// The first entry from index 0 named "kavorel.dll" (case-insensitively, at most 17
// characters) whose Activate is above 0 has it lowered by 1. False when there is none.
bool releaseActivation(const DynVar<TabLibDll>& table);

// Index of the first entry from index 1 (entry 0 is not examined) named "kavorel.dll";
// nothing when there is none, in which case no help is asked for.
std::optional<int64_t> helpEntryIndex(const DynVar<TabLibDll>& table);

}  // namespace kv
