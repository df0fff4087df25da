#include "bench/components/core/Models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/BenchComponents.h"
#include "bench/telquard/core/FloatText.h"
#include "bench/telquard/core/BlockArrays.h"
#include "plugin/DynArray.h"
#include "plugin/core/TextFields.h"

namespace kv::bench::components {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::u16string num(double v) { return floatToText(v); }

double standardExp(double x) { return std::exp(x); }
double standardLog(double x) { return std::log(x); }
JunctionMath junction{&standardExp, &standardLog};

// Why the values of the host record cannot make an element of `kind` (empty when they
// can), naming the component and the value as a user wrote them.
std::u16string invalidValues(Kind kind, const AComposant& c) {
  const double* v = values(c);
  const std::u16string who = displayName(c) + u": ";
  auto notFinite = [&](int count, const char16_t* what) -> std::u16string {
    for (int i = 0; i < count; ++i)
      if (!std::isfinite(v[i])) return who + what + u" " + num(v[i]) + u" is not a finite number";
    return {};
  };
  switch (kind) {
    case Kind::Resistor: return notFinite(1, u"the resistance");
    case Kind::Capacitor:
    case Kind::Inductor: {
      const char16_t* what = kind == Kind::Capacitor ? u"the capacitance" : u"the inductance";
      if (std::u16string r = notFinite(1, what); !r.empty()) return r;
      if (std::u16string r = notFinite(3, u"the initial condition"); !r.empty()) return r;
      if (v[value::Main] < 0)
        return who + what + u" " + num(v[value::Main]) + (kind == Kind::Capacitor ? u" F" : u" H") + u" is negative";
      return {};
    }
    case Kind::Voltage:
    case Kind::Current: {
      if (std::u16string r = notFinite(value::WaveParams + 7, u"the source value"); !r.empty()) return r;
      if (static_cast<int>(v[value::Wave]) != value::kPwlWave) return {};
      const double count = v[value::WaveParamCount];
      if (!(count >= 2 && count <= 2 * value::kMostPwlPairs && std::fmod(count, 2) == 0))
        return who + u"PWL has " + num(count) + u" values, not 1 to " + decimal(value::kMostPwlPairs) + u" time-value pairs";
      for (int i = 0; i < static_cast<int>(count); ++i)
        if (!std::isfinite(v[value::PwlPoints + i])) return who + u"the PWL value " + num(v[value::PwlPoints + i]) + u" is not a finite number";
      return {};
    }
    case Kind::Diode:
      if (std::u16string r = notFinite(3, u"the model value"); !r.empty()) return r;
      if (!(v[value::DiodeIs] > 0)) return who + u"IS = " + num(v[value::DiodeIs]) + u" A is not above 0";
      if (!(v[value::DiodeN] > 0)) return who + u"N = " + num(v[value::DiodeN]) + u" is not above 0";
      if (!(v[value::DiodeRs] >= 0)) return who + u"RS = " + num(v[value::DiodeRs]) + u" ohms is negative";
      return {};
    case Kind::Coupling:
      if (std::u16string r = notFinite(1, u"the coupling"); !r.empty()) return r;
      if (!(v[value::Coupling] >= 0 && v[value::Coupling] <= 1))
        return who + u"the coupling " + num(v[value::Coupling]) + u" is outside 0 ... 1";
      return {};
    default: return {};
  }
}

void copyValues(Kind kind, const double* v, RComposant& e) {
  switch (kind) {
    case Kind::Resistor: e.RDonne[0] = v[value::Main]; break;
    case Kind::Capacitor:
    case Kind::Inductor:
      e.RDonne[0] = v[value::Main];
      e.RDonne[1] = v[value::HasIc] != 0 ? 1.0 : 0.0;
      e.RDonne[2] = v[value::Ic];
      break;
    case Kind::Voltage:
    case Kind::Current: {
      e.RDonne[0] = v[value::Dc];
      e.RDonne[1] = v[value::AcMag];
      e.RDonne[2] = v[value::AcPhase];
      const int wave = static_cast<int>(v[value::Wave]);
      const int given = static_cast<int>(v[value::WaveParamCount]);
      e.RNumCompo = (wave == value::kSinWave || wave == value::kPulseWave || wave == value::kPwlWave)
                        ? static_cast<uint16_t>(wave)
                        : 0;
      for (int i = 0; i < 7; ++i)
        e.RDonne[3 + i] = (e.RNumCompo != 0 && e.RNumCompo != value::kPwlWave && i < given) ? v[value::WaveParams + i] : 0.0;
      // A PWL's pairs stay in its component's record (the element has no room for them):
      // the element keeps how many there are.
      if (e.RNumCompo == value::kPwlWave) e.RDonne[3] = given / 2;
      break;
    }
    case Kind::Diode:
      e.RDonne[0] = v[value::DiodeIs];
      e.RDonne[1] = v[value::DiodeN];
      e.RDonne[2] = v[value::DiodeRs];
      break;
    case Kind::Coupling: e.RDonne[0] = v[value::Coupling]; break;
    default: break;
  }
}

// What a CalCompo call works on, checked: the block, the stamp and the branch's element.
struct Call {
  TBlockPar* block = nullptr;
  BranchStamp* stamp = nullptr;
  const RComposant* e = nullptr;
  int n = -1;
};

// Fills c and tells whether the models may use it. The stamp's size must match this library's
// BranchStamp, so that a record of another layout is not read, and the element must carry the very
// branch number of the call, so that the stamp and the branch cannot speak of different elements.
bool open(void* a, void* b, uint16_t n, Call& c) {
  c.block = static_cast<TBlockPar*>(a);
  c.stamp = static_cast<BranchStamp*>(b);
  if (!c.block || !c.stamp || c.stamp->size != sizeof(BranchStamp)) return false;
  c.e = DynVar<RComposant>::fromAddress(c.block->PR).at(c.stamp->element);
  c.n = n;
  return c.e != nullptr && c.e->Indice == static_cast<int16_t>(n);
}

// Branch equation i = y·v + src, with the source term on the right-hand side. A history term
// therefore enters with a minus sign, and a current source is y = 0 with src as its value.
void norton(BranchStamp& s, double yRe, double srcRe, double yIm = 0, double srcIm = 0) {
  s.form = kNorton;
  s.yRe = yRe;
  s.yIm = yIm;
  s.srcRe = srcRe;
  s.srcIm = srcIm;
}

// Branch equation v = z·i + src. The impedance travels in the same yRe and yIm fields as an
// admittance, so form must be read before them.
void thevenin(BranchStamp& s, double zRe, double srcRe, double zIm = 0, double srcIm = 0) {
  s.form = kThevenin;
  s.yRe = zRe;
  s.yIm = zIm;
  s.srcRe = srcRe;
  s.srcIm = srcIm;
}

// The update passes: the converged branch voltage (TV) becomes the history in TP; the
// solver itself writes the converged current into AV during the second pass.
uint8_t updateCode(uint16_t op, BranchStamp& s) {
  s.code = op == kOpAccept ? kParFromVm : kNoUpdate;
  return kStampFilled;
}

// Zero ohms would make 1/r infinite, so it is given as the Thevenin branch v = 0 instead; 1000
// ohms gives a Norton branch of 0.001 S. The result depends on neither time nor history.
uint8_t resistor(uint16_t op, const Call& c) {
  BranchStamp& s = *c.stamp;
  if (op == kOpAccept || op == kOpCommit) return updateCode(op, s);
  if (op != kOpTransient && op != kOpDc && op != kOpAc) return kNoComputation;
  const double r = c.e->RDonne[0];
  if (r == 0) thevenin(s, 0, 0);
  else norton(s, 1 / r, 0);
  s.constant = op == kOpTransient ? 1 : 0;
  return kStampFilled;
}

uint8_t capacitor(uint16_t op, const Call& c) {
  BranchStamp& s = *c.stamp;
  if (op == kOpAccept || op == kOpCommit) return updateCode(op, s);
  const double cap = c.e->RDonne[0];
  switch (op) {
    case kOpTransient: {
      const double h = s.step;
      if (!(h > 0)) return kStampRefused;
      const BlockArray<double> par(c.block->Par), am(c.block->Am);
      s.reactive = 1;
      if (s.firstStep || s.backwardEuler) {
        // The run starts from rest plus IC=, and restarts after a corner of a source, with
        // a backward-Euler step, as SPICE does.
        const double v0 = s.firstStep && c.e->RDonne[1] != 0 ? c.e->RDonne[2] : par.get(c.n);
        // Backward Euler, i = C/h·(v - v0). With 1 µF, a step of 1 µs and v0 = 5 V, y is 1 S and
        // src is -5 A.
        norton(s, cap / h, -cap / h * v0);
      } else {
        // Trapezoidal rule, i = 2C/h·(v - vn) - in, so the previous current is needed as well as
        // the voltage. With 1 µF, 1 µs, vn = 1 V and in = 0.5 A, y is 2 S and src is -2.5 A.
        const double vn = par.get(c.n), in = am.get(c.n);
        norton(s, 2 * cap / h, -2 * cap / h * vn - in);
      }
      return kStampFilled;
    }
    // At DC no current flows through a capacitor: y and src of 0 make an open circuit.
    case kOpDc: norton(s, 0, 0); return kStampFilled;
    case kOpAc: norton(s, 0, 0, kTwoPi * s.frequency * cap, 0); return kStampFilled;
    default: return kNoComputation;
  }
}

// The type name and rank of a name such as "L12"; false when it has no trailing rank.
bool typeAndRank(const std::u16string& name, std::u16string& type, int32_t& rank) {
  std::size_t d = name.size();
  while (d > 0 && name[d - 1] >= u'0' && name[d - 1] <= u'9') --d;
  if (d == 0 || d == name.size() || !parseInt32(name.substr(d), rank)) return false;
  type = name.substr(0, d);
  return true;
}

// The couplings of every inductor of a circuit, found in one walk of the element list:
// for each inductor element, its K elements and partners, in the order of the list. Each
// K element names its two inductors, the second through its resolved dependency link, the
// first by name (type name and rank of a host component, whose first element it is).
struct CouplingTable {
  uint64_t circuit = 0;  // BranchStamp::circuit it was built for; 0 when none
  std::unordered_map<int, std::vector<std::pair<int, int>>> of;  // inductor → (K element, partner)

