// Host records and component libraries for the assembly tests.
//
// A fake component library is a set of plain functions with the exports' signatures; what
// they contribute for a component is described in the component record itself (a
// FakeRecipe kept in the host's ADonDll field, which the assembly never reads), so one
// library serves every test. FakeEnv maps (module, name) to those functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/Assembly.h"
#include "plugin/SiblingApi.h"

namespace kv::circuit::testing {

inline constexpr int kMaxFakeElements = 8;

struct FakeElement {
  uint32_t id = 0;          // RComposant; 0: the component's type
  uint16_t kind = 0;        // RNumCompo
  uint16_t ends = 2;        // RNbBorn
  int16_t terminal[2] = {0, 1};  // RABorn
  int32_t lien = 0;         // LienCompo as the library writes it
  int8_t linkTo[2] = {-1, -1};   // per end: element (of this component) it links to, −1 none
  uint8_t linkEnd[2] = {0, 0};   // and which end of it
  int32_t rank = -1;        // fixed RangCompo; −1: the next value of the rank counter
};

struct FakeRecipe {
  static constexpr int32_t kCount = INT32_MIN;
  int32_t rin = kCount;     // RInCompo's answer; kCount: `count`
  uint8_t initOk = 1;       // InitParCompo's answer
  uint8_t count = 1;        // elements written
  int16_t indexShift = 0;   // added to the element index InitParCompo leaves
  FakeElement element[kMaxFakeElements];
};
static_assert(sizeof(FakeRecipe) <= sizeof(AComposant::ADonDll));

inline FakeRecipe specOf(const AComposant& c) {
  FakeRecipe s;
  std::memcpy(&s, c.ADonDll, sizeof s);
  return s;
}

// Module handles of the fake environment.
enum : uint64_t {
  kLib = 1,          // RInCompo, InitParCompo, CalCompo
  kNoRInCompo = 2,
  kNoInitParCompo = 3,
  kNoCalCompo = 4,
  kOtherLib = 5,     // like kLib, with a CalCompo of its own (otherCalCompo)
  kTelquard = 100,   // CycMat of the bench solver
  kFailingCycMat = 101,
  kThrowingCycMat = 102,
  kNoCycMat = 103,
};

uint8_t fakeCalCompo(uint16_t, void*, void*, uint16_t);
uint8_t otherCalCompo(uint16_t, void*, void*, uint16_t);

class FakeEnv : public Environment {
 public:
  FakeEnv();
  void* find(uint64_t module, const char* name) override;
  std::u16string text(uint16_t n) override;  // "T<n>"
  void sendToHost(std::u16string_view text, int kind) override { sent.emplace_back(text, kind); }
  // Every matrix asked for is recorded (rows, columns); one of more cells than
  // `matrixCellsAvailable`, when that is not negative, fails as when memory runs out.
  bool allocateMatrix(DynMatrix& m, int64_t rows, int64_t cols) override {
    matricesAsked.emplace_back(rows, cols);
    if (matrixCellsAvailable >= 0 && rows * cols > matrixCellsAvailable) return false;
    return Environment::allocateMatrix(m, rows, cols);
  }

  std::vector<std::pair<std::u16string, int>> sent;
  int64_t matrixCellsAvailable = -1;
  std::vector<std::pair<int64_t, int64_t>> matricesAsked;

 private:
  std::map<std::pair<uint64_t, std::string>, void*> functions_;
};

// Element descriptions for the usual parts.
FakeRecipe twoTerminal(uint32_t id = 0);
FakeRecipe groundSpec();
FakeRecipe meterSpec();
// `count` elements in series inside one component, terminal 0 on the first, terminal 1 on
// the last, joined by the library's own links.
FakeRecipe seriesChain(int count);

class Host {
 public:
  Host();
  int addLibrary(const char* name, uint64_t handle, uint32_t composant, uint16_t operat = 0);
  // A component of `type` (an entry of the library table), named typeName + rank.
  int add(uint32_t type, uint16_t rank, const char* typeName, uint16_t terminals, const FakeRecipe& recipe);
  // Records in component k's terminal t a link to terminal u of component m.
  void link(int k, int t, int m, int u);
  AComposant& at(int k) { return comps[k]; }
  int count() const { return count_; }
  void setSlot1(int k, const char* text);

  Input input(int meter) const;

  DynOwned<TabLibDll> tab;
  DynOwned<AComposant> comps;
  DynOwned<double> parms;

 private:
  int count_ = 0;  // the array grows by doubling and may hold unused entries
};

// The standard table: ground, resistor, inductor, coupling, Kavorel (the meter's and the
// ground's element type) and telquard, all in module kLib.
void addStandardLibraries(Host& h);

}  // namespace kv::circuit::testing
