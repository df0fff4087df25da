/*
 * Turns a list of parts into the records, matrix and parameter block the solver works on, then
 * drives the solver over them in time or at one frequency. Parts are only collected until finish()
 * lays them out in several passes, each relying on fields the previous ones filled; adopt() takes
 * ready-made records instead. Both end in setUpBlock(), which sizes the per-branch arrays and
 * stores addresses in the block. The run functions then work through that block and those arrays,
 * so a circuit carries its state from one call to the next.
 */
#include "TestCircuit.h"

#include "bench/telquard/core/Messages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "bench/common/BenchComponents.h"
#include "bench/telquard/core/Solver.h"
#include "plugin/SiblingApi.h"
#include "plugin/core/TextFields.h"

namespace kv::test {

namespace {

const char16_t* typeName(Kind k) {
  switch (k) {
    case Kind::Resistor: return u"R";
    case Kind::Capacitor: return u"C";
    case Kind::Inductor: return u"L";
    case Kind::Voltage: return u"V";
    case Kind::Current: return u"I";
    case Kind::Diode: return u"D";
    case Kind::Coupling: return u"K";
    default: return u"X";
  }
}

api::CalCompoFn calCompoOf(Kind k) {
  using namespace bench::components;
  switch (k) {
    case Kind::Resistor: return resistorCalCompo;
    case Kind::Capacitor: return capacitorCalCompo;
    case Kind::Inductor: return inductorCalCompo;
    case Kind::Voltage: return voltageCalCompo;
    case Kind::Current: return currentCalCompo;
    case Kind::Diode: return diodeCalCompo;
    default: return passiveCalCompo;
  }
}

// Kavorel's CalCompo: the meter needs no computation.
uint8_t meterCalCompo(uint16_t, void*, void*, uint16_t) { return 0; }

// Reads the type text and rank back from the record, so both must be set first: an inductor added
// third is "L3".
std::u16string hostName(const AComposant& c) {
  return fieldText(c.RTypCompo, kTypeNameUnits) + decimal(c.RangCompo);
}

}  // namespace

// The returned index is the part's position in parts_, and finish() uses the same index for PA, PR
// and Gest.
int TestCircuit::add(Kind kind, int a, int b, std::initializer_list<double> values) {
  parts_.push_back({kind, false, a, b, std::vector<double>(values)});
  return static_cast<int>(parts_.size()) - 1;
}

int TestCircuit::addMeter(int a, int b) {
  // The kind is only a filler here: finish() tests the meter flag first and gives the meter its
  // own record and CalCompo.
  parts_.push_back({Kind::Resistor, true, a, b, {}});
  return static_cast<int>(parts_.size()) - 1;
}

int TestCircuit::couple(int first, int second, double k) {
  // Both nodes are 0, so finish() sees equal ends and gives the coupling no branch. The factor k
  // travels as its first host value.
  Part p{Kind::Coupling, false, 0, 0, {k}};
  p.first = first;
  p.second = second;
  parts_.push_back(p);
  return static_cast<int>(parts_.size()) - 1;
}

void TestCircuit::finish() {
  const int64_t count = static_cast<int64_t>(parts_.size());
  if (!PA.resize(count) || !PR.resize(count) || !Gest.resize(count)) throw std::runtime_error("allocation");
  // Meters take their ranks in the first pass; the same counter then goes on to initParCompo for
  // the other parts.
  uint16_t rank = 0;
  for (int64_t k = 0; k < count; ++k) {
    const Part& p = parts_[static_cast<std::size_t>(k)];
    AComposant& hc = PA[k];
    hc.RangCompo = static_cast<uint16_t>(k + 1);
    hc.RNbBorn = 2;
    if (p.meter) {
      hc.RComposant = kMeterElementId;
      setFieldText(hc.RTypCompo, kTypeNameUnits, u"Ins");
      RComposant& e = PR[k];
      e.RComposant = kMeterElementId;
      e.RNumCompo = kMeterKind;
      e.AffiCompo = static_cast<int32_t>(k);
      e.RangCompo = ++rank;
      e.RNbBorn = 2;
      e.RABorn[1] = 1;
      e.RDonne[0] = 0.01;
      continue;
    }
    hc.RComposant = bench::components::typeOf(p.kind);
    setFieldText(hc.RTypCompo, kTypeNameUnits, typeName(p.kind));
    double* v = bench::values(hc);
    for (std::size_t i = 0; i < p.values.size(); ++i) v[i] = p.values[i];
    if (p.kind == Kind::Voltage || p.kind == Kind::Current) {
      // values: DC, AC mag, AC phase, waveform, then its parameters.
      int given = 0;
      // Counts the values after the four fixed ones: {0, 0, 0, 1, 0, VA, F} gives 3, and a plain
      // DC source with four values gives 0.
      for (std::size_t i = bench::value::WaveParams; i < p.values.size(); ++i) ++given;
      v[bench::value::WaveParamCount] = given;
    }
  }
  // Couplings name their inductors by host name, as the netlist reader does.
  for (int64_t k = 0; k < count; ++k) {
    const Part& p = parts_[static_cast<std::size_t>(k)];
    if (p.kind != Kind::Coupling) continue;
    // Needs the first pass complete, because hostName reads the inductors' records. The second
    // inductor goes in DependsOn, and LienCompo below points to the same one.
    setFieldText(PA[k].ADonne[slot::DependsOn], kSlotUnits, hostName(PA[p.second]));
    setFieldText(PA[k].ADonne[bench::value::FirstInductorSlot], kSlotUnits, hostName(PA[p.first]));
  }
  for (int64_t k = 0; k < count; ++k) {
    const Part& p = parts_[static_cast<std::size_t>(k)];
    if (p.meter) continue;
    uint16_t index = static_cast<uint16_t>(k);
    if (!bench::components::initParCompo(p.kind, static_cast<uint16_t>(k), &index, PA.var(), PR.var(), &rank))
      throw std::runtime_error("InitParCompo refused part " + std::to_string(k));
  }
  // What the assembly leaves: nodes, branches, resolved dependency links.
  l_ = 0;
  for (const Part& p : parts_) l_ = std::max({l_, p.a, p.b});
  b_ = 0;
  for (int64_t k = 0; k < count; ++k) {
    const Part& p = parts_[static_cast<std::size_t>(k)];
    TGest& g = Gest[k];
    g.Circuit = 1;
    g.Sommet[0] = static_cast<uint16_t>(p.a);
    g.Sommet[1] = static_cast<uint16_t>(p.b);
    g.ZeroPot = p.a == p.b;
    // Branches are numbered in part order, skipping parts whose two ends share a node. With six
    // ordinary parts followed by a coupling, the branches are 0 to 5, the coupling gets -1 and b_
    // ends at 6.
    PR[k].Indice = static_cast<int16_t>(g.ZeroPot ? -1 : b_++);
    // The link is relative to the coupling's own index: a coupling at 6 whose second inductor is
    // at 3 stores -3.
    if (p.kind == Kind::Coupling) PR[k].LienCompo = static_cast<int32_t>(p.second - k);
  }
  // One row per branch and one column per node, ground included, hence l_ + 1. Both counts must be
  // final by now.
  if (!TA.allocate(b_, l_ + 1) || !TAdr.resize(b_)) throw std::runtime_error("allocation");
  for (int64_t k = 0; k < count; ++k) {
    const Part& p = parts_[static_cast<std::size_t>(k)];
    const int n = PR[k].Indice;
    if (n < 0) continue;
    // A part from node 1 to node 2 subtracts 1 in column 1 and adds 1 in column 2.
    TA.row(n)[p.a] -= 1;
    TA.row(n)[p.b] += 1;
    TAdr[n] = reinterpret_cast<uintptr_t>(p.meter ? &meterCalCompo : calCompoOf(p.kind));
  }
  setUpBlock(TA.address());
}

void TestCircuit::adopt(circuit::Circuit& assembled, DynOwned<AComposant>&& components) {
  PA = std::move(components);
  PR = std::move(assembled.PR);
  Gest = std::move(assembled.Gest);
  TAdr = std::move(assembled.TAdr);
  b_ = assembled.b;
  l_ = assembled.l;
  setUpBlock(assembled.TA.address());
}

// Expects PA, PR, Gest, TAdr, b_ and l_ to be in place. The block keeps raw addresses, so resizing
// an array afterwards would leave it pointing at old storage.
void TestCircuit::setUpBlock(uint64_t ta) {
  for (DynOwned<double>* a : {&TV, &TVj, &AV, &AVj, &TP})
    if (!a->resize(b_)) throw std::runtime_error("allocation");
  if (!TP2.resize(PA.size())) throw std::runtime_error("allocation");
  block = TBlockPar{};
  // j and JNbrComposant hold the last index, not the count: four branches give j = 3.
  block.j = b_ - 1;
  block.l = l_;
  block.JNbrComposant = static_cast<uint16_t>(PR.size() - 1);
  block.iB = 1;
  block.Pa = PA.address();
  block.PR = PR.address();
  block.A = ta;
  block.Par = TP.firstAddress();
  block.Par2 = TP2.firstAddress();
  block.Vm = TV.firstAddress();
  block.Vj = TVj.firstAddress();
  block.Am = AV.firstAddress();
  block.Aj = AVj.firstAddress();
  block.TAdr = TAdr.firstAddress();
  block.Gest = Gest.firstAddress();
}

RunResult runTransient(TestCircuit& c, int branch, const RunSettings& s) {
  RunResult r;
  const int b = c.branches();
  std::vector<double> TVp(b), VTp(b), VTi(b), VTp2(c.TP2.size());
  auto save = [&] {
    for (int n = 0; n < b; ++n) {
      TVp[n] = c.TV[n];
      VTp[n] = c.TP[n];
      VTi[n] = c.AV[n];
    }
    for (int64_t k = 0; k < c.TP2.size(); ++k) VTp2[k] = c.TP2[k];
  };
  auto restore = [&] {
    for (int n = 0; n < b; ++n) {
      c.TV[n] = TVp[n];
      c.TP[n] = VTp[n];
      c.AV[n] = VTi[n];
    }
    for (int64_t k = 0; k < c.TP2.size(); ++k) c.TP2[k] = VTp2[k];
  };
  // Gives the first point a state to return to if it has to be subdivided.
  save();
  char16_t text[5000];
  // The engine's walk of the update passes over the elements with a branch, worked out
  // once for the run as the engine does.
  std::vector<std::pair<int64_t, int>> passes;
  // n advances only for elements with a branch, so it matches the Indice values finish() assigned.
  for (int64_t k = 0, n = 0; k < c.PR.size(); ++k)
    if (!c.Gest[k].ZeroPot) passes.emplace_back(k, static_cast<int>(n++));
  double dxt2 = s.dt / 30;
  for (int point = 1; point <= s.points; ++point) {
    if (s.beforePoint) s.beforePoint(c);
    int iB = 1;
    double T = s.dt / 30;
    double dxt = dxt2;
    c.block.Ni = 0;
    if (s.linear) {
      c.block.iB = 1;
      c.block.T = T;
      c.block.Dxt = dxt;
      c.block.Err = 1;
      if (bench::solver::calCirLin(&c.block, -1, 0.0) != 0) {
        r.failure = "CalCirLin failed at point " + std::to_string(point);
        return r;
      }
    } else {
      int i5 = 0;
      while (i5 != iB) {
        c.block.Err = 0;
        const bool forced = s.forceFailure && s.forceFailure(point, iB);
        // A forced failure still runs newton twice, so restore() has a changed iterate to undo.
        const int allowed = forced ? 2 : s.ni;
        for (int k = 1; k <= allowed; ++k) {
          c.block.Ni = k;
          c.block.iB = iB;
          c.block.T = T;
          c.block.Dxt = dxt;
          c.block.Err = 0;
          if (bench::solver::newton(&c.block)) c.block.Err = 1;
          if (!c.block.Err && !forced) break;
          if (forced) c.block.Err = 1;
        }
        if (c.block.Err) {
          // Doubling restarts the whole point, since save() runs only after its last sub-step.
          // With the default limit, 64 sub-steps are still tried and 128 ends the run.
          iB *= 2;
          ++r.subdivisions;
          if (iB > s.maxSubSteps) {
            r.failure = "too many sub-steps at point " + std::to_string(point);
            const std::u16string why = bench::solver::takeMessages(c.block.PR);
            if (!why.empty()) r.failure += ": " + narrow(why);
            return r;
          }
          i5 = 0;
          T = s.dt / (30.0 * iB);
          // Time of the first sub-step's end. With iB = 4, T is a quarter of the point and dxt
          // starts three quarters before dxt2, reaching it on the fourth sub-step.
          dxt = dxt2 - T * (iB - 1);
          restore();
          continue;
        }
        for (uint16_t op : {uint16_t{5}, uint16_t{6}}) {
          for (const auto& [k, n] : passes) {
            // Each call gets its own copy, so changes to the block's fields don't reach the next
            // element.
            TBlockPar copy = c.block;
            double iq = 0;
            int16_t ok = 0;
            text[0] = 0;
            if (bench::solver::funcCompo(&copy, op, static_cast<int32_t>(k), c.AV.var(), &iq, n, text, 5000, &ok)) {
              r.failure = "FuncCompo failed: " + narrow(text);
              return r;
            }
            if (text[0] != 0) {
              // Messages are cut at each semicolon: "a;b;" adds "a" and "b".
              std::u16string all(text);
              for (std::size_t p = 0, q; (q = all.find(u';', p)) != std::u16string::npos; p = q + 1)
                r.messages.push_back(all.substr(p, q - p));
            }
            // The returned code selects which array is copied for this branch; 4 copies nothing,
            // and a code outside 1 to 4 ends the run.
            switch (ok) {
              case 1: c.AV[n] = c.TV[n]; break;
              case 2: c.TP[n] = c.AV[n]; break;
              case 3: c.TP[n] = c.TV[n]; break;
              case 4: break;
              default: r.failure = "update code " + std::to_string(ok); return r;
            }
          }
        }
        ++i5;
        dxt += T;
      }
      save();
    }
    r.time.push_back(dxt2);
    r.current.push_back(c.AV[branch]);
    dxt2 += s.dt / 30;
  }
  return r;
}

// Overwrites TV and AV, so a transient state held there is lost. A non-zero solver result is
// handed back in the AcPoint, not thrown.
AcPoint solveAc(TestCircuit& c, int branch, double frequency) {
  for (DynOwned<double>* a : {&c.TV, &c.TVj, &c.AV, &c.AVj}) a->fill(0.0);
  c.block.iB = 1;
  c.block.T = 0;
  c.block.Dxt = 0;
  c.block.Err = 1;
  const int32_t r = bench::solver::calCirLin(&c.block, -1, frequency);
  return {r, c.AV[branch], c.AVj[branch]};
}

std::u16string pendingMessages(TestCircuit& c) {
  char16_t text[5000] = {};
  int16_t code = 0;
  double iq = 0;
  // The first element with a branch owns branch 0, the number passed below. The circuit must have
  // at least one such element for the search to end.
  int element = 0;
  while (c.Gest[element].ZeroPot) ++element;
  TBlockPar copy = c.block;
  bench::solver::funcCompo(&copy, 5, element, c.AV.var(), &iq, 0, text, 5000, &code);
  return text;
}

}  // namespace kv::test
