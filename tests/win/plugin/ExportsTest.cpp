// Tests of the exports as a host calls them: names, constant results, identity texts,
// records written in place (and nothing beside them), names and printed lines in every
// language, the picture, the library table walk, and arguments whose unused upper bits
// hold garbage.
#include "PluginHarness.h"

#include <cmath>
#include <string>

#include "plugin/core/TextFields.h"

namespace kvtest {
namespace {

using kv::AComposant;
using kv::RComposant;
using kv::TabLibDll;

struct Language {
  uint16_t id;
  const char16_t* name;  // text 164
};

// The ids are Windows primary language numbers without a sublanguage, such as 7 for German and 12
// for French.
const Language kLanguages[] = {
    {1, u"قياس التيار"},         {4, u"电流测量"},          {7, u"Strommessung"},
    {9, u"Current measure"},      {10, u"Medida de corriente"}, {12, u"Mesure de courant"},
    {13, u"מדידת זרם"},           {16, u"Misura di corrente"},  {17, u"電流測定"},
    {22, u"Medição de corrente"}, {25, u"Измерение тока"},      {33, u"Pengukuran arus"},
    {57, u"धारा मापन"},
};

// Returns what stands before the first 0 unit. If the export wrote no 0, find() gives npos and the
// result is the whole filled buffer, 200 units long, which matches no expected name.
std::u16string getCompo(uint16_t language, int32_t capacity = 100) {
  static const auto fn = exportOf<GetCompoFn>("GetCompo");
  std::u16string buffer(200, u'#');
  fn(buffer.data(), capacity, language, 0);
  return buffer.substr(0, buffer.find(u'\0'));
}

// Tests that the sixteen entry points are exported under their plain names.
TEST(ExportNames, AllSixteenAreFound) {
  // GetProcAddress compares names exactly, case included, so a decorated C++ name would not be
  // found.
  for (const char* name : {"PElectro", "GetTypOp", "RInCompo", "Identity", "InitFlag", "PointCompo",
                           "GetCompo", "DonneCompo", "ImagCompo", "SupImage", "MakeCompo",
                           "ChangeCompo", "CalCompo", "CtlValCompo", "PrintCompo", "InitParCompo"})
    EXPECT_NE(GetProcAddress(kavorel(), name), nullptr) << name;
}

TEST(ConstantResults, TypeElementCountAndNoComputation) {
  EXPECT_EQ(exportOf<GetTypOpFn>("GetTypOp")(), 132);
  // Nil pointers are enough here, because the result does not depend on the arguments.
  EXPECT_EQ(exportOf<kv::api::RInCompoFn>("RInCompo")(0, nullptr, nullptr, nullptr), 1);
  using CalRaw = uint8_t (*)(uint64_t, void*, void*, uint64_t);
  // The arguments are passed as full 64-bit slots with their upper bits set, and the pointers are
  // nil; the result must be 0 all the same.
  EXPECT_EQ(exportOf<CalRaw>("CalCompo")(0xFFFF'FFFF'FFFF'0005ull, nullptr, nullptr, ~0ull), 0);
}

// --- Identity --------------------------------------------------------------------------

struct IdentityCase {
  const char* name;
  // A capacity is one byte, so a text takes at most 1 + 255 bytes, which the 300-byte buffers of
  // the test can hold.
  uint8_t capacity;  // the same for all five texts
  const char* want[5];
};

class IdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTest, CopiesEachTextCutToItsCapacity) {
  const IdentityCase& c = GetParam();
  uint8_t buffers[5][300];
  // The fill value makes untouched bytes recognisable, which the check behind each text relies on.
  std::memset(buffers, 0xEE, sizeof buffers);
  exportOf<IdentityFn>("Identity")(buffers[0], c.capacity, buffers[1], c.capacity, buffers[2],
                                   c.capacity, buffers[3], c.capacity, buffers[4], c.capacity);
  for (int i = 0; i < 5; ++i) {
    const std::string want = c.want[i];
    // Byte 0 holds the length and the characters start at byte 1, with no closing 0. Capacity 3
    // turns "Mesure Courant" into 3, 'M', 'e', 's', and byte 4 must still be 0xEE.
    EXPECT_EQ(buffers[i][0], want.size()) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffers[i] + 1), buffers[i][0]), want) << i;
    // Nothing after the characters copied.
    EXPECT_EQ(buffers[i][1 + want.size()], 0xEE) << i;
  }
}

