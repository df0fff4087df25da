/*
 * Stands in for the host and its component libraries, so that the assembly runs on records built
 * in memory. Host::add copies a recipe as raw bytes into the component's ADonDll, and the fake
 * exports read it back through specOf to decide what to answer and which elements to write.
 * FakeEnv hands these exports out by module and name, and a pair missing from its map gives null,
 * which is how an absent export is simulated. Components must be added before they are linked,
 * because a link copies the target's type and rank.
 */
#include "FakeHost.h"

#include <algorithm>

#include "bench/common/BenchComponents.h"
#include "bench/telquard/core/CycMat.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::testing {

namespace {

// The announced count can be made to differ from the number of elements written. The sentinel is
// INT32_MIN, so a recipe can still answer 0 or a small negative number.
int32_t fakeRInCompo(uint64_t, AComposant* component, TabLibDll* const*, double* const*) {
  const FakeRecipe s = specOf(*component);
  return s.rin != FakeRecipe::kCount ? s.rin : s.count;
}

// Writes the elements from *elementIndex on and leaves the index on the last one, not past it, so
// the caller has to add one. With base 4 and three elements it leaves 6, plus indexShift. A null
// element slot returns 0 midway, with the earlier elements and the rank counter already changed.
uint8_t fakeInitParCompo(uint64_t, uint16_t k, uint16_t* elementIndex, AComposant* const* components,
                         RComposant* const* elements, TabLibDll* const*, uint16_t* rankCounter,
                         double* const*, uint16_t, double*, uint8_t) {
  const AComposant* c = DynVar<AComposant>(components).at(k);
  if (!c) return 0;
  const FakeRecipe s = specOf(*c);
  if (!s.initOk) return 0;
  const DynVar<RComposant> list(elements);
  const int base = *elementIndex;
  for (int e = 0; e < s.count; ++e) {
    RComposant* el = list.at(base + e);
    if (!el) return 0;
    const FakeElement& f = s.element[e];
    *el = RComposant{};
    el->RComposant = f.id != 0 ? f.id : c->RComposant;
    el->RNumCompo = f.kind;
    el->AffiCompo = k;
    el->LienCompo = f.lien;
    // The counter is raised before use, so from 0 the first rank is 1; a fixed rank leaves it
    // untouched.
    el->RangCompo = f.rank >= 0 ? static_cast<uint16_t>(f.rank) : ++*rankCounter;
    el->RNbBorn = f.ends;
    el->RABorn[0] = f.terminal[0];
    el->RABorn[1] = f.terminal[1];
  }
  // The library's own links between its elements, once every element has its rank.
  for (int e = 0; e < s.count; ++e) {
    for (int j = 0; j < 2; ++j) {
      // Counted from the component's own first element: with base 5, linkTo 1 means element 6 of
      // the list.
      const int to = s.element[e].linkTo[j];
      if (to < 0) continue;
      const RComposant& target = *list.at(base + to);
      TerminalRecord& rec = list.at(base + e)->RBorne[j];
      rec.LinkId = target.RComposant;
      rec.LinkRank = target.RangCompo;
      rec.LinkTerminal = s.element[e].linkEnd[j];
    }
  }
  *elementIndex = static_cast<uint16_t>(base + s.count - 1 + s.indexShift);
  return 1;
}

// A result of 1 means that the matrix was refused, as true does in bench::cycMat.
uint8_t realCycMat(double** const* ta, int32_t b, int32_t l, double** const* tc, int32_t m) {
  return bench::cycMat(ta, b, l, tc, m) ? 1 : 0;
}
uint8_t failingCycMat(double** const*, int32_t, int32_t, double** const*, int32_t) { return 1; }
uint8_t throwingCycMat(double** const*, int32_t, int32_t, double** const*, int32_t) {
  throw std::runtime_error("solver failure");
}

template <class F>
void* address(F f) {
  // The signature is lost here, so the caller must cast back to the exact function type before
  // calling.
  return reinterpret_cast<void*>(f);
}

}  // namespace

uint8_t fakeCalCompo(uint16_t, void*, void*, uint16_t) { return 0; }
// Returns another value than fakeCalCompo, so the two bodies differ and cannot be merged into one
// address.
uint8_t otherCalCompo(uint16_t, void*, void*, uint16_t) { return 1; }

FakeEnv::FakeEnv() {
  // Each loop leaves out the module named after the missing export: kNoCalCompo gets the other two
  // functions but no CalCompo.
  for (uint64_t m : {uint64_t{kLib}, uint64_t{kNoInitParCompo}, uint64_t{kNoCalCompo}})
    functions_[{m, api::kRInCompo}] = address(fakeRInCompo);
  for (uint64_t m : {uint64_t{kLib}, uint64_t{kNoRInCompo}, uint64_t{kNoCalCompo}})
    functions_[{m, api::kInitParCompo}] = address(fakeInitParCompo);
  for (uint64_t m : {uint64_t{kLib}, uint64_t{kNoRInCompo}, uint64_t{kNoInitParCompo}})
    functions_[{m, api::kCalCompo}] = address(fakeCalCompo);
  functions_[{kOtherLib, api::kRInCompo}] = address(fakeRInCompo);
  functions_[{kOtherLib, api::kInitParCompo}] = address(fakeInitParCompo);
  functions_[{kOtherLib, api::kCalCompo}] = address(otherCalCompo);
  functions_[{kTelquard, api::kCycMat}] = address(realCycMat);
  functions_[{kFailingCycMat, api::kCycMat}] = address(failingCycMat);
  functions_[{kThrowingCycMat, api::kCycMat}] = address(throwingCycMat);
  telquard = kTelquard;
  application = 0x1234;
}

