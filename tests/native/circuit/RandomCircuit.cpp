#include "RandomCircuit.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/common/BenchComponents.h"

namespace kv::circuit::testing {

namespace {

enum class Part { Series, Probe, Inductor, Coupling };

struct Placed {
  int component;
  int terminals;
  bool apart;  // on the nets of the part apart from the meter
};

}  // namespace

RandomCircuit randomCircuit(uint32_t seed, const RandomOptions& o) {
  std::mt19937 rng(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  // Each defect is drawn once per circuit, so that many circuits with defects still
  // assemble (or fail late) and the later steps see them too.
  const bool d = o.defects;
  const bool apartPart = d && chance(0.5), repeatedRanks = d && chance(0.5), repeatedNames = d && chance(0.15),
             noGround = d && chance(0.1), unknownPartner = d && chance(0.2), openEnds = d && chance(0.2),
             anyTarget = d && chance(0.7), meterAnywhere = d && chance(0.3);

  RandomCircuit rc;
  Host& h = rc.host;
  addStandardLibraries(h);

  // The kinds of components, in a random order of the host's array.
  std::vector<int> kinds;  // 0 meter, 1 ground, 2 + Part
  kinds.push_back(0);
  const int grounds = noGround ? 0 : pick(1, 2);
  for (int i = 0; i < grounds; ++i) kinds.push_back(1);
  // Dependent partners join parts that may share no node; only defects bring them.
  for (int i = 0; i < o.parts; ++i) kinds.push_back(2 + pick(0, o.defects ? 3 : 2));
  std::shuffle(kinds.begin() + 1, kinds.end(), rng);
  std::rotate(kinds.begin(), kinds.begin() + 1, kinds.begin() + 1 + pick(0, static_cast<int>(kinds.size()) - 1));

  std::vector<Placed> placed;
  std::vector<int> inductorRanks;
  int ranks[4] = {0, 0, 0, 0};
  for (int kind : kinds) {
    const bool apart = apartPart && kind >= 2 && chance(0.3);
    if (kind == 0) {
      rc.meter = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
      placed.push_back({rc.meter, 2, false});
    } else if (kind == 1) {
      placed.push_back({h.add(bench::kGroundType, static_cast<uint16_t>(++ranks[0]), "GND", 1, groundSpec()), 1, apart});
    } else {
      const Part part = static_cast<Part>(kind - 2);
      FakeRecipe recipe;
      uint32_t type = bench::kResistorType;
      const char* name = "R";
      int terminals = 2;
      int* rank = &ranks[1];
      if (part == Part::Series) {
        recipe = seriesChain(pick(1, 3));
        if (repeatedRanks && chance(0.3))  // a rank that other elements of this type may carry
          recipe.element[0].rank = pick(1, 5);
      } else if (part == Part::Probe) {
        recipe = twoTerminal();
        recipe.element[0].ends = 1;
        recipe.element[0].terminal[1] = -1;
        terminals = 1;
      } else if (part == Part::Inductor) {
        recipe = twoTerminal();
        type = bench::kInductorType;
        name = "L";
        rank = &ranks[2];
      } else {
        recipe = twoTerminal();
        recipe.element[0].lien = kDependentLink;
        type = bench::kCouplingType;
        name = "K";
        rank = &ranks[3];
      }
      const uint16_t r = static_cast<uint16_t>(repeatedNames && chance(0.2) ? std::max(1, *rank) : ++*rank);
      const int k = h.add(type, r, name, static_cast<uint16_t>(terminals), recipe);
      if (part == Part::Inductor) inductorRanks.push_back(r);
      placed.push_back({k, terminals, apart});
    }
  }
  // Partners of the coupling elements, named as the host names them.
  bool unknownLeft = unknownPartner;
  for (const Placed& p : placed) {
    if (h.at(p.component).RComposant != bench::kCouplingType) continue;
    std::string slot;
    const bool unknown = unknownLeft || inductorRanks.empty();
    unknownLeft = false;
    if (!unknown)
      slot = "L" + std::to_string(inductorRanks[pick(0, static_cast<int>(inductorRanks.size()) - 1)]);
    else
      slot = chance(0.5) ? "L" : "L999";
    h.setSlot1(p.component, slot.c_str());
  }

  // Nets: 0 is the ground net; the part apart from the meter has nets of its own.
  const int nets = std::max(2, o.parts / 2 + 1);
  const int apartNets = o.defects ? 3 : 0;
  std::vector<std::vector<std::pair<int, int>>> on(static_cast<size_t>(nets + apartNets));
  bool shared = d;  // without defects, a second terminal on the meter's net 1
  int firstGround = -1;
  for (const Placed& p : placed)
    if (firstGround < 0 && h.at(p.component).RComposant == bench::kGroundType) firstGround = p.component;
  for (const Placed& p : placed) {
    const bool isMeter = p.component == rc.meter;
    const bool isGround = h.at(p.component).RComposant == bench::kGroundType;
    for (int t = 0; t < p.terminals; ++t) {
      int net = p.apart ? nets + pick(0, apartNets - 1) : pick(0, nets - 1);
      if (!o.defects || (isMeter && !meterAnywhere) || (isGround && !p.apart && t == 0 && p.component == firstGround)) {
        if (isMeter) net = t;
        else if (isGround) net = 0;
        else if (!shared) { net = 1; shared = true; }
      }
      on[static_cast<size_t>(net)].emplace_back(p.component, t);
    }
  }
  if (!o.defects) {
    // A terminal alone on its net would have nothing to link to: it joins the ground net.
    for (size_t n = 1; n < on.size(); ++n) {
      if (on[n].size() != 1) continue;
      on[0].push_back(on[n][0]);
      on[n].clear();
    }
  }
  for (auto& net : on) {
    std::shuffle(net.begin(), net.end(), rng);
    const int k = static_cast<int>(net.size());
    for (int i = 0; i < k; ++i) {
      const auto [c, t] = net[static_cast<size_t>(i)];
      if (k < 2) break;
      if (openEnds && chance(0.05)) continue;  // an open terminal
      int j = (i + 1) % k;
      if (anyTarget && chance(0.5)) {
        j = pick(0, k - 2);
        if (j >= i) ++j;
      }
      h.link(c, t, net[static_cast<size_t>(j)].first, net[static_cast<size_t>(j)].second);
      if (openEnds && chance(0.03)) h.at(c).RBorne[t].LinkRank = 4000;  // names no component
    }
  }
  return rc;
}

}  // namespace kv::circuit::testing