  void build(const BlockArrays& arr) {
    of.clear();
    const int64_t elements = arr.PR.size(), components = arr.Pa.size();
    std::vector<int> first(static_cast<std::size_t>(components), -1);
    for (int64_t x = 0; x < elements; ++x) {
      const int64_t m = arr.PR.at(x)->AffiCompo;
      if (m < components && first[static_cast<std::size_t>(m)] < 0) first[static_cast<std::size_t>(m)] = static_cast<int>(x);
    }
    // Host names to the first element of their component; the first component of a name wins.
    std::map<std::pair<std::u16string, int32_t>, int> named;
    for (int64_t m = 0; m < components; ++m) {
      const AComposant& hc = *arr.Pa.at(m);
      if (first[static_cast<std::size_t>(m)] >= 0)
        named.emplace(std::make_pair(fieldText(hc.RTypCompo, kTypeNameUnits), int32_t{hc.RangCompo}),
                      first[static_cast<std::size_t>(m)]);
    }
    for (int64_t x = 0; x < elements; ++x) {
      const RComposant& k = *arr.PR.at(x);
      if (k.RComposant != kCouplingType || k.LienCompo == 0 || k.LienCompo == kDependentLink) continue;
      if (arr.Gest.has(x) && arr.Gest.at(x)->Circuit != 1) continue;
      const int second = static_cast<int>(x + k.LienCompo);
      const AComposant* owner = arr.Pa.at(k.AffiCompo);
      if (!owner || !arr.PR.contains(second)) continue;
      std::u16string type;
      int32_t rank = 0;
      if (!typeAndRank(fieldText(owner->ADonne[value::FirstInductorSlot], kSlotUnits), type, rank)) continue;
      const auto it = named.find({type, rank});
      if (it == named.end() || it->second == second) continue;
      of[it->second].emplace_back(static_cast<int>(x), second);
      of[second].emplace_back(static_cast<int>(x), it->second);
    }
  }
};

// The table of the circuit last stamped, kept under its number. The solver's calls are
// serialised; the lock keeps callers that are not from meeting in it.
std::mutex& couplingLock() {
  static std::mutex m;
  return m;
}
CouplingTable& keptCouplings() {
  static CouplingTable t;
  return t;
}

// Calls f(partner element, M = k·√(L1·L2) in henries) for every coupling of the inductor
// element `self`, however many there are. The couplings are found once per circuit (the
// stamp's `circuit`; at every stamp when it is 0), not by a search of the element list for
// every coupling at every stamp; the values are read at every stamp.
template <class F>
void forEachCoupling(const BlockArrays& arr, uint64_t circuit, int self, F&& f) {
  std::lock_guard<std::mutex> hold(couplingLock());
  CouplingTable fresh;
  CouplingTable* table = &keptCouplings();
  if (circuit == 0) {
    table = &fresh;
    table->build(arr);
  } else if (table->circuit != circuit) {
    table->build(arr);
    table->circuit = circuit;
  }
  const auto it = table->of.find(self);
  if (it == table->of.end()) return;
  const RComposant& me = *arr.PR.at(self);
  for (const auto& [x, partner] : it->second) {
    const RComposant* k = arr.PR.at(x);
    const RComposant* p = arr.PR.at(partner);
    if (!k || !p || p->RComposant != kInductorType || p->Indice < 0) continue;
    f(*p, k->RDonne[0] * std::sqrt(me.RDonne[0] * p->RDonne[0]));
  }
}

// A mutual term into the room the solver lent; the count goes on past the room, so that
// the solver sees how much it must lend when it asks again.
void addMutual(BranchStamp& s, int32_t branch, double re, double im) {
  if (s.mutual && s.mutualCount < s.mutualRoom) s.mutual[s.mutualCount] = {branch, re, im};
  ++s.mutualCount;
}

uint8_t inductor(uint16_t op, const Call& c) {
  BranchStamp& s = *c.stamp;
  if (op == kOpAccept || op == kOpCommit) return updateCode(op, s);
  if (op != kOpTransient && op != kOpDc && op != kOpAc) return kNoComputation;
  const double ind = c.e->RDonne[0];
  BlockArrays arr(*c.block);
  s.mutualCount = 0;
  if (op == kOpDc) {
    thevenin(s, 0, 0);
    return kStampFilled;
  }
  if (op == kOpAc) {
    const double w = kTwoPi * s.frequency;
    thevenin(s, 0, 0, w * ind, 0);
    forEachCoupling(arr, s.circuit, s.element, [&](const RComposant& p, double m) { addMutual(s, p.Indice, 0, w * m); });
    return kStampFilled;
  }
  const double h = s.step;
  if (!(h > 0)) return kStampRefused;
  s.reactive = 1;
  // Initial current of an inductor element: IC= at the start of the run, else its history.
  auto startCurrent = [&](const RComposant& e) {
    if (s.firstStep && e.RDonne[1] != 0) return e.RDonne[2];
    return arr.Am.get(e.Indice);
  };
  // v = L di/dt + Σ M di_m/dt: backward Euler on the first step and when the solver asks
  // for it, trapezoidal otherwise.
  const bool euler = s.firstStep || s.backwardEuler;
  const double f = euler ? 1.0 : 2.0;
  double src = -f * ind / h * startCurrent(*c.e);
  if (!euler) src -= arr.Par.get(c.n);
  forEachCoupling(arr, s.circuit, s.element, [&](const RComposant& p, double mutual) {
    const double m = f * mutual / h;
    addMutual(s, p.Indice, m, 0);
    src -= m * startCurrent(p);
  });
  thevenin(s, f * ind / h, src);
  return kStampFilled;
}

uint8_t source(uint16_t op, const Call& c, bool voltage) {
  BranchStamp& s = *c.stamp;
  if (op == kOpAccept || op == kOpCommit) return updateCode(op, s);
  const double* pwl = nullptr;
  if (c.e->RNumCompo == value::kPwlWave) {
    const AComposant* owner = DynVar<AComposant>::fromAddress(c.block->Pa).at(c.e->AffiCompo);
    if (!owner) return kStampRefused;
    pwl = values(*owner) + value::PwlPoints;
  }
  double re = 0, im = 0;
  switch (op) {
    case kOpBreakpoint: s.breakpoint = nextCorner(*c.e, s.time, s.pointStep, pwl); return kStampFilled;
    case kOpTransient: re = sourceValue(*c.e, s.time, s.pointStep, pwl); break;
    case kOpDc: re = c.e->RDonne[0]; break;
    case kOpAc: {
      const double ph = c.e->RDonne[2] * std::numbers::pi / 180;
      re = c.e->RDonne[1] * std::cos(ph);
      im = c.e->RDonne[1] * std::sin(ph);
      break;
    }
    default: return kNoComputation;
  }
  if (voltage) thevenin(s, 0, re, 0, im);
  else norton(s, 0, re, 0, im);
  // A DC source's value is the same at every time; a waveform's is not.
  s.constant = op == kOpTransient && c.e->RNumCompo == value::kDcWave ? 1 : 0;
  return kStampFilled;
}

uint8_t diode(uint16_t op, const Call& c) {
  BranchStamp& s = *c.stamp;
  if (op == kOpAccept || op == kOpCommit) return updateCode(op, s);
  const double is = c.e->RDonne[0], n = c.e->RDonne[1], rs = c.e->RDonne[2];
  if (!(is > 0) || !(n > 0) || !(rs >= 0)) return kStampRefused;
  switch (op) {
    case kOpTransient:
    case kOpDc:
    case kOpAc: {
      // Junction linearised at the iterate, in series with RS, reduced to one Norton branch.
      const double vj = s.v - rs * s.i;
      const DiodePoint p = diodeAt(vj, is, n);
      // From i = id + gd·(v - rs·i - vj), collecting i gives i·(1 + gd·rs) = gd·v + id - gd·vj.
      // With gd = 0.04 S and RS = 25 ohms, k is 2 and the branch conductance 0.02 S; with RS = 0,
      // k is 1. AC keeps only the conductance, because small signals have no constant part.
      const double k = 1 + p.gd * rs;
      if (op == kOpAc) norton(s, p.gd / k, 0);
      else norton(s, p.gd / k, (p.id - p.gd * vj) / k);
      s.nonlinear = 1;
      return kStampFilled;
    }
    case kOpLimit: {
      bool limited = false;
      // Limiting works on the junction, so the drop across RS is taken off both iterates first.
      // The branch voltage and current are then rebuilt from the junction voltage, which puts the
      // new iterate on the diode's curve even when nothing was limited.
      const double vj = limitJunction(s.vNew - rs * s.iNew, s.v - rs * s.i, is, n, limited);
      const double id = diodeAt(vj, is, n).id;
      s.vNew = vj + rs * id;
      s.iNew = id;
      s.limited = limited ? 1 : 0;
      return kStampFilled;
    }
    default: return kNoComputation;
  }
}

}  // namespace

