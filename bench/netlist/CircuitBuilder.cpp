#include "bench/netlist/CircuitBuilder.h"

#include <cctype>
#include <map>
#include <set>
#include <unordered_map>

#include "bench/common/BenchComponents.h"
#include "plugin/core/TextFields.h"

namespace kv::netlist {

namespace {

using namespace kv::bench;

struct TypeInfo {
  uint32_t id;
  const char* typeName;
};

// The id goes into the record and also selects the set of used ranks in buildComponents; the name
// becomes the first part of hostName.
TypeInfo typeOf(Kind k) {
  switch (k) {
    case Kind::Resistor: return {kResistorType, "R"};
    case Kind::Capacitor: return {kCapacitorType, "C"};
    case Kind::Inductor: return {kInductorType, "L"};
    case Kind::Voltage: return {kVoltageType, "V"};
    case Kind::Current: return {kCurrentType, "I"};
    case Kind::Diode: return {kDiodeType, "D"};
    case Kind::Coupling: return {kCouplingType, "K"};
    case Kind::Meter: return {kMeterType, "Ins"};
  }
  return {0, ""};
}

std::string lowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The number at the end of a name ("R12" → 12), or −1 without one or beyond 16 bits.
int trailingNumber(const std::string& name) {
  std::size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  // At most five digits reach stoi, so it cannot overflow. "R70000" is converted and then refused
  // by the range test, while "R000012" is refused here for its six digits.
  if (i == name.size() || name.size() - i > 5) return -1;
  const int v = std::stoi(name.substr(i));
  return v <= 65535 ? v : -1;
}

// Places the terminals at the middle of the top and bottom edges of a 16 by 16 box; the
// one-terminal ground gets just the top one.
void setGeometry(AComposant& c, int terminals) {
  c.BX = 16;
  c.BY = 16;
  c.RNbBorn = static_cast<uint16_t>(terminals);
  c.RInterdit = 128;
  c.RBorne[0].X = 8;
  c.RBorne[0].Y = 0;
  if (terminals > 1) {
    c.RBorne[1].X = 8;
    c.RBorne[1].Y = 15;
  }
}

void writeValues(const Element& e, const Netlist& net, AComposant& c) {
  double* v = values(c);
  switch (e.kind) {
    case Kind::Resistor:
      v[value::Main] = e.value;
      break;
    case Kind::Capacitor:
    case Kind::Inductor:
      v[value::Main] = e.value;
      v[value::HasIc] = e.hasIc ? 1.0 : 0.0;
      v[value::Ic] = e.ic;
      break;
    case Kind::Voltage:
    case Kind::Current:
      v[value::Dc] = e.dc;
      v[value::AcMag] = e.acMag;
      v[value::AcPhase] = e.acPhase;
      v[value::Wave] = e.wave == Wave::Sin     ? value::kSinWave
                       : e.wave == Wave::Pulse ? value::kPulseWave
                       : e.wave == Wave::Pwl   ? value::kPwlWave
                                               : value::kDcWave;
      for (int i = 0; i < e.waveParamCount; ++i) v[value::WaveParams + i] = e.waveParams[i];
      v[value::WaveParamCount] = e.waveParamCount;
      if (e.wave == Wave::Pwl) {
        for (std::size_t i = 0; i < e.pwl.size(); ++i) v[value::PwlPoints + i] = e.pwl[i];
        v[value::WaveParamCount] = static_cast<double>(e.pwl.size());
      }
      break;
    case Kind::Diode:
      for (const DiodeModel& m : net.models) {
        if (lowerCase(m.name) != lowerCase(e.model)) continue;
        v[value::DiodeIs] = m.is;
        v[value::DiodeN] = m.n;
        v[value::DiodeRs] = m.rs;
      }
      break;
    case Kind::Coupling:
      v[value::Coupling] = e.value;
      break;
    case Kind::Meter:
      break;
  }
}

// Terminal `t` of component `from` links to terminal `toTerminal` of component `to`.
void link(AComposant* all, int from, int t, int to, int toTerminal) {
  // A terminal holds a single link, so a second call for the same terminal replaces the first. The
  // target's type and rank are copied, not its index, and must therefore be final.
  TerminalRecord& r = all[from].RBorne[t];
  r.LinkId = all[to].RComposant;
  r.LinkRank = all[to].RangCompo;
  r.LinkTerminal = static_cast<uint8_t>(toTerminal);
}

}  // namespace

std::string hostName(const AComposant& c) {
  return narrow(fieldText(c.RTypCompo, kTypeNameUnits)) + std::to_string(c.RangCompo);
}

bool buildComponents(const Netlist& net, PlacedCircuit& out, std::string& error) {
  out = PlacedCircuit{};
  bool needGround = false;
  for (const Element& e : net.elements) {
    needGround = needGround || e.kind == Kind::Coupling;
    for (const std::string& n : e.nodes) needGround = needGround || n == "0";
  }
  const std::size_t count = net.elements.size() + (needGround ? 1 : 0);
  // The host counts components in 16 bits (the highest index in use is passed as one).
  if (count > 65535) {
    error = "too many components: " + std::to_string(count) + " (at most 65535)";
    return false;
  }
  if (!out.components.resize(static_cast<int64_t>(count))) {
    error = "out of memory for " + std::to_string(count) + " components";
    return false;
  }
  AComposant* all = out.components.data();

  // Ranks: the number at the end of the name when it is free for its type, else the
  // smallest free one. Meter ranks are the meter's identity and must not clash.
  std::map<uint32_t, std::set<int>> used;
  std::vector<int> rank(net.elements.size(), -1);
  for (std::size_t i = 0; i < net.elements.size(); ++i) {
    const Element& e = net.elements[i];
    const uint32_t id = typeOf(e.kind).id;
    const int want = e.kind == Kind::Meter ? e.meterRank : trailingNumber(e.name);
    if (want < 0) continue;
    if (used[id].insert(want).second) {
      rank[i] = want;
    } else if (e.kind == Kind::Meter) {
      error = "line " + std::to_string(e.line) + ": " + e.name + ": meter rank " + std::to_string(want) + " is already used";
      return false;
    }
  }
  // The search for a free rank goes on from where the last one for the type ended: every
  // rank below it is taken, so that naming many unnumbered elements stays linear.
  std::map<uint32_t, int> searchFrom;
  auto freeRank = [&](uint32_t id) {
    std::set<int>& s = used[id];
    int& from = searchFrom.try_emplace(id, 1).first->second;
    for (; from <= 65535; ++from)
      if (s.insert(from).second) return from++;
    return -1;
  };
  for (std::size_t i = 0; i < net.elements.size(); ++i) {
    if (rank[i] >= 0) continue;
    rank[i] = freeRank(typeOf(net.elements[i].kind).id);
    if (rank[i] < 0) {
      error = "line " + std::to_string(net.elements[i].line) + ": " + net.elements[i].name + ": no free rank left";
      return false;
    }
  }

  for (std::size_t i = 0; i < net.elements.size(); ++i) {
    const Element& e = net.elements[i];
    AComposant& c = all[i];
    const TypeInfo t = typeOf(e.kind);
    c.RComposant = t.id;
    setFieldText(c.RTypCompo, kTypeNameUnits, toU16(t.typeName));
    c.RangCompo = static_cast<uint16_t>(rank[i]);
    c.RX = static_cast<int32_t>(40 * (i % 16));
    c.RY = static_cast<int32_t>(40 * (i / 16));
    setGeometry(c, 2);
    writeValues(e, net, c);
    setFieldText(c.ADonne[name::ElementSlot], kSlotUnits, toU16(e.name));
    if (e.kind != Kind::Coupling)
      for (std::size_t t = 0; t < e.nodes.size() && t < 2; ++t)
        setFieldText(c.ADonne[name::FirstNodeSlot + static_cast<int>(t)], kSlotUnits, toU16(e.nodes[t]));
    out.names.push_back(e.name);
    if (e.kind == Kind::Meter) out.meters.push_back(static_cast<int>(i));
  }
  if (needGround) {
    const int g = static_cast<int>(net.elements.size());
    AComposant& c = all[g];
    c.RComposant = kGroundType;
    setFieldText(c.RTypCompo, kTypeNameUnits, u"GND");
    c.RangCompo = 1;
    setGeometry(c, 1);
    out.names.push_back("GND");
    out.ground = g;
  }
  // Couplings name their inductors as the host does, by type name and rank, found in one
  // index of the names (the last card of a name, as a walk over all of them would give).
  std::unordered_map<std::string, std::size_t> byName;
  for (std::size_t j = 0; j < net.elements.size(); ++j) byName[lowerCase(net.elements[j].name)] = j;
  for (std::size_t i = 0; i < net.elements.size(); ++i) {
    const Element& e = net.elements[i];
    if (e.kind != Kind::Coupling) continue;
    if (const auto it = byName.find(lowerCase(e.inductor2)); it != byName.end())
      setFieldText(all[i].ADonne[slot::DependsOn], kSlotUnits, toU16(hostName(all[it->second])));
    if (const auto it = byName.find(lowerCase(e.inductor1)); it != byName.end())
      setFieldText(all[i].ADonne[value::FirstInductorSlot], kSlotUnits, toU16(hostName(all[it->second])));
  }

  // Nodes to links. Each terminal after the first on a node names the one before it; the
  // assembly follows links both ways, but it also wants every end of an element to carry
  // a link of its own, so the first terminal names the second. Ground terminals name the
  // ground component.
  std::map<std::string, std::vector<std::pair<int, int>>> onNode;  // node → (component, terminal)
  for (std::size_t i = 0; i < net.elements.size(); ++i) {
    const Element& e = net.elements[i];
    if (e.kind == Kind::Coupling) {
      link(all, static_cast<int>(i), 0, out.ground, 0);
      link(all, static_cast<int>(i), 1, out.ground, 0);
      continue;
    }
    for (int t = 0; t < static_cast<int>(e.nodes.size()); ++t) {
      const std::string& node = e.nodes[static_cast<std::size_t>(t)];
      if (node == "0") {
        link(all, static_cast<int>(i), t, out.ground, 0);
        continue;
      }
      auto& terminals = onNode[node];
      if (!terminals.empty())
        link(all, static_cast<int>(i), t, terminals.back().first, terminals.back().second);
      terminals.emplace_back(static_cast<int>(i), t);
    }
  }
  for (const auto& [node, terminals] : onNode)
    if (terminals.size() >= 2)
      link(all, terminals[0].first, terminals[0].second, terminals[1].first, terminals[1].second);
  return true;
}

}  // namespace kv::netlist
