// The incidence matrix with the branch entry points, and the cycle matrix from CycMat.
#include <unordered_map>

#include "circuit/AssemblySteps.h"
#include "plugin/SiblingApi.h"
#include "plugin/core/Failures.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::detail {

bool buildIncidence(Run& r) {
  Circuit& out = r.out;
  const int32_t n = r.elementCount();
  if (out.PR.size() != n || out.Gest.size() != n || out.b < 0 || out.l < 0)
    return r.fail(u"The circuit's nodes and branches are not assembled");
  const int64_t cols = int64_t{out.l} + 1;
  if (!r.env.allocateMatrix(out.TA, out.b, cols) || !out.TAdr.resize(out.b))
    return r.fail(u"! Error SetLength TA");

  // First TabDll entry per element type (the table is walked over all its entries), and
  // the CalCompo of each entry looked up once.
  std::unordered_map<uint32_t, int64_t> firstEntry;
  for (int64_t e = 0, entries = r.tab.size(); e < entries; ++e) firstEntry.try_emplace(r.tab.at(e)->Composant, e);
  std::unordered_map<int64_t, uint64_t> calCompo;

  const RComposant* pr = out.PR.data();
  const TGest* gest = out.Gest.data();
  int32_t row = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (gest[i].ZeroPot) continue;
    ++row;
    out.Err = true;
    auto entry = firstEntry.find(pr[i].RComposant);
    if (entry == firstEntry.end()) return r.abort();  // no library computes this branch
    auto [cached, fresh] = calCompo.try_emplace(entry->second, 0);
    if (fresh)
      cached->second = reinterpret_cast<uintptr_t>(r.env.find(r.tab.at(entry->second)->Handle, api::kCalCompo));
    out.TAdr[row] = cached->second;
    out.Err = false;
    double* ta = out.TA.row(row);
    const uint16_t from = gest[i].Sommet[0];
    const uint16_t to = gest[i].Sommet[1];
    if (!ta || from >= cols || to >= cols)
      return r.fail(elementPrefix(i) + u"branch " + decimal(row) + u" between nodes " + decimal(from) + u" and " +
                    decimal(to) + u" outside 0.." + decimal(out.l));
    ta[from] -= 1;
    ta[to] += 1;
  }
  if (row == -1) return r.fail(r.env.text(101));
  return true;
}

bool buildCycles(Run& r) {
  Circuit& out = r.out;
  const int32_t br = out.b - 1;
  const int32_t m = br - out.l;  // independent loops b − l, minus 1
  // More nodes than branches can only come from parts joined by no branch; TC then gets no
  // column, and CycMat refuses the loop count (the original would fail on a negative
  // length instead).
  if (!r.env.allocateMatrix(out.TC, out.b, m + 1 < 0 ? 0 : m + 1)) return r.fail(u"! Error SetLength TC");

  const uint64_t telquard = r.env.telquardModule();
  auto cycMat = reinterpret_cast<api::CycMatFn>(telquard ? r.env.find(telquard, api::kCycMat) : nullptr);
  if (!cycMat) {
    r.env.sendToHost(r.engine == Engine::Transient ? u"0101;Drelix.dll; CycMat=nil, error = 6"
                                                   : u"0101;Kavorel.dll;CycMat=nil, error = 14",
                     0);
    return r.abort();
  }
  uint8_t failed = 1;
  // A fault inside CycMat is its failure in the frequency engine; in the transient engine
  // it ends the run at once, as a fault inside any other foreign call does there.
  if (!r.env.guarded([&] { failed = cycMat(out.TA.var(), br, out.l - 1, out.TC.var(), m); }, r.fault)) {
    if (r.engine == Engine::Transient) return r.faulted(api::kCycMat);
    failed = 1;
  }
  out.Err = failed != 0;
  if (out.Err) return r.fail(r.env.text(102));
  return true;
}

}  // namespace kv::circuit::detail
