/*
 * One pass both looks up a handle and resets this library's own entries in place.
 */
#include "plugin/core/LibraryTable.h"

#include "plugin/core/TextFields.h"

namespace kv {

std::optional<uint64_t> scanLibraryTable(const DynVar<TabLibDll>& table) {
  std::optional<uint64_t> telquard;
  for (int64_t i = 0; i < table.size(); ++i) {
    TabLibDll* entry = table.at(i);
    if (entry == nullptr || entry->Handle == 0) break;
    // No break here: a later entry of the same name replaces the handle found earlier.
    if (fieldIsName(entry->Name, kNameUnits, u"telquard.dll")) telquard = entry->Handle;
    if (fieldIsName(entry->Name, kNameUnits, u"kavorel.dll")) entry->Divers = 0;
  }
  return telquard;
}

}  // namespace kv
