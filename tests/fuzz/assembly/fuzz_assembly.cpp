// Random host records through the whole assembly: whatever the components, links, library
// table, parameter vector and the elements that the (fake) libraries write, the run ends
// with an outcome, never a crash or an access outside the arrays.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FakeHost.h"
#include "circuit/Assembly.h"

using namespace kv;
using namespace kv::circuit;
using namespace kv::circuit::testing;

namespace {

// Libraries, components, elements and links all draw from this one small set, so that matches
// between them are common enough to get past the lookups.
constexpr uint32_t kIds[] = {kMeterElementId, 0x2E800001u, 0x2E800010u, 0x2E800012u, 0x2E800016u, 0x5u, 0};
// kLib is repeated for weight: three picks in seven get it, while a handle such as kNoRInCompo can
// end the run at a missing entry point.
constexpr uint64_t kModules[] = {kLib, kLib, kLib, kNoRInCompo, kNoInitParCompo, kNoCalCompo, 0};
constexpr uint64_t kSolvers[] = {kTelquard, kTelquard, kFailingCycMat, kThrowingCycMat, kNoCycMat, 0};

template <class T, size_t N>
T pickFrom(FuzzedDataProvider& in, const T (&set)[N]) {
  return set[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

FakeElement element(FuzzedDataProvider& in, int count) {
  FakeElement e;
  e.id = in.ConsumeBool() ? 0 : pickFrom(in, kIds);
  e.kind = in.ConsumeIntegralInRange<uint16_t>(0, 3);
  // The assembly accepts one or two ends; 0 and 3 exercise its refusal.
  e.ends = in.ConsumeIntegralInRange<uint16_t>(0, 3);
  e.terminal[0] = in.ConsumeIntegralInRange<int16_t>(-1, 4);
  e.terminal[1] = in.ConsumeIntegralInRange<int16_t>(-1, 4);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: e.lien = kDependentLink; break;
    // The assembly limits a circuit to 65536 elements, so this range can point past the list in
    // both directions.
    case 1: e.lien = in.ConsumeIntegralInRange<int32_t>(-70000, 70000); break;
    default: e.lien = 0;
  }
  for (int j = 0; j < 2; ++j) {
    // The fake library links only to its own elements.
    e.linkTo[j] = in.ConsumeIntegralInRange<int8_t>(-1, static_cast<int8_t>(count - 1));
    e.linkEnd[j] = in.ConsumeIntegralInRange<uint8_t>(0, 3);
  }
  e.rank = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<int32_t>(0, 6);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Once the bytes run out, the provider returns false and the lower bound of each range, so the
  // loops below still end and short inputs remain valid.
  FuzzedDataProvider in(data, size);
  Host h;
  const int libraries = in.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < libraries; ++i) {
    const char* name = in.ConsumeBool() ? "x.dll" : "bravinel.dll";
    h.addLibrary(name, pickFrom(in, kModules), pickFrom(in, kIds), in.ConsumeIntegral<uint16_t>());
  }
  const int components = in.ConsumeIntegralInRange<int>(1, 24);
  for (int k = 0; k < components; ++k) {
    FakeRecipe recipe;
    recipe.count = in.ConsumeIntegralInRange<uint8_t>(1, kMaxFakeElements);
    // Values up to 70000 also try the limit of 65536 elements, and 0 the RInCompo error.
    recipe.rin = in.ConsumeBool() ? FakeRecipe::kCount : in.ConsumeIntegralInRange<int32_t>(-2, 70000);
    recipe.initOk = in.ConsumeIntegralInRange<uint8_t>(0, 8) != 0;
    recipe.indexShift = in.ConsumeIntegralInRange<int16_t>(-3, 3);
    for (int e = 0; e < recipe.count; ++e) recipe.element[e] = element(in, recipe.count);
    // 62 and 63 are just past the largest accepted terminal count, 61.
    const uint16_t terminals = in.ConsumeIntegralInRange<uint16_t>(0, 63);
    const int c = h.add(pickFrom(in, kIds), in.ConsumeIntegralInRange<uint16_t>(0, 6),
                        in.ConsumeBool() ? "L" : "R", terminals, recipe);
    for (int t = 0; t < kMaxTerminals; ++t) {
      if (!in.ConsumeBool()) continue;
      TerminalRecord& rec = h.at(c).RBorne[t];
      rec.LinkId = pickFrom(in, kIds);
      rec.LinkRank = in.ConsumeIntegralInRange<uint16_t>(0, 6);
      rec.LinkTerminal = in.ConsumeIntegralInRange<uint8_t>(0, 4);
      if (in.remaining_bytes() == 0) break;
    }
    // Slot 1 names the partner of a dependent element, as in L12; random text also tries names
    // that match nothing.
    h.setSlot1(c, in.ConsumeRandomLengthString(20).c_str());
  }
  // The recording limit is read at element 30 times the number of block owners, so a short vector
  // can lack it.
  h.parms.resize(in.ConsumeIntegralInRange<int64_t>(0, 100));
  for (int64_t i = 0; i < h.parms.size() && in.remaining_bytes() > 0; ++i) h.parms[i] = in.ConsumeFloatingPoint<double>();

  Input input = h.input(in.ConsumeIntegralInRange<int>(0, components));
  // One past what the assembly accepts: with 3 components a count of 4 is refused, as is the meter
  // index 3 that the line above can give.
  input.INbrComposant = static_cast<uint16_t>(in.ConsumeIntegralInRange<int>(0, components + 1));
  FakeEnv env;
  env.telquard = pickFrom(in, kSolvers);
  const Engine engine = in.ConsumeBool() ? Engine::Transient : Engine::Frequency;
  Circuit out;
  const Outcome o = assemble(input, engine, env, out);
  if (o != Outcome::Complete && o != Outcome::Failed && o != Outcome::Aborted) std::abort();
  if (o == Outcome::Failed && out.s1.empty()) std::abort();  // every failure has its text
  return 0;
}