void* FakeEnv::find(uint64_t module, const char* name) {
  auto it = functions_.find({module, name});
  return it == functions_.end() ? nullptr : it->second;
}

std::u16string FakeEnv::text(uint16_t n) { return u"T" + decimal(n); }

FakeRecipe twoTerminal(uint32_t id) {
  FakeRecipe s;
  s.element[0].id = id;
  return s;
}

FakeRecipe groundSpec() {
  FakeRecipe s;
  s.element[0].id = kMeterElementId;
  s.element[0].kind = kGroundKind;
  s.element[0].ends = 1;
  // No terminal has the number −1, so a search by terminal cannot match the unused second end.
  s.element[0].terminal[1] = -1;
  return s;
}

FakeRecipe meterSpec() {
  FakeRecipe s;
  s.element[0].id = kMeterElementId;
  s.element[0].kind = kMeterKind;
  return s;
}

// For count 3 the terminals are (0, 200), (101, 201) and (102, 1), with links between neighbours
// in both directions. The count must not exceed kMaxFakeElements.
FakeRecipe seriesChain(int count) {
  FakeRecipe s;
  s.count = static_cast<uint8_t>(count);
  for (int e = 0; e < count; ++e) {
    FakeElement& f = s.element[e];
    // Inner ends sit on no terminal of the component: terminal numbers the search never asks.
    f.terminal[0] = static_cast<int16_t>(e == 0 ? 0 : 100 + e);
    f.terminal[1] = static_cast<int16_t>(e == count - 1 ? 1 : 200 + e);
    // Both ends of an inner node name each other: every end needs a link of its own.
    if (e + 1 < count) {
      f.linkTo[1] = static_cast<int8_t>(e + 1);
      f.linkEnd[1] = 0;
    }
    if (e > 0) {
      f.linkTo[0] = static_cast<int8_t>(e - 1);
      f.linkEnd[0] = 1;
    }
  }
  return s;
}

Host::Host() { parms.resize(param::HostSettings); }

int Host::addLibrary(const char* name, uint64_t handle, uint32_t composant, uint16_t operat) {
  const int64_t i = tab.size();
  tab.resize(i + 1);
  setFieldText(tab[i].Name, kNameUnits, toU16(name));
  tab[i].Handle = handle;
  tab[i].Composant = composant;
  tab[i].Operat = operat;
  return static_cast<int>(i);
}

int Host::add(uint32_t type, uint16_t rank, const char* typeName, uint16_t terminals, const FakeRecipe& recipe) {
  const int k = count_++;
  // The count is already raised here: a full array of 4 grows to 8 for the fifth component, and an
  // empty one to 1.
  if (comps.size() < count_) comps.resize(std::max<int64_t>(2 * comps.size(), count_));
  AComposant& c = comps[k];
  c.RComposant = type;
  c.RangCompo = rank;
  c.RNbBorn = terminals;
  setFieldText(c.RTypCompo, kTypeNameUnits, toU16(typeName));
  std::memcpy(c.ADonDll, &recipe, sizeof recipe);
  return static_cast<int>(k);
}

// Writes one direction; the record of terminal u in component m stays as it is.
void Host::link(int k, int t, int m, int u) {
  TerminalRecord& rec = comps[k].RBorne[t];
  rec.LinkId = comps[m].RComposant;
  rec.LinkRank = comps[m].RangCompo;
  rec.LinkTerminal = static_cast<uint8_t>(u);
}

void Host::setSlot1(int k, const char* text) {
  setFieldText(comps[k].ADonne[slot::DependsOn], kSlotUnits, toU16(text));
}

Input Host::input(int meter) const {
  Input in;
  in.PA = comps.var();
  in.PD = tab.var();
  in.Parms = parms.var();
  // This is the index of the last component, not their number: three components give 2. At least
  // one must have been added, or the cast yields 65535.
  in.INbrComposant = static_cast<uint16_t>(count_ - 1);
  in.IPosDroit = static_cast<uint16_t>(meter);
  return in;
}

void addStandardLibraries(Host& h) {
  h.addLibrary("ground.dll", kLib, bench::kGroundType);
  h.addLibrary("resistor.dll", kLib, bench::kResistorType);
  h.addLibrary("inductor.dll", kLib, bench::kInductorType);
  h.addLibrary("coupling.dll", kLib, bench::kCouplingType);
  h.addLibrary("Kavorel.dll", kLib, kMeterElementId);
  h.addLibrary("telquard.dll", kTelquard, 0x2E8000FFu);
}

}  // namespace kv::circuit::testing
