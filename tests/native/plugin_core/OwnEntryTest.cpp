// Tests of the walks for this library's own library-table entry.
#include <gtest/gtest.h>

#include "plugin/core/OwnEntry.h"
#include "plugin/core/TextFields.h"

namespace kv {
namespace {

DynOwned<TabLibDll> table(std::initializer_list<std::pair<const char*, int>> entries) {
  DynOwned<TabLibDll> t;
  t.resize(static_cast<int64_t>(entries.size()));
  int64_t i = 0;
  for (auto [name, activate] : entries) {
    setFieldText(t[i].Name, kNameUnits, toU16(name));
    t[i].Handle = 1;
    t[i].Activate = static_cast<uint8_t>(activate);
    ++i;
  }
  return t;
}

// Tests that the first matching entry with a counter above 0 is lowered, not an earlier
// one at 0, and that the name is compared case-insensitively.
TEST(OwnEntry, ReleasesTheFirstActiveEntry) {
  auto t = table({{"telquard.dll", 3}, {"kavorel.dll", 0}, {"KAVOREL.DLL", 2}, {"kavorel.dll", 5}});
  EXPECT_TRUE(releaseActivation(t.view()));
  EXPECT_EQ(t[1].Activate, 0);
  EXPECT_EQ(t[2].Activate, 1);
  EXPECT_EQ(t[3].Activate, 5);
  auto none = table({{"kavorel.dll", 0}});
  EXPECT_FALSE(releaseActivation(none.view()));
}

// Tests that the help walk skips entry 0 and finds nothing in a table without the name.
TEST(OwnEntry, HelpIndexStartsAtOne) {
  auto t = table({{"kavorel.dll", 1}, {"x.dll", 0}, {"Kavorel.dll", 0}});
  EXPECT_EQ(helpEntryIndex(t.view()), 2);
  auto only0 = table({{"kavorel.dll", 1}});
  EXPECT_FALSE(helpEntryIndex(only0.view()).has_value());
  DynOwned<TabLibDll> empty;
  EXPECT_FALSE(helpEntryIndex(empty.view()).has_value());
}

}  // namespace
}  // namespace kv
