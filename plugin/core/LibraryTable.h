// The walk that PElectro makes over the host's library table. Portable.
#pragma once

#include <cstdint>
#include <optional>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv {

// Walks the table from entry 0 up to its last element, stopping at the first entry whose
// Handle is 0. Every entry named "kavorel.dll" (case-insensitively, at most 17 characters)
// gets Divers 0; the result is the Handle of the last entry named "telquard.dll", nothing
// when there is none.
std::optional<uint64_t> scanLibraryTable(const DynVar<TabLibDll>& table);

}  // namespace kv
