// The assembly's work on the host records: collecting the elements from the component
// libraries, resolving dependent partners and terminal links, and the recording limit.
// Every host index is checked; the lookups that the step rules describe as scans of the
// whole component array go through maps built once, keeping the first (or last) match
// that the scan would find.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "circuit/AssemblySteps.h"
#include "circuit/ElementIndex.h"
#include "plugin/SiblingApi.h"
#include "plugin/core/Failures.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::detail {

namespace {

template <class Fn>
Fn lookup(Environment& env, uint64_t module, const char* name) {
  return reinterpret_cast<Fn>(env.find(module, name));
}

// Makes room for n more elements after `next`, the way each engine grows the list, and in
// any case so that the list holds next + n + 1 entries. The capacity never needs to pass
// kMaxElements, because next + n is checked against it first.
bool growElements(Run& r, int32_t& capacity, int32_t next, int32_t n) {
  if (r.engine == Engine::Frequency || capacity - next <= n) capacity = std::min(capacity + n, kMaxElements);
  const int64_t want = std::max<int64_t>(int64_t{capacity} + 1, int64_t{next} + n + 1);
  if (r.out.PR.size() >= want) return true;
  if (!r.out.PR.resize(want)) return r.fail(u"! Error SetLength PR");
  return true;
}

}  // namespace

bool collectElements(Run& r) {
  Circuit& out = r.out;
  const int32_t count = r.componentCount();
  if (r.comps.size() < count)
    return r.fail(indexOutside(u"Component", count - 1, r.comps.size()));
  if (!out.AiRi.resize(count)) return r.fail(u"! Error SetLength AiRi");

  int32_t next = 0;  // the element counter: index of the next free element
  int32_t capacity = 0;
  uint16_t rank = 0;  // the rank counter every InitParCompo advances
  for (int32_t k = 0; k < count; ++k) {
    AComposant* component = r.comps.at(k);
    int32_t n = -1;
    for (int64_t e = 0, entries = r.tab.size(); e < entries; ++e) {
      const TabLibDll& lib = *r.tab.at(e);
      if (lib.Composant != component->RComposant) continue;
      auto rInCompo = lookup<api::RInCompoFn>(r.env, lib.Handle, api::kRInCompo);
      if (!rInCompo) return r.fail(u"RInCompo pointer error");
      if (!r.env.guarded([&] { n = rInCompo(r.env.application, component, r.in.PD, r.in.Parms); }, r.fault))
        return r.faulted(api::kRInCompo, component);
      if (n < 1) return r.fail(u"RInCompo error");
      auto initParCompo = lookup<api::InitParCompoFn>(r.env, lib.Handle, api::kInitParCompo);
      if (!initParCompo) return r.fail(u"InitParCompo pointer error");
      out.AiRi[k] = next;
      if (n > kMaxElements - next)
        return r.fail(componentPrefix(k) + decimal(n) + u" more elements pass the limit of " +
                      decimal(kMaxElements) + u" elements");
      if (!growElements(r, capacity, next, n)) return false;

      uint16_t index = static_cast<uint16_t>(next);  // next ≤ 65535 here since n ≥ 1
      const uint16_t rankBefore = rank;
      const uint16_t language = r.env.interfaceLanguage();
      uint8_t ok = 0;
      if (!r.env.guarded([&] {
            ok = initParCompo(r.env.application, static_cast<uint16_t>(k), &index, r.in.PA, out.PR.var(),
                              r.in.PD, &rank, r.in.Parms, language, nullptr, 0);
          }, r.fault))
        return r.faulted(api::kInitParCompo, component);
      out.Err = ok != 0;
      if (!ok) return r.fail(u"InitParCompo error");
      if (rank < rankBefore) return r.fail(componentPrefix(k) + u"the rank counter passes 65535");
      if (index >= out.PR.size())
        return r.fail(componentPrefix(k) + indexOutside(u"element index", index, out.PR.size()));
      next = int32_t{index} + 1;
      break;
    }
    if (n == -1) return r.fail(u"TabDll error");
  }
  if (next < 3) return r.fail(r.env.text(1));
  if (!out.PR.resize(next)) return r.fail(u"! Error SetLength PR");
  out.JNbrComposant = static_cast<uint16_t>(next - 1);
  return true;
}

namespace {

// Type name and rank of a slot-1 text such as "L12"; false when the text names no
// component: no trailing digits, digits only, or a rank beyond 16 bits.
bool splitName(const std::u16string& text, std::u16string& type, uint16_t& rank) {
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
  if (start == text.size() || start == 0) return false;
  uint32_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
    if (value > 65535) return false;
  }
  type = text.substr(0, start);
  rank = static_cast<uint16_t>(value);
  return true;
}

struct NameKeyHash {
  size_t operator()(const std::pair<std::u16string, uint16_t>& k) const {
    return std::hash<std::u16string>()(k.first) * 31 + k.second;
  }
};

}  // namespace

