// Tests that a call breaking one of the exports' limits touches nothing in the host's
// arrays, returns its failure value, releases the module lock and tells the host, after
// the lock is released, with one kind-0 text that names the export and the value.
#include "PluginHarness.h"

#include <string>

namespace kvtest {
namespace {

using kv::AComposant;
using kv::RComposant;
using kv::TabLibDll;

// The host's variables a bad call is made with; all must be unchanged afterwards.
struct Arrays {
  // These counts are the bounds named in the expected texts: 5 components give "0..4", 4 elements
  // give "0..3", and 22 parameters give "22 elements, 23 needed". Changing a count here means
  // changing those texts in kBadCalls too.
  HostArray<AComposant> components{5};
  HostArray<RComposant> elements{4};
  HostArray<double> parameters{22};  // one short of the 23 that ChangeCompo needs
  HostArray<TabLibDll> table{1};
  AComposant* emptyComponents = nullptr;  // a variable holding nil: an empty array
  uint16_t elementIndex = 0;
  uint16_t rank = 3;
  uint8_t endOfLines = 0;
  // The eight units hold no closing 0, so this text has to be compared by length and not as a C
  // string.
  char16_t text[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  // The index, the rank and the end flag are left out on purpose: some rows set the first two
  // before their call, and a refused PrintCompo sets the flag itself.
  // RankCounterAndEndFlagAfterARefusal checks those three.
  bool unchanged() const {
    return components.unchanged() && elements.unchanged() && parameters.unchanged() &&
           table.unchanged() && emptyComponents == nullptr &&
           std::u16string(text, 8) == u"########";
  }
};

// Since none() returns this value whatever the export does, a row that wants it proves its point
// through the arrays and the host's messages.
constexpr int64_t kNoResult = -1;  // the export returns nothing

struct BadCall {
  const char* name;
  std::function<int64_t(Arrays&, HWND host)> call;
  int64_t want;             // the failure value
  const char16_t* text;     // what the host is told
};

// `var` is the address of the host's array variable, which gives two distinct nil cases: no
// variable at all (nullptr), and a variable that holds nil, which counts as an empty array.
int64_t makeCompo(AComposant* const* var, uint16_t index) {
  return exportOf<MakeCompoFn>("MakeCompo")(0, index, var, 0, 0, 0, 9);
}
int64_t changeCompo(HWND host, AComposant* const* components, uint16_t index, double* const* parms) {
  return exportOf<ChangeCompoFn>("ChangeCompo")(host, index, 4, components, nullptr, parms, 9);
}
// The export takes the index and the rank by address, so either can itself be nil; a row picks the
// argument to break and passes good ones for the rest.
int64_t initParCompo(uint16_t* index, RComposant* const* list, uint16_t* rank) {
  return exportOf<kv::api::InitParCompoFn>("InitParCompo")(0, 0, index, nullptr, list, nullptr, rank,
                                                           nullptr, 9, nullptr, 0);
}
// `a.text` has 8 units, so a row that breaks only the line number passes capacity 8, the true
// size.
int64_t printCompo(Arrays& a, int32_t capacity, int32_t line) {
  uint64_t value = 0;
  double real = 0;
  return exportOf<PrintCompoFn>("PrintCompo")(0, a.text, capacity, line, 9, 0, &value, &real, &a.endOfLines);
}
// Gives an export without a result the signature a row needs. The argument types are deduced, so a
// nil pointer has to be passed as nullptr: a literal 0 would arrive as an int, which does not
// convert to a pointer.
template <class F, class... A>
int64_t none(F f, A... a) {
  f(a...);
  return kNoResult;
}

// Index 5 is the first one outside 5 elements and 65535 the highest a 16-bit index can hold. The
// ChangeCompo rows about components also pass the short 22-element vector, so their texts fix the
// order of the checks as well: the component array comes before the parameters. Rank 65535 is
// refused because one more would wrap a 16-bit counter to 0.
const BadCall kBadCalls[] = {
    {"MakeCompoIndexAtCount", [](Arrays& a, HWND) { return makeCompo(a.components.var(), 5); }, 0,
     u"0101;Kavorel.dll;MakeCompo: component index 5 outside 0..4"},
    {"MakeCompoIndexHighest", [](Arrays& a, HWND) { return makeCompo(a.components.var(), 65535); }, 0,
     u"0101;Kavorel.dll;MakeCompo: component index 65535 outside 0..4"},
    {"MakeCompoNilVariable", [](Arrays&, HWND) { return makeCompo(nullptr, 0); }, 0,
     u"0101;Kavorel.dll;MakeCompo: component-array variable is nil"},
    {"MakeCompoEmptyArray", [](Arrays& a, HWND) { return makeCompo(&a.emptyComponents, 0); }, 0,
     u"0101;Kavorel.dll;MakeCompo: component index 0 outside an empty array"},
    {"ChangeCompoIndexOutside",
     [](Arrays& a, HWND h) { return changeCompo(h, a.components.var(), 7, a.parameters.var()); }, 0,
     u"0101;Kavorel.dll;ChangeCompo: component index 7 outside 0..4"},
    {"ChangeCompoShortParameters",
     [](Arrays& a, HWND h) { return changeCompo(h, a.components.var(), 2, a.parameters.var()); }, 0,
     u"0101;Kavorel.dll;ChangeCompo: parameter vector of 22 elements, 23 needed"},
    {"ChangeCompoNilParameters",
     [](Arrays& a, HWND h) { return changeCompo(h, a.components.var(), 2, nullptr); }, 0,
     u"0101;Kavorel.dll;ChangeCompo: parameter-vector variable is nil"},
    {"ChangeCompoNilComponents",
     [](Arrays& a, HWND h) { return changeCompo(h, nullptr, 0, a.parameters.var()); }, 0,
     u"0101;Kavorel.dll;ChangeCompo: component-array variable is nil"},
    {"InitParCompoIndexAtCount",
     [](Arrays& a, HWND) { a.elementIndex = 4; return initParCompo(&a.elementIndex, a.elements.var(), &a.rank); }, 0,
     u"0101;Kavorel.dll;InitParCompo: element index 4 outside 0..3"},
    {"InitParCompoRankAtLimit",
     [](Arrays& a, HWND) { a.rank = 65535; return initParCompo(&a.elementIndex, a.elements.var(), &a.rank); }, 0,
     u"0101;Kavorel.dll;InitParCompo: rank counter 65535 cannot be raised"},
    {"InitParCompoNilList", [](Arrays& a, HWND) { return initParCompo(&a.elementIndex, nullptr, &a.rank); }, 0,
     u"0101;Kavorel.dll;InitParCompo: element-list variable is nil"},
    {"InitParCompoNilIndex", [](Arrays& a, HWND) { return initParCompo(nullptr, a.elements.var(), &a.rank); }, 0,
     u"0101;Kavorel.dll;InitParCompo: element-index variable is nil"},
    {"InitParCompoNilRank",
     [](Arrays& a, HWND) { return initParCompo(&a.elementIndex, a.elements.var(), nullptr); }, 0,
     u"0101;Kavorel.dll;InitParCompo: rank-counter variable is nil"},
    {"GetCompoCapacityZero",
     [](Arrays& a, HWND) { return none(exportOf<GetCompoFn>("GetCompo"), a.text, 0, uint16_t{9}, uint16_t{0}); },
     kNoResult, u"0101;Kavorel.dll;GetCompo: capacity 0 below 1"},
    {"GetCompoCapacityNegative",
     [](Arrays& a, HWND) { return none(exportOf<GetCompoFn>("GetCompo"), a.text, -5, uint16_t{9}, uint16_t{0}); },
     kNoResult, u"0101;Kavorel.dll;GetCompo: capacity -5 below 1"},
    {"GetCompoNilBuffer",
     [](Arrays&, HWND) { return none(exportOf<GetCompoFn>("GetCompo"), nullptr, 10, uint16_t{9}, uint16_t{0}); },
     kNoResult, u"0101;Kavorel.dll;GetCompo: text buffer is nil"},
    {"PrintCompoCapacityZero", [](Arrays& a, HWND) { return printCompo(a, 0, 0); }, 0,
     u"0101;Kavorel.dll;PrintCompo: capacity 0 below 1"},
    {"PrintCompoLineNegative", [](Arrays& a, HWND) { return printCompo(a, 8, -1); }, 0,
     u"0101;Kavorel.dll;PrintCompo: line number -1 below 0"},
    {"InitFlagNilRecord", [](Arrays&, HWND) { return none(exportOf<RecordFn>("InitFlag"), nullptr); }, kNoResult,
     u"0101;Kavorel.dll;InitFlag: component record is nil"},
    {"PointCompoNilRecord", [](Arrays&, HWND) { return none(exportOf<RecordFn>("PointCompo"), nullptr); },
     kNoResult, u"0101;Kavorel.dll;PointCompo: component record is nil"},
    {"DonneCompoNilBitmap",
     [](Arrays& a, HWND) { return none(exportOf<DonneCompoFn>("DonneCompo"), nullptr, &a.components[0], uint8_t{1}); },
     kNoResult, u"0101;Kavorel.dll;DonneCompo: bitmap variable is nil"},
    {"DonneCompoNilRecord",
     [](Arrays&, HWND) {
       HBITMAP h = nullptr;
       // The last argument, 1, asks for the geometry to be written into the record, which is why a
       // nil record is refused here; with 0 the export accepts nil and loads the picture.
       none(exportOf<DonneCompoFn>("DonneCompo"), &h, nullptr, uint8_t{1});
       // The result of none() is dropped so that the handle can decide: if a picture had been
       // loaded, the row would return 1 and miss the wanted -1.
       return h == nullptr ? kNoResult : 1;  // refused before the picture was loaded
     },
     kNoResult, u"0101;Kavorel.dll;DonneCompo: component record is nil"},
    {"ImagCompoNilBitmap",
     [](Arrays&, HWND) { return none(exportOf<ImagCompoFn>("ImagCompo"), 0, nullptr, uint16_t{0}); }, kNoResult,
     u"0101;Kavorel.dll;ImagCompo: bitmap variable is nil"},
    {"SupImageNilBitmap", [](Arrays&, HWND) { return none(exportOf<SupImageFn>("SupImage"), nullptr); },
     kNoResult, u"0101;Kavorel.dll;SupImage: bitmap variable is nil"},
    {"PElectroNilTable",
     [](Arrays&, HWND h) { return none(exportOf<PElectroFn>("PElectro"), h, h, uint16_t{9}, nullptr); },
     kNoResult, u"0101;Kavorel.dll;PElectro: DLL-table variable is nil"},
};

// The test framework builds a new fixture for each row, so an index or rank that one row changes
// does not reach the next.
class BadInputTest : public ::testing::TestWithParam<BadCall> {
 protected:
  void SetUp() override {
    exportOf<PElectroFn>("PElectro")(host.hwnd(), host.hwnd(), 9, arrays.table.var());
    // PElectro may clear Divers in the table. Without a new snapshot after it, unchanged() would
    // blame that write on the call being tested.
    arrays.table.resnapshot();
    // Every host message is handled while another thread takes the module lock: a lock
    // still held by the sender would never let the suite finish.
    host.onMessage = [](const HostMessage&) { probeModuleLock(); };
  }
  // The library keeps the announced window beyond the call, so it is withdrawn before `host` is
  // destroyed; a later text would otherwise go to a window that is gone.
  void TearDown() override { exportOf<PElectroFn>("PElectro")(nullptr, nullptr, 9, arrays.table.var()); }
  FakeHost host;
  Arrays arrays;
};

TEST_P(BadInputTest, RefusesTouchingNothingAndTellsTheHost) {
  const BadCall& c = GetParam();
  EXPECT_EQ(c.call(arrays, host.hwnd()), c.want);
  EXPECT_TRUE(arrays.unchanged());
  // This has to be an ASSERT, because the lines below index messages 0 to 2 and would read past
  // the end of a shorter list.
  ASSERT_EQ(host.messages.size(), 3u);  // lend, deliver, give back: nothing else
  EXPECT_EQ(host.messages[0].message, 0x405u);
  EXPECT_EQ(host.messages[1].message, 0x404u);
  EXPECT_EQ(host.messages[1].l, 0);  // kind 0
  // The host records wide characters while the table holds char16_t, hence the conversion.
  EXPECT_EQ(u16(host.messages[1].text.c_str()), c.text);
  EXPECT_EQ(host.messages[2].message, 0x406u);
  probeModuleLock();  // released after the call too
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Limits, BadInputTest, ::testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadInput, RankCounterAndEndFlagAfterARefusal) {
  FakeHost host;
  Arrays a;
  exportOf<PElectroFn>("PElectro")(host.hwnd(), host.hwnd(), 9, a.table.var());
  // Index 9 is outside 0..3 while the rank, 3, could be raised, so the index alone causes the
  // refusal.
  a.elementIndex = 9;
  EXPECT_EQ(initParCompo(&a.elementIndex, a.elements.var(), &a.rank), 0);
  EXPECT_EQ(a.rank, 3);  // not raised by a refused call
  EXPECT_EQ(a.elementIndex, 9);
  // A refused line ends the printout, so that a host printing until the end flag is set
  // stops.
  EXPECT_EQ(printCompo(a, 0, 1), 0);
  EXPECT_EQ(a.endOfLines, 1);
  exportOf<PElectroFn>("PElectro")(nullptr, nullptr, 9, a.table.var());
}

TEST(BadInput, WithoutAHostWindowNothingIsSent) {
  FakeHost host;
  Arrays a;
  // The window is withdrawn explicitly instead of relying on an earlier test's cleanup. `host`
  // stays alive, so a message sent to it by mistake would be recorded.
  exportOf<PElectroFn>("PElectro")(nullptr, nullptr, 9, a.table.var());
  // The refusal does not depend on a host being there to hear it: index 9 of 5 elements still
  // gives 0.
  EXPECT_EQ(makeCompo(a.components.var(), 9), 0);
  // No snapshot was retaken after PElectro, so this also requires that announcing no window left
  // the table entry as it was.
  EXPECT_TRUE(a.unchanged());
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace kvtest
