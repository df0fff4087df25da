/*
 * Two forward searches by name over the same table, one changing a counter, the other read-only.
 */
#include "plugin/core/OwnEntry.h"

#include "plugin/core/TextFields.h"

namespace kv {

bool releaseActivation(const DynVar<TabLibDll>& table) {
  for (int64_t i = 0, n = table.size(); i < n; ++i) {
    TabLibDll* e = table.at(i);
    // Entries at 0 are passed over, so the counter cannot drop below 0: with duplicates at 0 and
    // 2, the second becomes 1.
    if (fieldIsName(e->Name, kNameUnits, u"kavorel.dll") && e->Activate > 0) {
      --e->Activate;
      return true;
    }
  }
  return false;
}

std::optional<int64_t> helpEntryIndex(const DynVar<TabLibDll>& table) {
  for (int64_t i = 1, n = table.size(); i < n; ++i)
    if (fieldIsName(table.at(i)->Name, kNameUnits, u"kavorel.dll")) return i;
  return std::nullopt;
}

}  // namespace kv