bool resolveDependents(Run& r) {
  Circuit& out = r.out;
  const int32_t count = r.componentCount();
  // Per (type name, rank), the last two components with two terminals: the partner is the
  // last match other than the owner itself.
  std::unordered_map<std::pair<std::u16string, uint16_t>, std::pair<int32_t, int32_t>, NameKeyHash> byName;
  bool indexed = false;
  for (int32_t i = 0, n = r.elementCount(); i < n; ++i) {
    RComposant& element = out.PR[i];
    if (element.LienCompo != kDependentLink) continue;
    const int32_t c = element.AffiCompo;
    if (c < 0 || c >= count) return r.fail(elementPrefix(i) + indexOutside(u"owner component", c, count));
    if (!indexed) {
      for (int32_t m = 0; m < count; ++m) {
        const AComposant& comp = *r.comps.at(m);
        if (comp.RNbBorn != 2) continue;
        auto& last = byName.try_emplace({fieldText(comp.RTypCompo, kTypeNameUnits), comp.RangCompo},
                                        -1, -1).first->second;
        last = {m, last.first};
      }
      indexed = true;
    }
    std::u16string type;
    uint16_t rank = 0;
    if (!splitName(fieldText(r.comps.at(c)->ADonne[slot::DependsOn], kSlotUnits), type, rank)) continue;
    auto found = byName.find({type, rank});
    if (found == byName.end()) continue;
    const int32_t m = found->second.first != c ? found->second.first : found->second.second;
    if (m >= 0) element.LienCompo = out.AiRi[m] - i;
  }
  return true;
}

bool resolveLinks(Run& r) {
  Circuit& out = r.out;
  const int32_t count = r.componentCount();
  const int32_t last = out.JNbrComposant;
  std::unordered_map<uint64_t, int32_t> firstComponent;  // (RComposant, RangCompo) → first index
  firstComponent.reserve(static_cast<size_t>(count));
  for (int32_t m = 0; m < count; ++m) {
    const AComposant& comp = *r.comps.at(m);
    firstComponent.try_emplace(idRankKey(comp.RComposant, comp.RangCompo), m);
  }

  // The element of component k attached to terminal t, or −1: the scan starts at the
  // component's first element and stays among its elements. Remembered per (k, t), since
  // many links may name the same terminal.
  std::unordered_map<uint64_t, int32_t> attachedMemo;
  auto attached = [&](int32_t k, int32_t t) {
    auto [slot, fresh] = attachedMemo.try_emplace((uint64_t(uint32_t(k)) << 16) | uint16_t(t), -1);
    if (!fresh) return slot->second;
    int32_t e = out.AiRi[k];
    if (e > last) return -1;  // the component contributed no element
    for (;;) {
      const RComposant& el = out.PR[e];
      if (el.RABorn[0] == t || (el.RABorn[1] == t && el.RNbBorn != 1)) break;
      if (++e > last || out.PR[e].AffiCompo != k) return -1;
    }
    slot->second = e;
    return e;
  };

  for (int32_t k = 0; k < count; ++k) {
    const AComposant& comp = *r.comps.at(k);
    if (comp.RNbBorn > kMaxTerminals)
      return r.fail(componentPrefix(k) + u"terminal count " + decimal(comp.RNbBorn) + u" outside 0..61");
    for (int t = 0; t < comp.RNbBorn; ++t) {
      const TerminalRecord& rec = comp.RBorne[t];
      if (rec.LinkId == 0) continue;
      auto other = firstComponent.find(idRankKey(rec.LinkId, rec.LinkRank));
      if (other == firstComponent.end()) continue;  // names no component: left alone
      const int32_t m = other->second;
      const int u = rec.LinkTerminal;
      if (m == k && u == t) return r.fail(u"Same link error");
      const int32_t e = attached(k, t);
      if (e < 0) return r.fail(u"Link error");
      const int32_t f = attached(m, u);
      if (f < 0) return r.fail(u"link error");
      RComposant& from = out.PR[e];
      const RComposant& to = out.PR[f];
      TerminalRecord& end = from.RBorne[from.RABorn[0] == t ? 0 : 1];
      end.LinkId = to.RComposant;
      end.LinkRank = to.RangCompo;
      end.LinkTerminal = to.RABorn[0] == u ? 0 : 1;
    }
  }
  return true;
}

bool recordingLimit(Run& r) {
  // The m-th library owning a parameter block owns elements 30·m … 30·m + 29; bravinel's
  // block is found by counting the owners up to its entry, itself included.
  int32_t owners = 0;
  int64_t stop = -1;
  for (int64_t e = 0, n = r.tab.size(); e < n; ++e) {
    const TabLibDll& lib = *r.tab.at(e);
    if (lib.Operat & kOwnsParameterBlock) ++owners;
    if (fieldIsName(lib.Name, kNameUnits, u"bravinel.dll") || lib.Handle == 0) {
      stop = e;
      break;
    }
  }
  int64_t mebibytes = 10;
  if (stop >= 0 && r.tab.at(stop)->Handle != 0 && owners != 0) {
    const int64_t index = int64_t{param::HostSettings} * owners;
    double value = 0;
    if (!r.parms.read(index, value))
      return r.fail(u"Recording size limit: " + indexOutside(u"parameter", index, r.parms.size()));
    // NaN, negative and sizes whose byte count passes 64 bits end the run: the platform's
    // overflow error of the original becomes a text.
    if (!(value >= 0.0) || std::ceil(value) > kMaxRecordingMiB) {
      char shown[40];
      std::snprintf(shown, sizeof shown, "%.17g", value);
      return r.fail(u"Recording size limit out of range: parameter " + decimal(index) + u" holds " +
                    toU16(shown) + u" MiB");
    }
    mebibytes = static_cast<int64_t>(std::ceil(value));
  }
  r.out.FTailleMo = mebibytes * 1048576;
  return true;
}

}  // namespace kv::circuit::detail