uint32_t typeOf(Kind kind) {
  switch (kind) {
    case Kind::Ground: return kGroundType;
    case Kind::Resistor: return kResistorType;
    case Kind::Capacitor: return kCapacitorType;
    case Kind::Inductor: return kInductorType;
    case Kind::Voltage: return kVoltageType;
    case Kind::Current: return kCurrentType;
    case Kind::Diode: return kDiodeType;
    case Kind::Coupling: return kCouplingType;
    case Kind::Bravinel: return kBravinelType;
  }
  return 0;
}

bool initParCompo(Kind kind, uint16_t k, uint16_t* elementIndex, AComposant* const* components,
                  RComposant* const* elements, uint16_t* rankCounter, std::u16string* why) {
  auto refuse = [&](std::u16string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (!elementIndex || !rankCounter || !components || !elements) return refuse(u"InitParCompo: an argument is nil");
  const AComposant* c = DynVar<AComposant>(components).at(k);
  if (!c) return refuse(u"InitParCompo: component " + decimal(k) + u" is outside the component array");
  RComposant* e = DynVar<RComposant>(elements).at(*elementIndex);
  if (!e) return refuse(displayName(*c) + u": element index " + decimal(*elementIndex) + u" is outside the element list");
  if (*rankCounter >= 65535) return refuse(displayName(*c) + u": no element rank is left (65535 in use)");
  const double* v = values(*c);
  // The last check. Nothing has been written up to here, so a refusal leaves both the element and
  // the rank counter as they were.
  if (std::u16string bad = invalidValues(kind, *c); !bad.empty()) return refuse(std::move(bad));

  *rankCounter = static_cast<uint16_t>(*rankCounter + 1);
  // Clearing matters beyond tidiness: a LienCompo of 0 is what marks an element as having no
  // dependency.
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->AffiCompo = k;
  e->RangCompo = *rankCounter;
  // No branch yet; couplingsOf passes over an inductor that still has a negative number.
  e->Indice = -1;
  if (kind == Kind::Ground) {
    // The ground reference: the shared element identifier with kind 0, one end on node 0.
    e->RComposant = kMeterElementId;
    e->RNumCompo = kGroundKind;
    e->RNbBorn = 1;
    e->RABorn[0] = 0;
    e->RABorn[1] = 0;
    return true;
  }
  e->RComposant = typeOf(kind);
  e->RNbBorn = kind == Kind::Bravinel ? 1 : 2;
  e->RABorn[0] = 0;
  e->RABorn[1] = 1;
  // A coupling depends on its second inductor, named in slot 1 of its component.
  if (kind == Kind::Coupling) e->LienCompo = kDependentLink;
  copyValues(kind, v, *e);
  return true;
}

uint8_t calCompo(Kind kind, uint16_t op, void* block, void* stamp, uint16_t branch) {
  Call c;
  // Checked before the kind is looked at, so a malformed call is refused even for the kinds that
  // have no branch model and otherwise answer kNoComputation.
  if (!open(block, stamp, branch, c)) return kStampRefused;
  switch (kind) {
    case Kind::Resistor: return resistor(op, c);
    case Kind::Capacitor: return capacitor(op, c);
    case Kind::Inductor: return inductor(op, c);
    case Kind::Voltage: return source(op, c, true);
    case Kind::Current: return source(op, c, false);
    case Kind::Diode: return diode(op, c);
    default: return kNoComputation;
  }
}

uint8_t resistorCalCompo(uint16_t op, void* a, void* b, uint16_t n) { return calCompo(Kind::Resistor, op, a, b, n); }
uint8_t capacitorCalCompo(uint16_t op, void* a, void* b, uint16_t n) { return calCompo(Kind::Capacitor, op, a, b, n); }
uint8_t inductorCalCompo(uint16_t op, void* a, void* b, uint16_t n) { return calCompo(Kind::Inductor, op, a, b, n); }
uint8_t voltageCalCompo(uint16_t op, void* a, void* b, uint16_t n) { return calCompo(Kind::Voltage, op, a, b, n); }
uint8_t currentCalCompo(uint16_t op, void* a, void* b, uint16_t n) { return calCompo(Kind::Current, op, a, b, n); }
uint8_t diodeCalCompo(uint16_t op, void* a, void* b, uint16_t n) { return calCompo(Kind::Diode, op, a, b, n); }
uint8_t passiveCalCompo(uint16_t, void*, void*, uint16_t) { return kNoComputation; }

// PWL(t1 v1 t2 v2 ...), as SPICE: v1 before t1, the last value after the last time.
double pwlValue(const double* pairs, int count, double t) {
  if (count < 1) return 0;
  if (t <= pairs[0]) return pairs[1];
  for (int k = 1; k < count; ++k) {
    const double t0 = pairs[2 * k - 2], t1 = pairs[2 * k];
    if (t <= t1) return pairs[2 * k - 1] + (pairs[2 * k + 1] - pairs[2 * k - 1]) * (t - t0) / (t1 - t0);
  }
  return pairs[2 * count - 1];
}

double sourceValue(const RComposant& e, double t, double pointStep, const double* pwl) {
  const double* p = e.RDonne + 3;
  if (e.RNumCompo == value::kPwlWave) return pwl ? pwlValue(pwl, static_cast<int>(p[0]), t) : 0.0;
  if (e.RNumCompo == value::kSinWave) {
    const double vo = p[0], va = p[1], freq = p[2], td = p[3], theta = p[4];
    const double phase = p[5] * std::numbers::pi / 180;
    if (t <= td) return vo + va * std::sin(phase);
    return vo + va * std::sin(kTwoPi * freq * (t - td) + phase) * std::exp(-(t - td) * theta);
  }
  if (e.RNumCompo == value::kPulseWave) {
    const double v1 = p[0], v2 = p[1], td = p[2];
    const double tr = p[3] > 0 ? p[3] : pointStep;
    const double tf = p[4] > 0 ? p[4] : pointStep;
    // Left out (0): the pulse lasts, and does not repeat, until the end of the run.
    const double pw = p[5] > 0 ? p[5] : HUGE_VAL;
    const double per = p[6] > 0 ? p[6] : HUGE_VAL;
    double x = t - td;
    if (std::isfinite(per) && x >= per) x -= per * std::floor(x / per);
    if (x <= 0 || x >= tr + pw + tf) return v1;
    if (x >= tr && x <= tr + pw) return v2;
    if (x < tr) return v1 + (v2 - v1) * x / tr;
    return v2 + (v1 - v2) * (x - (tr + pw)) / tf;
  }
  return e.RDonne[0];
}

double nextCorner(const RComposant& e, double t, double pointStep, const double* pwl) {
  const double* p = e.RDonne + 3;
  // Times within this much of t count as t itself: a corner just reached is behind.
  const double eps = 1e-12 * std::max(std::fabs(t), pointStep);
  if (e.RNumCompo == value::kPwlWave) {
    for (int k = 0; pwl && k < static_cast<int>(p[0]); ++k)
      if (pwl[2 * k] > t + eps) return pwl[2 * k];
    return HUGE_VAL;
  }
  if (e.RNumCompo == value::kSinWave) {
    const double td = p[3];
    return td > t + eps ? td : HUGE_VAL;
  }
  if (e.RNumCompo != value::kPulseWave) return HUGE_VAL;
  const double td = p[2];
  const double tr = p[3] > 0 ? p[3] : pointStep;
  const double tf = p[4] > 0 ? p[4] : pointStep;
  const double pw = p[5] > 0 ? p[5] : HUGE_VAL;
  const double per = p[6] > 0 ? p[6] : HUGE_VAL;
  if (td > t + eps) return td;
  const double corners[] = {0, tr, tr + pw, tr + pw + tf};
  double base = td;
  if (std::isfinite(per) && t - td >= per) base = td + per * std::floor((t - td) / per);
  // The corners of this period, then the start of the next one.
  for (int k = 0; k < 2; ++k, base += per) {
    if (!std::isfinite(base)) break;
    for (double c : corners)
      if (std::isfinite(c) && base + c > t + eps) return base + c;
    if (!std::isfinite(per)) break;
  }
  return HUGE_VAL;
}

void setJunctionMath(JunctionMath math) {
  if (math.exp && math.log) junction = math;
}

DiodePoint diodeAt(double vj, double is, double n) {
  const double vte = n * kThermalVoltage;
  if (vj >= -3 * vte) {
    // Beyond 80·vte the exponential is continued by its tangent, so that no iterate overflows.
    const double x = vj / vte;
    const double ex = x > 80 ? junction.exp(80.0) * (1 + (x - 80)) : junction.exp(x);
    const double dex = x > 80 ? junction.exp(80.0) : ex;
    return {is * (ex - 1) + kGmin * vj, is * dex / vte + kGmin};
  }
  double arg = 3 * vte / (vj * std::numbers::e);
  arg = arg * arg * arg;
  return {-is * (1 + arg) + kGmin * vj, is * 3 * arg / vj + kGmin};
}

double limitJunction(double vNew, double vOld, double is, double n, bool& limited) {
  const double vte = n * kThermalVoltage;
  limited = false;
  // vcrit (a logarithm) is worked out only for a step long enough to be limited: near
  // convergence none is.
  const double vcrit = std::fabs(vNew - vOld) > 2 * vte ? vte * junction.log(vte / (std::numbers::sqrt2 * is)) : HUGE_VAL;
  if (vNew > vcrit) {
    limited = true;
    if (vOld > 0) {
      const double arg = 1 + (vNew - vOld) / vte;
      return arg > 0 ? vOld + vte * junction.log(arg) : vcrit;
    }
    return vte * junction.log(vNew / vte);
  }
  if (vNew < 0) {
    // Large reverse steps are limited too, so that the iterate does not swing past the
    // reverse region at once.
    const double floorV = vOld > 0 ? -vOld - 1 : 2 * vOld - 1;
    if (vNew < floorV) {
      limited = true;
      return floorV;
    }
  }
  return vNew;
}

}  // namespace kv::bench::components