// The longest text has 17 characters, so Exact17 is the smallest capacity that cuts nothing.
// Capacity 3 just fits "Ovk" and shortens the others, and capacity 0 leaves a length byte of 0
// alone.
INSTANTIATE_TEST_SUITE_P(
    Capacities, IdentityTest,
    ::testing::Values(
        IdentityCase{"Whole", 255, {"Mesure Courant", "Ovk", "V16.1", "www.kavorel.works", "Kavorel"}},
        IdentityCase{"Exact17", 17, {"Mesure Courant", "Ovk", "V16.1", "www.kavorel.works", "Kavorel"}},
        IdentityCase{"Three", 3, {"Mes", "Ovk", "V16", "www", "Kav"}},
        IdentityCase{"One", 1, {"M", "O", "V", "w", "K"}},
        IdentityCase{"Zero", 0, {"", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Identity, WebAddressHasSeventeenCharacters) {
  // Each buffer has room for the length byte and the 63 characters announced as capacity.
  uint8_t b[5][64]{};
  exportOf<IdentityFn>("Identity")(b[0], 63, b[1], 63, b[2], 63, b[3], 63, b[4], 63);
  EXPECT_EQ(b[3][0], 17);
}

// --- Records ---------------------------------------------------------------------------

void expectGeometry(AComposant& c) {
  // In a 16 × 16 picture the two terminals sit at x = 8, one on the top row (0) and one on the
  // bottom row (15). Fields not assigned here keep their snapshot values, which is how the tests
  // notice a write to anything else.
  c.BX = 16;
  c.BY = 16;
  c.RNbBorn = 2;
  c.RBorne[0].X = 8;
  c.RBorne[0].Y = 0;
  c.RBorne[0].Flag = 0;
  c.RBorne[1].X = 8;
  c.RBorne[1].Y = 15;
  c.RBorne[1].Flag = 0;
}

// Tests that InitFlag, PointCompo and MakeCompo write exactly their fields of the one
// record, leaving the links of the terminals, the other records and the guards alone.
TEST(Records, InitFlagAndPointCompoWriteOnlyTheirFields) {
  // Record 1 has a neighbour on each side and record 2 is the last one, so between them the two
  // calls would show a write beside the record in either direction.
  HostArray<AComposant> a(3);
  exportOf<RecordFn>("InitFlag")(&a[1]);
  // The comparison covers the whole memory of the array: expectedWith applies the change to
  // element 1 of the snapshot, and every other byte must match.
  EXPECT_EQ(a.bytes(), a.expectedWith(1, [](AComposant& c) { c.RInterdit = 128; }));
  // The next expectation starts from a snapshot, which must already contain the 128 just written
  // to a[1].
  a.resnapshot();
  exportOf<RecordFn>("PointCompo")(&a[2]);
  EXPECT_EQ(a.bytes(), a.expectedWith(2, expectGeometry));
}

TEST(Records, MakeCompoPlacesTheIndexedComponent) {
  HostArray<AComposant> a(5);
  const auto make = exportOf<MakeCompoFn>("MakeCompo");
  EXPECT_EQ(make(0, 4, a.var(), 0, 0, 0, 9), 1);  // the last element
  // The result combines what PointCompo and InitFlag write with a type text that MakeCompo adds.
  EXPECT_EQ(a.bytes(), a.expectedWith(4, [](AComposant& c) {
    expectGeometry(c);
    // The seven units after "Ins" are zero by initialization, so the comparison also requires the
    // export to clear the rest of these ten units.
    const char16_t ins[10] = {u'I', u'n', u's'};
    std::memcpy(c.RTypCompo, ins, sizeof ins);
    c.RInterdit = 128;
  }));
}

// The element is taken by value and returned changed, so fields not named here keep what the host
// had in them.
RComposant meterElement(RComposant e, int32_t k, uint16_t rank) {
  // The clearing has to come before RDonne[0] is set to 0.01 below, or it would wipe that value
  // out.
  for (double& d : e.RDonne) d = 0;
  e.RComposant = 0x2E808424;
  e.RNumCompo = 2;
  e.AffiCompo = k;
  e.LienCompo = 0;
  e.RangCompo = rank;
  e.RNbBorn = 2;
  e.RABorn[0] = 0;
  e.RABorn[1] = 1;
  e.RDonne[0] = 0.01;
  return e;
}

// Tests that two calls with the same counter give ranks n + 1 and n + 2, each in the
// element at the caller's index, which is left as it was.
TEST(Records, InitParCompoAppendsTheMeterElement) {
  const auto init = exportOf<kv::api::InitParCompoFn>("InitParCompo");
  HostArray<RComposant> list(4);
  uint16_t rank = 7;
  // Using elements 1 and 3 leaves 0 and 2 as untouched neighbours.
  for (uint16_t e : {1, 3}) {
    uint16_t index = e;
    // The values 11 and 13 differ from both the element index and the rank, so arguments that were
    // mixed up would show.
    const uint16_t k = static_cast<uint16_t>(10 + e);
    // This is worked out before the call because it reads the counter: in the first pass rank is 7
    // and the element must get 8, and afterwards the counter has already moved on.
    const auto want = list.expectedWith(e, [&](RComposant& r) { r = meterElement(r, k, static_cast<uint16_t>(rank + 1)); });
    EXPECT_EQ(init(0, k, &index, nullptr, list.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 1);
    EXPECT_EQ(index, e);
    EXPECT_EQ(list.bytes(), want);
    list.resnapshot();
  }
  EXPECT_EQ(rank, 9);
  EXPECT_EQ(list[1].RangCompo, 8);
  EXPECT_EQ(list[3].RangCompo, 9);
}

TEST(Records, InitParCompoReachesRank65535) {
  const auto init = exportOf<kv::api::InitParCompoFn>("InitParCompo");
  HostArray<RComposant> list(1);
  // 65534 is the highest counter that can still be raised; BadInputTest covers the refusal at
  // 65535.
  uint16_t index = 0, rank = 65534;
  EXPECT_EQ(init(0, 0, &index, nullptr, list.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 1);
  EXPECT_EQ(rank, 65535);
  EXPECT_EQ(list[0].RangCompo, 65535);
}

// --- Names and printed lines --------------------------------------------------------------

class LanguageTest : public ::testing::TestWithParam<Language> {};

TEST_P(LanguageTest, GetCompoGivesTheLocalName) {
  EXPECT_EQ(getCompo(GetParam().id), GetParam().name);
}

TEST_P(LanguageTest, PrintCompoLineZeroFramesTheLocalName) {
  const auto print = exportOf<PrintCompoFn>("PrintCompo");
  char16_t buffer[300];
  // The three start values differ from the 0, -1.0 and 0 expected below, so each check proves that
  // the export wrote the variable.
  uint64_t value = ~0ull;
  double real = 5;
  uint8_t end = 1;
  EXPECT_EQ(print(0, buffer, 300, 0, GetParam().id, 0, &value, &real, &end), 0);
  EXPECT_EQ(std::u16string(buffer), u"Components Kavorel: " + std::u16string(GetParam().name) + u":");
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(real, -1.0);
  EXPECT_EQ(end, 0);
}

// Test names have to be plain ASCII, which the local names are not, so the id is used: language 9
// becomes "L9".
std::string languageName(const ::testing::TestParamInfo<Language>& info) {
  return "L" + std::to_string(info.param.id);
}

INSTANTIATE_TEST_SUITE_P(AllThirteen, LanguageTest, ::testing::ValuesIn(kLanguages), languageName);

TEST(Names, UnsupportedLanguageFallsBackToEnglish) {
  for (uint16_t language : {0, 1033, 2, 0xFFFF}) EXPECT_EQ(getCompo(language), u"Current measure") << language;
}

// The capacity counts units including the closing 0, so `want` has at most capacity - 1
// characters.
struct CutCase {
  int32_t capacity;
  const char16_t* want;
};

TEST(Names, GetCompoCutsToCapacityMinusOne) {
  // The French name has 17 characters: capacity 17 loses the final "t", and 18 is the first that
  // holds it whole.
  for (const CutCase& c : {CutCase{1, u""}, CutCase{2, u"M"}, CutCase{4, u"Mes"},
                           CutCase{17, u"Mesure de couran"}, CutCase{18, u"Mesure de courant"},
                           CutCase{5000, u"Mesure de courant"}}) {
    // The buffer is longer than the largest capacity, 5000, and is filled anew for each case, so a
    // leftover from the previous one cannot pass as a result.
    std::u16string buffer(5100, u'#');
    exportOf<GetCompoFn>("GetCompo")(buffer.data(), c.capacity, 12, 0);
    const std::u16string want = c.want;
    EXPECT_EQ(buffer.substr(0, want.size() + 1), want + u'\0') << c.capacity;
    // With capacity 5000 this also shows that the unused rest of the buffer is not padded.
    EXPECT_EQ(buffer[want.size() + 1], u'#') << c.capacity;  // nothing after the 0 unit
  }
}

TEST(PrintCompo, LineOneListsTheIdentityTexts) {
  char16_t buffer[100];
  uint64_t value = 1;
  double real = 0;
  uint8_t end = 1;
  EXPECT_EQ(exportOf<PrintCompoFn>("PrintCompo")(0, buffer, 100, 1, 9, 0, &value, &real, &end), 0);
  // These are the five texts that Identity gives, in another order: the last comes first and the
  // first comes last.
  EXPECT_EQ(std::u16string(buffer), u"Kavorel Ovk V16.1 www.kavorel.works Mesure Courant");
  EXPECT_EQ(end, 0);
}

TEST(PrintCompo, LinesPastTheLastOnlyEndThePrintout) {
  for (int32_t line : {2, 3, 1000}) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    uint64_t value = 77;
    double real = 3.5;
    uint8_t end = 0;
    exportOf<PrintCompoFn>("PrintCompo")(0, buffer, 8, line, 12, 0, &value, &real, &end);
    EXPECT_EQ(end, 1) << line;
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(real, 3.5);
    // Not even a closing 0 is written, so a host must look at the end flag before it reads the
    // buffer.
    EXPECT_EQ(std::u16string(buffer, 8), u"########");
  }
}

TEST(PrintCompo, CutsTheLineToCapacity) {
  char16_t buffer[12];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  uint64_t value = 1;
  double real = 0;
  uint8_t end = 1;
  // Capacity 11 leaves room for ten characters and the 0, one unit less than the buffer has, so
  // the twelfth unit acts as a guard.
  exportOf<PrintCompoFn>("PrintCompo")(0, buffer, 11, 0, 12, 0, &value, &real, &end);
  // The explicit length 12 is needed because the expected text has a 0 inside; without it the
  // string would stop after "Components".
  EXPECT_EQ(std::u16string(buffer, 12), std::u16string(u"Components\0#", 12));
}

// --- Picture ---------------------------------------------------------------------------

// The picture is the module's bitmap resource "Image0", 16 × 16: the library carries it.
void expectPicture(HBITMAP h) {
  // A failed ASSERT leaves this helper but not the test that called it, so the SupImage calls
  // there still run.
  ASSERT_NE(FindResourceW(kavorel(), L"Image0", MAKEINTRESOURCEW(2) /* RT_BITMAP */), nullptr);
  ASSERT_NE(h, nullptr);
  BITMAP bm{};
  // GetObjectW returns the number of bytes it stored, or 0 for a handle that is not a valid
  // object, so this check rejects a stray non-null value.
  ASSERT_EQ(GetObjectW(h, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 16);
}

TEST(Picture, DonneCompoAndImagCompoLoadImage0) {
  // The variables start with a value that is neither nil nor a valid bitmap. An export that wrote
  // nothing would get past the nil check in expectPicture but fail at GetObjectW.
  HBITMAP a = reinterpret_cast<HBITMAP>(1), b = reinterpret_cast<HBITMAP>(1);
  // A nil record is accepted because the last argument, 0, asks for no geometry; with 1 the call
  // is refused.
  exportOf<DonneCompoFn>("DonneCompo")(&a, nullptr, 0);
  exportOf<ImagCompoFn>("ImagCompo")(0, &b, 0);
  expectPicture(a);
  expectPicture(b);
  // The bitmaps belong to the caller once loaded, and SupImage is how the host gives them back.
  exportOf<SupImageFn>("SupImage")(&a);
  exportOf<SupImageFn>("SupImage")(&b);
}

TEST(Picture, SupImageDeletesTheBitmapAndClearsTheVariable) {
  HBITMAP h = CreateBitmap(4, 4, 1, 1, nullptr);
  ASSERT_NE(h, nullptr);
  // SupImage clears the variable it is given, so `h` keeps the old handle for the check that the
  // object itself is gone.
  HBITMAP var = h;
  exportOf<SupImageFn>("SupImage")(&var);
  EXPECT_EQ(var, nullptr);
  EXPECT_EQ(GetObjectType(h), 0u);  // no longer a GDI object
  exportOf<SupImageFn>("SupImage")(&var);  // 0: nothing to delete
  EXPECT_EQ(var, nullptr);
}

// --- Garbage in the unused bits of an argument's slot -------------------------------------

constexpr uint64_t kHigh = 0xDEAD'BEEF'0000'0000ull;

// In the 64-bit Windows calling convention an argument narrower than its 8-byte slot leaves the
// upper bits undefined. Calling through types that take whole uint64_t slots lets the tests choose
// those bits.
TEST(UpperBits, SixteenBitArgumentsReadOnlyTheirLowBits) {
  using MakeRaw = uint8_t (*)(uint64_t, uint64_t, AComposant* const*, uint64_t, uint64_t, uint64_t, uint64_t);
  HostArray<AComposant> a(3);
  // Only the low 16 bits count: the second slot ends in 0x0001, which is index 1. Read as 32 bits
  // it would be far outside the 3 elements and the call would be refused.
  EXPECT_EQ(exportOf<MakeRaw>("MakeCompo")(~0ull, kHigh | 0xABCD'0001ull, a.var(), ~0ull, ~0ull, ~0ull,
                                           kHigh | 0x1234'000Cull),
            1);
  EXPECT_EQ(a[1].RInterdit, 128);  // index 1, not 0xABCD0001
  // The neighbour still holds the array's fill pattern, so nothing was written to index 0.
  EXPECT_EQ(a[0].RInterdit, 0x5A5A);

  using GetRaw = void (*)(char16_t*, uint64_t, uint64_t, uint64_t);
  char16_t buffer[40];
  // The capacity is a 32-bit argument, 40 in its low half, while the language is 16 bits wide:
  // 0x0007 selects German although 0x5555 stands above it.
  exportOf<GetRaw>("GetCompo")(buffer, kHigh | 40u, kHigh | 0x5555'0007ull, ~0ull);
  EXPECT_EQ(std::u16string(buffer), u"Strommessung");

  using InitRaw = uint8_t (*)(uint64_t, uint64_t, uint16_t*, void*, RComposant* const*, void*,
                              uint16_t*, void*, uint64_t, void*, uint64_t);
  HostArray<RComposant> list(2);
  uint16_t index = 1, rank = 0;
  EXPECT_EQ(exportOf<InitRaw>("InitParCompo")(~0ull, kHigh | 0x7777'0003ull, &index, nullptr, list.var(),
                                              nullptr, &rank, nullptr, ~0ull, nullptr, ~0ull),
            1);
  // The component number came from the low 16 bits, 0x0003, of the second slot.
  EXPECT_EQ(list[1].AffiCompo, 3);
}

TEST(UpperBits, ThirtyTwoBitArgumentsReadOnlyTheirLowHalf) {
  using PrintRaw = uint8_t (*)(uint64_t, char16_t*, uint64_t, uint64_t, uint64_t, uint64_t,
                               uint64_t*, double*, uint8_t*);
  char16_t buffer[16];
  uint64_t value = 1;
  double real = 0;
  uint8_t end = 1;
  exportOf<PrintRaw>("PrintCompo")(~0ull, buffer, kHigh | 11u, kHigh | 0u, kHigh | 9u, ~0ull, &value,
                                   &real, &end);
  EXPECT_EQ(std::u16string(buffer), u"Components");
  EXPECT_EQ(end, 0);
}

TEST(UpperBits, BooleansReadOnlyTheirLowByte) {
  using DonneRaw = void (*)(HBITMAP*, AComposant*, uint64_t);
  HostArray<AComposant> a(1);
  HBITMAP h = nullptr;
  // The low byte is 0 although all the other bits are 1, so a test of the whole register would
  // take this for True and write the geometry.
  exportOf<DonneRaw>("DonneCompo")(&h, &a[0], 0xFFFF'FFFF'FFFF'FF00ull);  // False
  EXPECT_TRUE(a.unchanged());
  // The first picture has to be released before `h` is used again, since the next call overwrites
  // the handle and the bitmap would be lost.
  exportOf<SupImageFn>("SupImage")(&h);
  exportOf<DonneRaw>("DonneCompo")(&h, &a[0], 0xFFFF'FFFF'0000'0001ull);  // True
  EXPECT_EQ(a.bytes(), a.expectedWith(0, expectGeometry));
  exportOf<SupImageFn>("SupImage")(&h);
}

// --- The library table -------------------------------------------------------------------

void setEntry(TabLibDll& e, const char16_t* name, uint64_t handle, uint8_t divers) {
  // Clearing comes first, so that every field not set below is 0 and no fill pattern is left in
  // the entry.
  std::memset(&e, 0, sizeof e);
  kv::setFieldText(e.Name, kv::kNameUnits, name);
  e.Handle = handle;
  e.Divers = divers;
}

// Tests that PElectro clears Divers of this library's entries up to the first unused one.
TEST(PElectro, ClearsDiversOfOwnEntriesUpToTheFirstUnused) {
  FakeHost host;
  HostArray<TabLibDll> table(5);
  setEntry(table[0], u"resistor.dll", 1, 4);
  // The upper-case spelling must still be recognised as this library, so the comparison has to
  // ignore case.
  setEntry(table[1], u"KAVOREL.DLL", 2, 5);
  setEntry(table[2], u"telquard.dll", 3, 6);
  setEntry(table[3], u"", 0, 7);  // end of the used entries
  // This entry bears the library's own name behind the unused one, so its Divers would become 0 if
  // the walk did not stop.
  setEntry(table[4], u"kavorel.dll", 4, 8);
  exportOf<PElectroFn>("PElectro")(host.hwnd(), host.hwnd(), 9, table.var());
  EXPECT_EQ(table[0].Divers, 4);
  EXPECT_EQ(table[1].Divers, 0);
  EXPECT_EQ(table[2].Divers, 6);
  EXPECT_EQ(table[4].Divers, 8);  // after the end: not visited
  // Announcing a window and walking the table send the host nothing.
  EXPECT_TRUE(host.messages.empty());
  exportOf<PElectroFn>("PElectro")(nullptr, nullptr, 9, table.var());
}

}  // namespace
}  // namespace kvtest
