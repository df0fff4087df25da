// Tests of what the exports write into the host's records, of the library-table walk,
// of the text-resource identifiers and of the refusal texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/DynArray.h"
#include "plugin/core/Failures.h"
#include "plugin/core/Languages.h"
#include "plugin/core/LibraryTable.h"
#include "plugin/core/MeterRecords.h"
#include "plugin/core/TextFields.h"

namespace kv {
namespace {

// Checks functions that write into host records and arrays, mostly by filling the memory with a
// known pattern first, so that both written and untouched fields can be asserted. The
// library-table walk runs over small tables built in the test body, where the returned handle and
// the changed entries are checked after one call. The language, failure-text and copy tests
// compare literal values.
template <class T>
T filled(uint8_t byte) {
  T t;
  std::memset(static_cast<void*>(&t), byte, sizeof t);
  return t;
}

TEST(MeterRecords, MarkPlacedWritesGeometryTypeNameAndFlags) {
  AComposant c = filled<AComposant>(0x5A);
  markPlaced(c);
  EXPECT_EQ(c.BX, 16);
  EXPECT_EQ(c.BY, 16);
  EXPECT_EQ(c.RNbBorn, 2);
  EXPECT_EQ(c.RBorne[0].X, 8);
  EXPECT_EQ(c.RBorne[0].Y, 0);
  EXPECT_EQ(c.RBorne[1].X, 8);
  EXPECT_EQ(c.RBorne[1].Y, 15);
  EXPECT_EQ(c.RBorne[0].Flag, 0);
  EXPECT_EQ(c.RBorne[1].Flag, 0);
  EXPECT_EQ(c.RBorne[0].LinkId, 0x5A5A5A5Au);  // the host's links stay
  EXPECT_EQ(c.RBorne[2].X, 0x5A5A);            // terminal 2 untouched
  EXPECT_EQ(fieldText(c.RTypCompo, kTypeNameUnits), u"Ins");
  // The name takes units 0 to 2; the rest must be zeroed, or the fill pattern would remain behind
  // it.
  for (int i = 3; i < kTypeNameUnits; ++i) EXPECT_EQ(c.RTypCompo[i], 0) << i;
  EXPECT_EQ(c.RInterdit, 128);
  EXPECT_EQ(c.RangCompo, 0x5A5A);
}

TEST(MeterRecords, MeterElementClearsValuesAndKeepsTheRest) {
  RComposant e = filled<RComposant>(0x5A);
  // 65535 needs all 16 bits, so a signed 16-bit field would read back as -1 and fail below.
  writeMeterElement(e, 65535, 42);
  EXPECT_EQ(e.RComposant, kMeterElementId);
  EXPECT_EQ(e.RNumCompo, kMeterKind);
  EXPECT_EQ(e.AffiCompo, 65535);
  EXPECT_EQ(e.LienCompo, 0);
  EXPECT_EQ(e.RangCompo, 42);
  EXPECT_EQ(e.RNbBorn, 2);
  EXPECT_EQ(e.RABorn[0], 0);
  EXPECT_EQ(e.RABorn[1], 1);
  EXPECT_EQ(e.RDonne[0], 0.01);
  // Starts at 1 because element 0 holds 0.01; the fill pattern is a non-zero double, so a skipped
  // element shows.
  for (int i = 1; i < kRDonne; ++i) EXPECT_EQ(e.RDonne[i], 0.0) << i;
  EXPECT_EQ(e.Indice, 0x5A5A);               // the assembly's field
  EXPECT_EQ(e.RBorne[0].LinkId, 0x5A5A5A5Au);
}

struct Entry {
  const char16_t* name;
  uint64_t handle;
};

// One table, the expected result and the expected state afterwards; `divers` is indexed along with
// `entries`, so both need the same length.
struct TableCase {
  const char* title;
  std::vector<Entry> entries;
  std::optional<uint64_t> telquard;
  std::vector<uint8_t> divers;  // after the walk; every entry starts with 9
};

class LibraryTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(LibraryTableTest, FindsTelquardAndClearsOwnDivers) {
  const TableCase& c = GetParam();
  DynOwned<TabLibDll> table;
  // Must succeed for size 0 as well, and stops the test on failure because the loop writes into
  // the elements.
  ASSERT_TRUE(table.resize(static_cast<int64_t>(c.entries.size())));
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    setFieldText(table[i].Name, kNameUnits, c.entries[i].name);
    table[i].Handle = c.entries[i].handle;
    // A non-zero start tells an entry the walk cleared from one it left alone.
    table[i].Divers = 9;
  }
  EXPECT_EQ(scanLibraryTable(table.view()), c.telquard);
  for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(table[i].Divers, c.divers[i]) << i;
}

// In StopsAtHandleZero, entry 0 is cleared, entry 1 ends the walk with its handle 0, and entry 2
// therefore keeps 9 and its handle 4 is not reported. In LaterEntryWins the walk goes on after the
// first match, so 11 replaces 7.
INSTANTIATE_TEST_SUITE_P(
    Tables, LibraryTableTest,
    ::testing::Values(
        TableCase{"Empty", {}, std::nullopt, {}},
        TableCase{"FirstUnused", {{u"telquard.dll", 0}, {u"kavorel.dll", 5}}, std::nullopt, {9, 9}},
        TableCase{"MixedCase", {{u"TelQuard.DLL", 7}, {u"KAVOREL.dll", 8}}, 7, {9, 0}},
        TableCase{"LaterEntryWins", {{u"telquard.dll", 7}, {u"r.dll", 1}, {u"telquard.dll", 11}}, 11, {9, 9, 9}},
        TableCase{"StopsAtHandleZero", {{u"kavorel.dll", 3}, {u"x.dll", 0}, {u"telquard.dll", 4}}, std::nullopt, {0, 9, 9}},
        // 17 characters fill the field without a 0 unit and are still read whole.
        TableCase{"SeventeenCharacters", {{u"abcdetelquard.dll", 2}, {u"telquard.dllxxxxx", 3}}, std::nullopt, {9, 9}},
        TableCase{"NotAPrefixMatch", {{u"telquard.dll2", 2}, {u"kavorel.dl", 3}}, std::nullopt, {9, 9}}),
    [](const auto& info) { return std::string(info.param.title); });

// The variable itself may be absent, or it may exist and hold a null array pointer; both count as
// an empty table.
TEST(LibraryTable, NilVariableWalksNothing) {
  EXPECT_EQ(scanLibraryTable(DynVar<TabLibDll>()), std::nullopt);
  TabLibDll* nil = nullptr;
  EXPECT_EQ(scanLibraryTable(DynVar<TabLibDll>(&nil)), std::nullopt);
}

TEST(Languages, SupportedSetAndResourceIdentifiers) {
  for (uint16_t l : {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57}) EXPECT_TRUE(isSupportedLanguage(l)) << l;
  // 1033 is 1024 + 9, so a check of the low bits alone would wrongly accept it.
  for (uint16_t l : {0, 2, 8, 11, 56, 58, 1033, 65535}) EXPECT_FALSE(isSupportedLanguage(l)) << l;
  // The language times 1000 plus the text number: 9 · 1000 + 164 = 9164.
  EXPECT_EQ(textResourceId(9, 164), 9164);
  EXPECT_EQ(textResourceId(12, 164), 12164);
  EXPECT_EQ(textResourceId(57, 224), 57224);
  EXPECT_EQ(textResourceId(65, 535), 65535);       // the largest identifier
  EXPECT_EQ(textResourceId(65, 536), std::nullopt);  // 65536 would wrap to 0
  // A wrapped result would equal the identifier of text 164 in language 9, so the wrong text would
  // be loaded without any error.
  EXPECT_EQ(textResourceId(57, 17700), std::nullopt);  // 74700 would wrap to 9164
}

TEST(Failures, TextsNameTheExportAndTheValue) {
  // The count is passed but the last valid index is printed: count 5 gives 0..4.
  EXPECT_EQ(narrow(failureText("MakeCompo", indexOutside(u"component index", 7, 5))),
            "0101;Kavorel.dll;MakeCompo: component index 7 outside 0..4");
  // A count of 0 has no last index, so it gets its own wording instead of a range.
  EXPECT_EQ(narrow(indexOutside(u"element index", 0, 0)), "element index 0 outside an empty array");
  EXPECT_EQ(narrow(indexOutside(u"element index", 2, 1)), "element index 2 outside 0..0");
}

struct CopyCase {
  int64_t capacity;
  const char16_t* text;
  const char16_t* want;  // nullptr: nothing written
};

TEST(CopyZeroTerminated, CutsToCapacityMinusOneAndTerminates) {
  for (const CopyCase& c : {CopyCase{1, u"abc", u""}, CopyCase{3, u"abc", u"ab"}, CopyCase{4, u"abc", u"abc"},
                            CopyCase{100, u"abc", u"abc"}, CopyCase{0, u"abc", nullptr},
                            CopyCase{-3, u"abc", nullptr}}) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    copyZeroTerminated(buffer, c.capacity, c.text);
    // Without room for even the terminator, the whole buffer must keep its filler.
    if (c.want == nullptr) {
      EXPECT_EQ(std::u16string(buffer, 8), u"########") << c.capacity;
      continue;
    }
    const std::u16string want = c.want;
    EXPECT_EQ(std::u16string(buffer), want) << c.capacity;
    // The terminator sits at index want.size(), so the next unit is the first that must be
    // untouched. This also shows that capacity 100 does not pad: the buffer has only 8 units, and
    // "abc" uses 4.
    EXPECT_EQ(buffer[want.size() + 1], u'#') << c.capacity;
  }
  copyZeroTerminated(nullptr, 5, u"abc");
}

}  // namespace
}  // namespace kv
