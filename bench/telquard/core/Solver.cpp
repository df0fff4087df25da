#include "bench/telquard/core/Solver.h"
#include "bench/telquard/core/ThreadCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <vector>

#include "bench/telquard/core/FloatText.h"
#include "bench/telquard/core/Messages.h"
#include "bench/telquard/core/Mna.h"
#include "bench/telquard/core/Modes.h"
#include "bench/telquard/core/Network.h"
#include "plugin/DynArray.h"
#include "plugin/core/TextFields.h"

namespace kv::bench::solver {

namespace {

// SPICE's convergence tolerances.
constexpr double kRelTol = 1e-3;
constexpr double kVnTol = 1e-6;
constexpr double kAbsTol = 1e-12;

bool close(double now, double before, double abstol) {
  return std::fabs(now - before) <= kRelTol * std::max(std::fabs(now), std::fabs(before)) + abstol;
}

// What one real iteration is asked to do.
struct Pass {
  uint16_t op = kOpTransient;
  double time = 0, step = 0, pointStep = 0;
  bool firstStep = false;
  bool backwardEuler = false;
};

enum class Outcome { Converged, NotYet, Failed };

using Values = std::vector<double>;

// The work counters behind workCounts(); relaxed: they only ever add up.
struct Counters {
  std::atomic<uint64_t> calls{0}, steps{0}, rejected{0}, iterations{0};
};
Counters& counters() {
  static Counters c;
  return c;
}
void count(std::atomic<uint64_t>& c) { c.fetch_add(1, std::memory_order_relaxed); }

// A stamp record made ready for another call: what a component writes back is reset to
// the record's defaults (the mutual terms past mutualCount are never read).
void clearOutputs(BranchStamp& s) {
  s.form = kNorton;
  s.nonlinear = s.limited = s.reactive = s.constant = 0;
  s.yRe = s.yIm = s.srcRe = s.srcIm = 0;
  s.vNew = s.iNew = 0;
  s.mutualCount = 0;
  s.code = kNoUpdate;
  s.breakpoint = HUGE_VAL;
}

// What a branch's stamp says of it, per branch, for the truncation error and the restamping.
enum BranchKind : uint8_t {
  kKindNonlinear = 1,  // depends on the iterate (a diode)
  kKindReactive = 2,   // has a history (C, L)
  kKindNorton = 4,     // stamped as a Norton branch: for a reactive one, a capacitor
};

// What the stamps that a component gave as constant (BranchStamp::constant) were asked
// for: the circuit (its generation, see gatheredEntry: new when the circuit or the run
// changes) and the engine's step length and point length. Such a stamp is kept from
// step to step while all three stay, and asked for again when one changes.
struct KeepKey {
  uint64_t circuit = 0;  // 0: nothing may be kept
  double engineStep = 0, pointStep = 0;
  bool operator==(const KeepKey&) const = default;
};

// The stamps of a circuit's branches as the components gave them: what the linear solve
// reads (`st`), the BranchKind each stamp gave (`kind`), and the record itself (`rec`)
// for the nonlinear branches only, which the limiting step reads back. A linear branch
// is stamped in `one`, a single record that stays in the cache: the records of a large
// circuit would otherwise be a megabyte to walk through at every iteration. `constant`
// marks the stamps kept for `keptFor` (every entry 0 when keptFor.circuit is 0).
struct StampSet {
  std::vector<BranchStamp> rec;
  BranchStamp one;
  std::vector<LinearBranch<double>> st;
  std::vector<uint8_t> kind;
  std::vector<uint8_t> constant;
  KeepKey keptFor;
};

// Which branches a stamping pass asks for.
enum class Restamp {
  All,
  // Only those that gave a nonlinear stamp, the others keeping the stamps that `st`
  // holds from the previous iteration of the same step: a linear branch's stamp depends
  // on the time, the step and the history, not on the iterate.
  NonlinearOnly,
};

// Stamps of every branch for the pass, linearised at the iterate (v, i); the components
// read their history through `through` (the engine's block when null). With `keep` (a
// transient pass), a branch whose stamp the set keeps for that very key is not asked
// again, and the constant stamps given now are kept for it. False with the reason in
// `error` when a component refuses.
bool stampAll(const Network& net, const Pass& p, const Values& v, const Values& i, StampSet& set, bool& nonlinear,
              std::u16string& error, TBlockPar* through = nullptr, bool* reactive = nullptr,
              std::vector<uint8_t>* kinds = nullptr, Restamp which = Restamp::All, const KeepKey* keep = nullptr) {
  const int b = net.branches();
  const auto size = static_cast<std::size_t>(b);
  std::vector<BranchStamp>& rec = set.rec;
  std::vector<LinearBranch<double>>& st = set.st;
  if (rec.size() != size || st.size() != size || set.kind.size() != size) which = Restamp::All;
  const bool keepable = keep && keep->circuit != 0 && p.op == kOpTransient;
  const bool useKept = keepable && set.keptFor == *keep && set.constant.size() == size && rec.size() == size &&
                       st.size() == size && set.kind.size() == size;
  if (!useKept && which == Restamp::All) {
    set.keptFor = KeepKey{};
    set.constant.assign(size, 0);
  }
  rec.resize(size);
  st.resize(size);
  if (!useKept && which == Restamp::All) set.kind.assign(size, 0);
  nonlinear = false;
  for (int n = 0; n < b; ++n) {
    uint8_t& kind = set.kind[static_cast<std::size_t>(n)];
    if (which == Restamp::NonlinearOnly && !(kind & kKindNonlinear)) {
      if (reactive && (kind & kKindReactive)) *reactive = true;
      continue;
    }
    if (useKept && set.constant[static_cast<std::size_t>(n)]) {
      // Kept: neither nonlinear nor reactive, as when it was given.
      if (kinds) (*kinds)[static_cast<std::size_t>(n)] = kind;
      continue;
    }
    // A branch that was nonlinear is stamped in its own record; any other in `one`, and
    // its record kept only if it turns out nonlinear now.
    BranchStamp& s = (kind & kKindNonlinear) ? rec[static_cast<std::size_t>(n)] : set.one;
    clearOutputs(s);
    s.time = p.time;
    s.step = p.step;
    s.pointStep = p.pointStep;
    s.firstStep = p.firstStep ? 1 : 0;
    s.backwardEuler = p.backwardEuler ? 1 : 0;
    s.v = v[static_cast<std::size_t>(n)];
    s.i = i[static_cast<std::size_t>(n)];
    if (!net.stamp(n, p.op, s, error, through)) {
      set.keptFor = KeepKey{};
      std::fill(set.constant.begin(), set.constant.end(), 0);
      return false;
    }
    if (which == Restamp::All && set.constant.size() == static_cast<std::size_t>(b))
      set.constant[static_cast<std::size_t>(n)] = keepable && s.constant && !s.nonlinear && !s.reactive ? 1 : 0;
    LinearBranch<double>& l = st[static_cast<std::size_t>(n)];
    l.form = s.form;
    l.y = s.yRe;
    l.src = s.srcRe;
    l.mutual.clear();
    for (int q = 0; q < s.mutualCount; ++q) l.mutual.emplace_back(s.mutual[q].branch, s.mutual[q].re);
    nonlinear = nonlinear || s.nonlinear;
    if (reactive && s.reactive) *reactive = true;
    kind = static_cast<uint8_t>((s.nonlinear ? kKindNonlinear : 0) | (s.reactive ? kKindReactive : 0) |
                                (s.form == kNorton ? kKindNorton : 0));
    if (s.nonlinear && &s != &rec[static_cast<std::size_t>(n)]) rec[static_cast<std::size_t>(n)] = s;
    if (kinds && which == Restamp::All) (*kinds)[static_cast<std::size_t>(n)] = kind;
  }
  if (which == Restamp::All) set.keptFor = keepable ? *keep : KeepKey{};
  return true;
}

// Kept by the thread from iteration to iteration: the stamps that a restamping pass
// keeps (and the constant ones, from step to step), and arrays that a point would
// otherwise allocate at every solve. The step control reads the last stamps' companion
// values (see kRoundingUlps).
struct IterationScratch {
  StampSet set;
  Solution<double> sol;
};

// One Newton iteration from the iterate (v, i), which it replaces by the next one. A
// network without nonlinear branches converges at the first solve. `moving` receives the
// nonlinear branches that have not settled yet; `reactive` whether a branch has a history;
// `kinds` (b entries) the BranchKind of each branch, written by a pass that stamps them
// all (Restamp::All), for the truncation error; `keep` what constant stamps are kept for.
Outcome iterate(const Network& net, const Pass& p, Values& v, Values& i, bool& nonlinear, SolveReport& report,
                TBlockPar* through = nullptr, std::vector<int>* moving = nullptr, bool* reactive = nullptr,
                std::vector<uint8_t>* kinds = nullptr, Restamp which = Restamp::All, const KeepKey* keep = nullptr,
                const GroundTies* ties = nullptr) {
  const int b = net.branches();
  IterationScratch& scratch = threadCache<IterationScratch>();
  std::vector<BranchStamp>& rec = scratch.set.rec;
  std::vector<LinearBranch<double>>& st = scratch.set.st;
  if (!stampAll(net, p, v, i, scratch.set, nonlinear, report.error, through, reactive, kinds, which, keep))
    return Outcome::Failed;
  Solution<double>& sol = scratch.sol;
  if (!solveLinear(net, st, sol, report, Factoring::Sparse, ties)) return Outcome::Failed;
  bool converged = true;
  if (moving) moving->clear();
  const std::vector<uint8_t>& kind = scratch.set.kind;
  for (int n = 0; n < b; ++n) {
    double vn = sol.v[static_cast<std::size_t>(n)], in = sol.i[static_cast<std::size_t>(n)];
    bool settled = true;
    const bool nonlinearBranch = kind[static_cast<std::size_t>(n)] & kKindNonlinear;
    if (nonlinearBranch) {
      BranchStamp& s = rec[static_cast<std::size_t>(n)];
      s.vNew = vn;
      s.iNew = in;
      if (!net.stamp(n, kOpLimit, s, report.error, through)) return Outcome::Failed;
      // Settled when the step was not limited and the iterate has stopped moving, or, in
      // a time step, when the device's own current and voltage at the solution are those
      // of its linearisation there: the solution then holds for the device itself within
      // SPICE's tolerances, as SPICE's own device test asks, without one more solve to
      // see it stand still. The operating point, which the small signal is linearised
      // at, is iterated until it stands still.
      const bool consistent = p.op == kOpTransient && close(s.vNew, vn, kVnTol) && close(s.iNew, in, kAbsTol);
      settled = !s.limited && (consistent || (close(s.vNew, s.v, kVnTol) && close(s.iNew, s.i, kAbsTol)));
      vn = s.vNew;
      in = s.iNew;
    }
    if (!settled && nonlinearBranch && moving) moving->push_back(n);
    converged = converged && settled;
    v[static_cast<std::size_t>(n)] = vn;
    i[static_cast<std::size_t>(n)] = in;
  }
  return (converged || !nonlinear) ? Outcome::Converged : Outcome::NotYet;
}

std::u16string at(double t) { return u" at t = " + floatToText(t) + u" s: "; }

// The conductance that ties a node without a DC path to ground at the operating point:
// SPICE's GMIN.
constexpr double kTieSiemens = 1e-12;

// The operating point's ties (SPICE's way): nodes that only open circuits and current
// sources reach at DC (a capacitor's far side) have no DC voltage of their own, and the
// small signal around the operating point does not depend on it, as long as the sources
// drive no DC current into them; they are tied to ground through kTieSiemens, and `notice`
// names them. With a DC current driven into such nodes no operating point holds: false
// with the reason in `notice`. Only for circuits with a nonlinear branch: a linear one
// needs no operating point.
bool tieFloatingNodes(const Network& net, const std::vector<LinearBranch<double>>& dcStamps, GroundTies& ties,
                      std::u16string& notice) {
  ties = GroundTies{{}, kTieSiemens};
  std::vector<int> tied, cut;
  for (const FloatingGroup& g : floatingGroups(net, dcStamps)) {
    if (g.cut.empty()) continue;  // no path at all: the solve refuses it by name
    if (std::fabs(g.inflow) > kAbsTol) {
      notice = branchList(net, g.cut) + u" drive " + floatToText(g.inflow) + u" A at DC into " + nodeList(net, g.nodes) +
               u", which " + (g.nodes.size() == 1 ? u"has" : u"have") + u" no DC path to ground: no operating point holds";
      return false;
    }
    tied.insert(tied.end(), g.nodes.begin(), g.nodes.end());
    cut.insert(cut.end(), g.cut.begin(), g.cut.end());
  }
  ties.nodes = tied;
  if (!tied.empty())
    notice = nodeList(net, tied) + (tied.size() == 1 ? u" has" : u" have") + u" no DC path to ground (" +
             branchList(net, cut) + u" open at DC): tied to ground through " + floatToText(kTieSiemens) +
             u" S for the operating point";
  return true;
}

// The text with its numbers left out (not the digits of names such as "R12"): what makes
// two messages the same message, so that a failure met again at every retry, with other
// values, is given once.
std::u16string withoutNumbers(std::u16string_view text) {
  std::u16string out;
  bool inWord = false;
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    if (isDigit(c) && !inWord) {
      while (k + 1 < text.size() && (isDigit(text[k + 1]) || text[k + 1] == u'.' || text[k + 1] == u'E' ||
                                     text[k + 1] == u'-' || text[k + 1] == u'+'))
        ++k;
      out += u'#';
      continue;
    }
    inWord = letter || (inWord && isDigit(c));
    out += c;
  }
  return out;
}

void postWarnings(uint64_t run, const std::u16string& prefix, const SolveReport& r) {
  for (const std::u16string& w : r.warnings) postMessage(run, prefix + w, w);
}

bool stopRequested(const TBlockPar& b) {
  const auto* flag = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(b.Termine));
  return flag && *flag;
}

// The sub-step starts at t = 0: the run's first step, taken from the initial conditions.
bool startsAtZero(const TBlockPar& b) { return std::fabs(b.Dxt - b.T) <= 1e-6 * b.T; }

Pass transientPass(const TBlockPar& b) {
  Pass p;
  p.op = kOpTransient;
  p.time = b.Dxt;
  p.step = b.T;
  p.pointStep = b.T * std::max(b.iB, 1);
  p.firstStep = startsAtZero(b);
  return p;
}

// ---- Steps of the solver's own within a sub-step of the engine ----
//
// The engine asks for the state at the end of its sub-step (Dxt, after T). The solver
// gets there by steps of its own, each checked for its local truncation error, which must
// stay within the tolerance of the values that carry one (see kLteRelTol); the next h
// follows from the ratio: an accepted step is followed by the step that the error allows
// (at most twice as long), a rejected one is tried again 0.9 times as short as its error
// asks, so that the steps sit at their tolerance and are rarely rejected. A trapezoidal
// step with three accepted steps behind it is checked against the quadratic through them
// (one solve); otherwise by step doubling, one step of h
// against two of h/2 from the same state, whose difference estimates the error of the two
// half steps (divided by 3 for the trapezoidal rule, whose error goes with h³; by 1 for
// backward Euler, h²). The run starts with backward Euler from the initial conditions,
// and so does the step after each corner of a source (the corners are landed on
// exactly); the trapezoidal rule takes over after that step. A circuit without C or L has
// no memory and no truncation error: one solve at the end.

// The values checked are those of the branches with a history (a capacitor's voltage, its
// charge, and its current; an inductor's current, its flux, and its voltage) and of the
// nonlinear ones; a linear branch without history (R, a source, the meter) is a function
// of those at the same instant and carries no error of its own. The currents are checked,
// not only the charges as in SPICE, because the trapezoidal rule leaves an error of a
// current ringing from step to step where the charge does not show it (5 V into 1 µF
// through the meter would ring at up to 7E-5 A for ever).
// Tolerances: SPICE's reltol (1e-3) of a value's largest magnitude over the compared
// points, plus vntol (1 µV) or 7 pA, and for the current of a capacitor or the voltage of
// an inductor, no finer than reltol of SPICE's chgtol (1E-14 C or Wb) over the step, nor
// than the rounding of the solve (kRoundingUlps). SPICE's truncation-error factor trtol
// (7) is left out: with it, the current of a capacitor driven at 30 points a period came
// out 0.36 % off (the trapezoidal rule's current is the mean slope over a step, off by
// (ωh)²/12), and the per-step errors of a decay or a resonance added up over a run to
// 0.2–1 % of what the meter showed. A circuit with a nonlinear branch (a diode) holds
// every value to 3e-3: its goal is 1 %, and at 1e-3 the kinks of a diode's turning on
// and off drove the steps of the capacitors around it down to their floor (a rectifier
// fed at 5 MHz took 14 times as long).
constexpr double kLteRelTol = 1e-3;
constexpr double kLteRelTolNonlinear = 3e-3;
constexpr double kLteVoltTol = 1e-6;      // volts
constexpr double kLteAmpTol = 7e-12;      // amperes
constexpr double kLteChargeTol = 1e-14;   // coulombs or webers
constexpr double kEpsilon = 2.220446049250313e-16;  // of a double
// A capacitor's current is its companion conductance (C/h or 2C/h) times a difference of
// node voltages, each known to a few units of its last place, and an inductor's voltage
// likewise: at steps far below a circuit's time constants, that rounding outgrows any
// relative tolerance, the steps shrink the more, and the run stalls (a 0.1 F capacitor
// at steps of 1E-14 s rang at milliamperes). Nothing finer than this many units of the
// largest voltage (or current) of the circuit, through the companion, is asked for.
constexpr double kRoundingUlps = 256;
constexpr int kIterationsPerStep = 60;    // Newton iterations of one step of the solver
constexpr int kMaxStepsPerCall = 200000;  // steps of the solver within one sub-step
// A sub-step that the tolerances cannot get through (the rounding of a stiff start
// outgrowing them, steps stalling far below every time constant) is given up after this
// many steps and solved again with the tolerances kLooseShare times coarser, those the
// solver had before it held to SPICE's reltol alone, with the full kMaxStepsPerCall.
constexpr int kFirstTrySteps = 20000;
constexpr double kLooseShare = 7;
// The shortest step, as a share of the sub-step: 2^-33, about 1.2E-10, a length of the
// steps' grid (the sub-step halved), so that steps that had to be this short lie on the
// grid and can grow along it again.
constexpr double kMinStepShare = 1.0 / (1ull << 33);
constexpr double kFirstStepShare = 1e-3;  // the first step of a run or after a corner, likewise
constexpr double kCornerSnap = 2e-4;      // of the sub-step: see `sliver` in Stepper::run
// How much finer the tolerances of a sub-step solved again are (Stepper::runChecked).
constexpr double kCheckShrink = 16;
constexpr int kStuckOnGrid = 8;  // see `stuckOnGrid`
// How much more than the cube of a step's growth its error may grow (see `outgrown`).
constexpr double kOutgrown = 100;

struct State {
  Values v, i;
};

// What the solver keeps of a run from one call to the next: where the last sub-step ended,
// with which state, and the step it would have taken next. It is used only when the next
// sub-step starts at that time from that very state (the engine committed it); after a
// restore, or in the linear mode, the solver starts afresh from the engine's arrays.
struct RunMemory {
  double tEnd = -1;  // the state there is past[0]
  double hNext = 0;
  int eulerNext = 0;  // backward-Euler steps still to take
  // The last accepted steps of the solver, newest first (past[0] is the state at tEnd),
  // since the last corner: the trapezoidal steps are checked against the quadratic
  // through them.
  static constexpr int kPast = 3;
  int pastCount = 0;
  // The earliest corner of a source after cornerFrom, for that point length: asking every
  // branch for it at each call would cost a pass over the circuit per point.
  double cornerFrom = -1, corner = HUGE_VAL, cornerPointStep = 0;
  double pastTime[kPast] = {};
  State past[kPast];
  // The next sub-step is solved again with finer tolerances (Stepper::runChecked): the
  // last one met a corner.
  bool checkNext = false;
};

std::mutex& memoryLock() {
  static std::mutex m;
  return m;
}
std::map<uint64_t, RunMemory>& memories() {
  static std::map<uint64_t, RunMemory> m;
  return m;
}
constexpr std::size_t kMaxRunMemories = 64;

// The arrays of a Newton call, kept by the thread from call to call so that a point
// allocates nothing: their contents do not outlive the call.
struct StepperScratch {
  DynOwned<double> histV, histI;  // the history of a step, where the components read it
  std::vector<uint8_t> kinds;     // per branch: its BranchKind at the last step's first iteration
  std::vector<int> moving, lastMoving;
  State x, full, half, two, start, coarse;
  RunMemory coarseMemory;  // what a checked sub-step's first solve left
};

// The oscillating modes of the circuit of a run (its generation, see gatheredEntry).
struct ModeCache {
  uint64_t circuit = 0;
  std::vector<std::complex<double>> modes;
};

class Stepper {
 public:
  Stepper(const Network& net, TBlockPar& engine, StepperScratch& scratch, uint64_t circuit)
      : net_(net), engine_(engine), histV_(scratch.histV), histI_(scratch.histI), moving_(scratch.moving),
        lastMoving_(scratch.lastMoving), kinds_(scratch.kinds), full_(scratch.full), half_(scratch.half),
        two_(scratch.two), start_(scratch.start), coarse_(scratch.coarse), coarseMemory_(scratch.coarseMemory) {
    const auto b = static_cast<int64_t>(net.branches());
    if (histV_.size() != b) histV_.resize(b);
    if (histI_.size() != b) histI_.resize(b);
    kinds_.resize(static_cast<std::size_t>(b));
    through_ = engine;
    // The components read the history of each step from the solver's own arrays.
    through_.Par = reinterpret_cast<uintptr_t>(histV_.data());
    through_.Am = reinterpret_cast<uintptr_t>(histI_.data());
    pointStep_ = engine.T * std::max(engine.iB, 1);
    keep_.circuit = circuit;
    keep_.engineStep = engine.T;
    keep_.pointStep = pointStep_;
    circuit_ = circuit;
    const ModeCache& modes = threadCache<ModeCache>();
    if (circuit != 0 && modes.circuit == circuit) {
      modesKnown_ = true;
      modeBound_ = modeStepBound(modes.modes, pointStep_);
    }
  }

  enum class Result { Ok, Failed, Stopped };

  // Integrates as run() does, and solves again with finer tolerances the sub-steps where
  // the errors of single steps add up the most: the run's first, one with a corner, and
  // the one after it, where the meter reads what is left of transients that decay by
  // orders of magnitude within a point. A truncation error bounded step by step relative
  // to the value there is not bounded relative to what is left at the point's end: a loop
  // of 4 Ω and 22 nF discharging from 0.2 V read 12 % off at the end of its first point
  // (e^-7.6 of its start). Such a sub-step is solved again from its start with tolerances
  // kCheckShrink times finer, and that result is kept (the first stands where the finer
  // one fails).
  Result runChecked(double t0, double t1, bool runStart, RunMemory& mem, State& x, std::u16string& why) {
    const bool due = runStart || mem.checkNext;
    const int eulerAtStart = mem.eulerNext;
    start_ = x;
    tolScale_ = 1;
    cornerMet_ = false;
    freshEuler_ = -1;
    maxSteps_ = kFirstTrySteps;
    Result r = run(t0, t1, runStart, mem, x, why);
    maxSteps_ = kMaxStepsPerCall;
    if (r == Result::Failed) {
      // Coarser, once; its reason is the one given when it fails too.
      x = start_;
      mem.tEnd = -1;  // from the start of the sub-step afresh
      freshEuler_ = runStart ? -1 : eulerAtStart;
      tolScale_ = kLooseShare;
      cornerMet_ = false;
      why.clear();
      r = run(t0, t1, runStart, mem, x, why);
      tolScale_ = 1;
      freshEuler_ = -1;
      mem.checkNext = false;
      return r;
    }
    mem.checkNext = cornerMet_;
    // A circuit without C or L has nothing to add up from step to step.
    if (r != Result::Ok || !reactive_ || !(due || cornerMet_)) return r;
    coarse_ = x;
    coarseMemory_ = mem;
    tolScale_ = 1 / kCheckShrink;
    x = start_;
    mem.tEnd = -1;  // from the start of the sub-step afresh
    freshEuler_ = runStart ? -1 : eulerAtStart;
    std::u16string ignored;
    r = run(t0, t1, runStart, mem, x, ignored);
    tolScale_ = 1;
    freshEuler_ = -1;
    if (r == Result::Stopped) return r;
    if (r != Result::Ok) {
      x = coarse_;
      mem = coarseMemory_;
    }
    mem.checkNext = mem.checkNext || cornerMet_;
    return Result::Ok;
  }

  // Integrates from `x` at t0 to t1; x becomes the state at t1. `why` tells a failure.
  Result run(double t0, double t1, bool runStart, RunMemory& mem, State& x, std::u16string& why) {
    const bool continuing = !runStart && mem.tEnd >= 0 && mem.pastCount > 0 &&
                            std::fabs(mem.tEnd - t0) <= 1e-9 * std::max(t1 - t0, std::fabs(t0)) &&
                            mem.past[0].v == x.v && mem.past[0].i == x.i;
    // Carrying on, the sub-step starts exactly where the last one ended (the engine's
    // Dxt − T may differ in its last bit), so that the steps behind it still predict it.
    if (continuing) t0 = mem.tEnd;
    const double span = t1 - t0;
    const double hMin = span * kMinStepShare;
    double t = t0;
    bool first = runStart;
    // Backward-Euler steps to take: the run's first step and the one after it, the first
    // step after a corner. The first step from rest meets every source at its value at
    // once: a capacitor across a source takes the whole jump in that step, as a current
    // of C·ΔV/h that the trapezoidal rule, which carries a capacitor's current over from
    // step to step, would ring with for ever (i, −i, i, …); a second Euler step gives the
    // current of the voltage's slope alone. After a corner the waveform only bends.
    int eulerLeft = runStart ? 2 : 0;
    bool euler = eulerLeft > 0;
    double h = span;
    if (continuing) {
      h = mem.hNext > 0 ? mem.hNext : span;
      eulerLeft = mem.eulerNext;
      euler = eulerLeft > 0;
    } else {
      mem.pastCount = 0;
      if (freshEuler_ > 0) {
        // Solved afresh where the first solve had backward-Euler steps to take.
        eulerLeft = freshEuler_;
        euler = true;
      }
    }
    if (mem.pastCount == 0) remember(mem, t0, x);
    if (runStart) h = span * kFirstStepShare;
    // Steps are the sub-step halved k times, each starting on the grid of its own length,
    // as long as no corner has broken the grid: the same few step lengths then come back
    // from point to point, and with them the same matrices, which the linear solve keeps
    // factored.
    bool onGrid = true;
    int stuckOnGrid = 0;  // accepted steps in a row that could have doubled and did not
    auto gridStep = [&](double want) {
      want = std::min(want, modeBound_);
      // A step that the last sub-step's length allows, give or take its rounding, is this
      // one's whole length.
      want *= 1 + 1e-9;
      if (!onGrid || !(want < span)) return std::min(want, span);
      double q = span;
      int k = 0;
      for (; q > want && k < 62; ++k) q /= 2;
      for (; k < 62; ++k, q /= 2) {
        const double m = (t - t0) / q;
        // t carries the rounding of its additions, a few units of its last place: with
        // steps far below t, a test finer than that would never find t on any grid
        // again, and the steps could not grow past the shortest.
        if (std::fabs(m - std::round(m)) <= std::max(1e-6, 16 * kEpsilon * std::fabs(t) / q)) break;
      }
      return std::max(q, hMin);
    };
    h = gridStep(h);
    // A corner within kCornerSnap of the end of a sub-step is the end itself: landed on
    // there, never left as a sliver of a step before or after it. A corner meant for a
    // point boundary comes as a sum of thirtieths on one side and as a netlist's six
    // digits on the other (0.000233333 for 7/30 ms): up to 2E-4 of a point apart by the
    // screen's last point. Landed on apart, the step of 1E-11 s between them turned the
    // rounding of the voltages into a spike of 5E-11 A on a current of nothing.
    const double sliver = std::max(kCornerSnap * span, 16 * kEpsilon * std::fabs(t1));
    double corner = HUGE_VAL;
    if (continuing && mem.cornerFrom >= 0 && mem.cornerFrom <= t && t + 1e-9 * span < mem.corner &&
        mem.cornerPointStep == pointStep_) {
      corner = mem.corner;
    } else {
      corner = nextCorner(t);
      mem.cornerFrom = t;
    }
    // One within rounding after the start was reached already (by the end of the last
    // sub-step, or a restore to it): what follows it starts here, with backward Euler.
    while (corner - t <= sliver) {
      corner = nextCorner(corner);
      mem.cornerFrom = t;
      eulerLeft = std::max(eulerLeft, 1);
      euler = true;
      mem.pastCount = 0;
      remember(mem, t, x);
    }
    State& full = full_;
    State& half = half_;
    State& two = two_;
    // The last step rejected for its error: where it started, how long it was, its error.
    double rejectedAt = -1, rejectedStep = 0, rejectedRatio = 0;
    for (int steps = 0; t < t1; ++steps) {
      if (steps >= maxSteps_) {
        why = u"more than " + decimal(maxSteps_) + u" steps were needed between " + floatToText(t0) +
              u" s and " + floatToText(t1) + u" s";
        return Result::Failed;
      }
      if (stopRequested(engine_)) return Result::Stopped;
      // Land exactly on the end of the sub-step and on the next corner; a step that would
      // leave a sliver before either stretches to it.
      const bool cornerAtEnd = std::fabs(corner - t1) <= sliver;
      const double target = cornerAtEnd ? t1 : std::min(t1, corner);
      bool reaches = false;  // the step ends on the target, t + h rounded or not
      if (t + h >= target - 1e-3 * h) {
        h = target - t;
        reaches = true;
      }
      const bool landsOnCorner = reaches && (cornerAtEnd || target == corner);
      const bool landsOnEnd = reaches && target == t1;
      double errRatio = 0;
      const Result r = tryStep(x, t, h, first, euler, mem, full, half, two, errRatio, why);
      if (r == Result::Stopped) return r;
      if (r == Result::Ok && !modesKnown_) {
        learnModes();
        if (h > modeBound_) {
          h = gridStep(h);
          continue;  // the step is tried again within the bound
        }
      }
      const double order = euler ? 2 : 3;
      if (r == Result::Failed) {
        if (!why.empty()) return r;  // a refusal: smaller steps cannot help
        // Newton did not converge: a shorter step.
        count(counters().rejected);
        h = gridStep(h / 8);
        if (h < hMin) {
          why = notConverging(t, hMin);
          return Result::Failed;
        }
        continue;
      }
      // A trapezoidal step twice as long as the last, whose error grew far more than the
      // cube of that: not a truncation error but a mode much faster than the step, which
      // the rule leaves ringing (at a step of twice its time constant it damps by −1/3,
      // at one of the time constant by 0); the step stalls at the length where it does not
      // show. Like a ringing value, it is damped by backward Euler.
      const bool outgrown = !euler && errRatio > 1 && lastErr_ >= 0 && h > 1.5 * lastStep_ &&
                            errRatio > kOutgrown * std::max(lastErr_, 1e-12) * std::pow(h / lastStep_, order);
      if (errRatio > 1 && (ringing_ || outgrown)) {
        // A value rings (a cut set of inductors or a loop of capacitors, left undamped by
        // the trapezoidal rule, struck by a corner or the start): one backward-Euler step
        // damps that mode at once, and the steps after it start a history of their own.
        count(counters().rejected);
        eulerLeft = std::max(eulerLeft, 1);
        euler = true;
        mem.pastCount = 0;
        remember(mem, t, x);
        continue;
      }
      // An error that a step cut to a quarter or less has not even halved is not the
      // truncation error of the step (that goes with h² or h³, down 4 to 16 times): it is
      // the rounding of a stiff solve, or a jump that no step resolves. Shorter steps
      // cannot help; the step stands, and the next may grow again.
      // The run's first step stands as well: it starts from rest plus the IC= values, and
      // what its error measures is the jump from there to what the sources ask at once (a
      // capacitor straight across a source, coupled inductors meeting a current), which
      // every step length makes as large; cut down for it, the start stalled far below the
      // circuit's time constants (5 of 3,000 generated circuits refused at their first point).
      const bool noBetter = (rejectedAt == t && h <= rejectedStep / 4 && errRatio > rejectedRatio / 2) || first;
      if (errRatio > 1 && h > hMin && !noBetter) {
        if (rejectedAt != t) {
          rejectedAt = t;
          rejectedStep = h;
          rejectedRatio = errRatio;
        }
        count(counters().rejected);
        h = gridStep(std::max(h * std::clamp(0.9 * std::pow(errRatio, -1 / order), 0.1, 0.9), hMin));
        continue;
      }
      // Accepted (two half steps are the more accurate result of step doubling).
      count(counters().steps);
      lastErr_ = euler ? -1 : errRatio;
      lastStep_ = h;
      std::swap(x, two);
      const double grow = errRatio > 0 && errRatio <= 1 ? std::clamp(std::pow(errRatio, -1 / order), 1.0, 2.0) : 2.0;
      const double taken = h;
      t = landsOnEnd ? t1 : t + h;
      // The state at a run's start is the components' arrays before their initial
      // conditions (an inductor's IC= comes with the first step): no step after it is
      // predicted through it.
      if (first) mem.pastCount = 0;
      first = false;
      remember(mem, t, x);
      if (landsOnCorner) {
        t = landsOnEnd ? t1 : corner;
        // From the corner itself, which may lie a rounding past t.
        corner = nextCorner(std::max(t, corner));
        mem.cornerFrom = t;
        onGrid = false;
        cornerMet_ = true;
        // The derivatives jump at a corner: what came before it predicts nothing after it.
        mem.pastCount = 0;
        remember(mem, t, x);
        // After a corner: backward Euler, with a step short beside the next corner.
        eulerLeft = std::max(eulerLeft - 1, 1);
        euler = true;
        h = std::min(taken * grow, std::max(std::min(span, corner - t) * kFirstStepShare * 100, hMin));
        h = std::min({h, std::max((corner - t) / 10, hMin), modeBound_});
      } else {
        eulerLeft = std::max(eulerLeft - 1, 0);
        euler = eulerLeft > 0;
        h = gridStep(taken * grow);
        // Steps a few thousand units of t's last place long add up their rounding faster
        // than the grid test allows for, and t is then on no grid longer than the step:
        // steps that may double but keep their length leave the grid.
        if (grow >= 2 && h <= taken && ++stuckOnGrid >= kStuckOnGrid) {
          onGrid = false;
          h = gridStep(taken * grow);
        } else if (h > taken) {
          stuckOnGrid = 0;
        }
      }
      if (landsOnEnd) break;
    }
    mem.tEnd = t1;
    mem.corner = corner;
    mem.cornerPointStep = pointStep_;
    mem.hNext = h;
    mem.eulerNext = eulerLeft;
    return Result::Ok;
  }

 private:
  // The circuit's natural frequencies, once per run, after the first step has told which
  // branches are C, L and nonlinear: the step that keeps the phase of its resonances
  // (Modes.h), which the truncation error per step alone lets drift. A circuit without
  // both C and L cannot oscillate, and its components are not asked again.
  void learnModes() {
    if (modesKnown_) return;
    modesKnown_ = true;
    bool capacitor = false, inductor = false, nonlinear = false;
    for (uint8_t k : kinds_) {
      if (k & kKindReactive) ((k & kKindNorton) ? capacitor : inductor) = true;
      if (k & kKindNonlinear) nonlinear = true;
    }
    ModeCache& modes = threadCache<ModeCache>();
    modes.modes = capacitor && inductor ? oscillatingModes(net_, nonlinear) : std::vector<std::complex<double>>{};
    modes.circuit = circuit_;
    modeBound_ = modeStepBound(modes.modes, pointStep_);
  }

  // The earliest corner of a source after t (HUGE_VAL when none).
  double nextCorner(double t) {
    double best = HUGE_VAL;
    for (int n = 0; n < net_.branches(); ++n) {
      BranchStamp s;
      s.time = t;
      s.pointStep = pointStep_;
      std::u16string ignored;
      if (!net_.stamp(n, kOpBreakpoint, s, ignored, &through_)) continue;
      if (s.breakpoint > t && s.breakpoint < best) best = s.breakpoint;
    }
    return best;
  }

  static void remember(RunMemory& mem, double t, const State& x) {
    for (int k = std::min(mem.pastCount, RunMemory::kPast - 1); k > 0; --k) {
      std::swap(mem.past[k], mem.past[k - 1]);
      mem.pastTime[k] = mem.pastTime[k - 1];
    }
    mem.past[0] = x;
    mem.pastTime[0] = t;
    mem.pastCount = std::min(mem.pastCount + 1, RunMemory::kPast);
  }

  // One step from x at t, and errRatio, the largest local truncation error over its
  // tolerance. A trapezoidal step with three accepted points behind it is checked against
  // the quadratic through them (the two differ by x'''·(h³/12 + h(h + h1)(h + h1 + h2)/6),
  // of which the trapezoidal rule's error is the h³/12 part): one solve. Otherwise (the
  // run's start, after a corner or a restore, backward Euler) by step doubling: one step
  // of h against two of h/2, the latter kept.
  Result tryStep(const State& x, double t, double h, bool first, bool euler, const RunMemory& mem, State& full,
                 State& half, State& two, double& errRatio, std::u16string& why) {
    Result r;
    ringing_ = false;
    if ((r = solveStep(x, t, h, first, euler, full, why)) != Result::Ok) return r;
    errRatio = 0;
    if (!reactive_) {
      // Without a C or L the circuit has no memory: the state at t + h is the solution
      // there, whatever the step, and there is no truncation error to check.
      std::swap(two, full);
      return Result::Ok;
    }
    // What the tolerances need (see tolerances()).
    if (!kindsKnown_) {
      kindsKnown_ = true;
      nonlinearCircuit_ = std::any_of(kinds_.begin(), kinds_.end(), [](uint8_t k) { return (k & kKindNonlinear) != 0; });
    }
    largestVolts_ = largestAmps_ = 0;
    for (std::size_t k = 0; k < full.v.size(); ++k) {
      largestVolts_ = std::max(largestVolts_, std::fabs(full.v[k]));
      largestAmps_ = std::max(largestAmps_, std::fabs(full.i[k]));
    }
    if (!euler && !first && mem.pastCount == RunMemory::kPast && mem.pastTime[0] == t) {
      const double t0 = mem.pastTime[0], t1 = mem.pastTime[1], t2 = mem.pastTime[2], tn = t + h;
      // Lagrange weights of the quadratic through (t0, t1, t2) at tn.
      const double w0 = (tn - t1) * (tn - t2) / ((t0 - t1) * (t0 - t2));
      const double w1 = (tn - t0) * (tn - t2) / ((t1 - t0) * (t1 - t2));
      const double w2 = (tn - t0) * (tn - t1) / ((t2 - t0) * (t2 - t1));
      const double trap = h * h * h / 12;
      const double share = trap / (trap + (tn - t0) * (tn - t1) * (tn - t2) / 6);
      const State& p0 = mem.past[0];
      const State& p1 = mem.past[1];
      const State& p2 = mem.past[2];
      for (std::size_t k = 0; k < x.v.size(); ++k) {
        if (!checked(k)) continue;
        const double predV = w0 * p0.v[k] + w1 * p1.v[k] + w2 * p2.v[k];
        const double predI = w0 * p0.i[k] + w1 * p1.i[k] + w2 * p2.i[k];
        // The scale of a value is its largest magnitude over the points compared, so that
        // a value passing through zero is not held to a tolerance of nothing there.
        const double scaleV = std::max({std::fabs(full.v[k]), std::fabs(p0.v[k]), std::fabs(p1.v[k]), std::fabs(p2.v[k])});
        const double scaleI = std::max({std::fabs(full.i[k]), std::fabs(p0.i[k]), std::fabs(p1.i[k]), std::fabs(p2.i[k])});
        double tolV = 0, tolI = 0;
        if (!tolerances(k, scaleV, scaleI, h, tolV, tolI)) continue;
        const double ev = std::fabs(full.v[k] - predV) * share / tolV;
        const double ei = std::fabs(full.i[k] - predI) * share / tolI;
        // The value that misses its tolerance alternates from step to step: the
        // trapezoidal rule's undamped mode (−1)ⁿ, which no shorter step removes.
        if (ev > 1 && (p0.v[k] - p1.v[k]) * (p1.v[k] - p2.v[k]) < 0 && (full.v[k] - p0.v[k]) * (p0.v[k] - p1.v[k]) < 0)
          ringing_ = true;
        if (ei > 1 && (p0.i[k] - p1.i[k]) * (p1.i[k] - p2.i[k]) < 0 && (full.i[k] - p0.i[k]) * (p0.i[k] - p1.i[k]) < 0)
          ringing_ = true;
        errRatio = std::max({errRatio, ev, ei});
      }
      std::swap(two, full);
      return Result::Ok;
    }
    if ((r = solveStep(x, t, h / 2, first, euler, half, why)) != Result::Ok) return r;
    if ((r = solveStep(half, t + h / 2, h / 2, false, euler, two, why)) != Result::Ok) return r;
    const double divisor = euler ? 1 : 3;
    for (std::size_t k = 0; k < x.v.size(); ++k) {
      double tolV = 0, tolI = 0;
      if (!tolerances(k, std::max(std::fabs(two.v[k]), std::fabs(x.v[k])), std::max(std::fabs(two.i[k]), std::fabs(x.i[k])), h,
                      tolV, tolI))
        continue;
      errRatio = std::max(errRatio, std::fabs(two.v[k] - full.v[k]) / divisor / tolV);
      errRatio = std::max(errRatio, std::fabs(two.i[k] - full.i[k]) / divisor / tolI);
    }
    return Result::Ok;
  }

  // The truncation-error tolerances of branch k's voltage and current, whose magnitudes
  // over the compared points are scaleV and scaleI, in a step of h; false when the branch
  // is not checked (see kLteRelTol).
  bool tolerances(std::size_t k, double scaleV, double scaleI, double h, double& tolV, double& tolI) const {
    const uint8_t kind = kinds_[k];
    if (!checked(k)) return false;
    const double rel = (nonlinearCircuit_ ? kLteRelTolNonlinear : kLteRelTol) * tolScale_;
    tolV = rel * scaleV + kLteVoltTol;
    tolI = rel * scaleI + kLteAmpTol;
    if (kind & kKindReactive) {
      double& derivative = (kind & kKindNorton) ? tolI : tolV;
      double chargeFloor = kLteRelTol * tolScale_ * kLteChargeTol / h;
      // The companion conductance of a capacitor, the impedance of an inductor, as the
      // step's last solve stamped them.
      const StampSet& stamps = threadCache<IterationScratch>().set;
      // The floor's charge, reltol of chgtol (1E-17 C), is millivolts on a capacitor of a
      // few femtofarads, where vntol is a microvolt: a capacitor's current is held at
      // least to the change of vntol across it over the step. Without that, the 5.6 fF
      // through which a 23 MHz source drove its meter's 10 nA came out 4 % off.
      if ((kind & kKindNorton) && k < stamps.st.size())
        chargeFloor = std::min(chargeFloor, std::fabs(stamps.st[k].y) * kLteVoltTol * tolScale_);
      derivative = std::max(derivative, chargeFloor);
      if (k < stamps.st.size()) {
        const double companion = std::fabs(stamps.st[k].y);
        const double largest = (kind & kKindNorton) ? largestVolts_ : largestAmps_;
        derivative = std::max(derivative, kRoundingUlps * kEpsilon * companion * largest);
        // An inductor's voltage is its companion impedance times the change of its current
        // over the step: it is not held finer than the change that the current's own
        // absolute tolerance allows. Finer, the last digits of a current through a coupled
        // or series inductor, solved as well as a matrix with companions of 1E10 to 1E16
        // ohms beside kilohms allows, showed as volts, the steps shrank to 1E-16 s and the
        // run stalled (generated circuits: a 5 H inductor coupled to one of 81 µH, inductors
        // in series). A capacitor's current has 1 µV through its companion as a ceiling of
        // its floor above, never as a floor: that is milliamperes for a microfarad at a
        // nanosecond, and circuits whose meter reads nanoamperes went 0.2 to 1 % off.
        if (!(kind & kKindNorton)) derivative = std::max(derivative, companion * kLteAmpTol * tolScale_);
      }
    }
    return true;
  }

  // Whether branch k's values carry a truncation error of their own (see kLteRelTol).
  bool checked(std::size_t k) const { return kinds_[k] & (kKindReactive | kKindNonlinear); }

  // One step of h from x at t by Newton iterations; `out` the state at t + h. Failed with
  // `why` empty when the iterations did not converge, with `why` set on a refusal.
  Result solveStep(const State& x, double t, double h, bool first, bool euler, State& out, std::u16string& why) {
    std::copy(x.v.begin(), x.v.end(), histV_.data());
    std::copy(x.i.begin(), x.i.end(), histI_.data());
    Pass p;
    p.op = kOpTransient;
    p.time = t + h;
    p.step = h;
    p.pointStep = pointStep_;
    p.firstStep = first;
    p.backwardEuler = euler;
    out = x;
    for (int k = 0; k < kIterationsPerStep; ++k) {
      if (stopRequested(engine_)) return Result::Stopped;
      count(counters().iterations);
      bool nonlinear = false;
      SolveReport report;
      bool reactive = false;
      const Outcome o = iterate(net_, p, out.v, out.i, nonlinear, report, &through_, &moving_, &reactive, &kinds_,
                                k == 0 ? Restamp::All : Restamp::NonlinearOnly, &keep_);
      if (k == 0) reactive_ = reactive;
      if (!report.warnings.empty()) postWarnings(engine_.PR, u"Newton" + at(p.time), report);
      if (o == Outcome::Failed) {
        why = report.error;
        return Result::Failed;
      }
      if (o == Outcome::Converged) return Result::Ok;
    }
    why.clear();
    lastMoving_ = moving_;
    return Result::Failed;
  }

  std::u16string notConverging(double t, double hMin) const {
    std::vector<std::u16string> names;
    for (int n : lastMoving_) names.push_back(branchName(net_, n));
    std::u16string who = names.empty() ? u"the circuit" : names.front();
    for (std::size_t k = 1; k < names.size() && k < 4; ++k) who += u", " + names[k];
    return who + u" did not converge near t = " + floatToText(t) + u" s, even in steps of " +
           floatToText(hMin) + u" s";
  }

  const Network& net_;
  TBlockPar& engine_;
  TBlockPar through_{};
  DynOwned<double>& histV_;
  DynOwned<double>& histI_;
  double pointStep_ = 0;
  double modeBound_ = HUGE_VAL;  // the longest step the circuit's resonances allow
  bool modesKnown_ = false;      // modeBound_ holds for this run's circuit
  uint64_t circuit_ = 0;
  KeepKey keep_;  // what the constant stamps kept from step to step are kept for
  std::vector<int>& moving_;
  std::vector<int>& lastMoving_;
  bool reactive_ = true;  // the last step had a branch with a history (C, L)
  bool ringing_ = false;  // the last step's error was a value alternating from step to step
  double largestVolts_ = 0, largestAmps_ = 0;  // of the state of the step being checked
  double lastErr_ = -1, lastStep_ = 0;         // of the last accepted trapezoidal step
  double tolScale_ = 1;      // the tolerances' share in a finer solve (runChecked)
  bool kindsKnown_ = false;  // nonlinearCircuit_ holds (after the call's first solve)
  bool nonlinearCircuit_ = false;
  bool cornerMet_ = false;   // the sub-step landed on a corner
  int freshEuler_ = -1;      // backward-Euler steps of a sub-step solved again afresh
  int maxSteps_ = kMaxStepsPerCall;
  std::vector<uint8_t>& kinds_;
  State& full_;
  State& half_;
  State& two_;
  State& start_;
  State& coarse_;
  RunMemory& coarseMemory_;
};

// The circuit of the last Newton or CalCirLin call on this thread. FuncCompo is called
// twice per branch and point with a copy of the block that Newton has just had: gathering
// the circuit anew at every one of those calls would cost the square of its size per
// point. The key holds every address the circuit was read from.
struct GatherKey {
  uint64_t PR = 0, prData = 0, Pa = 0, paData = 0, Gest = 0, TAdr = 0, Par = 0, Am = 0, Vm = 0, Aj = 0;
  int32_t j = 0, l = 0;
  bool operator==(const GatherKey&) const = default;
};

GatherKey keyOf(const TBlockPar& b) {
  GatherKey k;
  k.PR = b.PR;
  k.prData = reinterpret_cast<uintptr_t>(DynVar<RComposant>::fromAddress(b.PR).data());
  k.Pa = b.Pa;
  k.paData = reinterpret_cast<uintptr_t>(DynVar<AComposant>::fromAddress(b.Pa).data());
  k.Gest = b.Gest;
  k.TAdr = b.TAdr;
  k.Par = b.Par;
  k.Am = b.Am;
  k.Vm = b.Vm;
  k.Aj = b.Aj;
  k.j = b.j;
  k.l = b.l;
  return k;
}

struct LastNetwork {
  GatherKey key;
  Network net;
  bool valid = false;
  // Names this circuit for the stamps kept from step to step (KeepKey): new whenever a
  // gather finds other arrays or other branches than the last one, and at a run's start.
  uint64_t generation = 0;
  BranchStamp update;  // the record of FuncCompo's calls, made ready anew for each
  // The update passes that a successful Newton call leaves to come: op 5 over branches
  // 0 … b − 1, then op 6 over them again. A FuncCompo call that is the next of them, with
  // the block of that Newton call, needs no check that the circuit is still the one
  // gathered: the engine cannot change its circuit between its Newton call and the
  // passes that follow it. Any other call checks, and ends the sequence.
  bool passesDue = false;
  uint16_t nextOp = kOpAccept;
  int32_t nextBranch = 0;
};

// The block's own fields that the circuit was read from (those of the key that need no
// dereference): equal for the engine's copies of one block.
bool sameFields(const GatherKey& k, const TBlockPar& b) {
  return k.PR == b.PR && k.Pa == b.Pa && k.Gest == b.Gest && k.TAdr == b.TAdr && k.Par == b.Par && k.Am == b.Am &&
         k.Vm == b.Vm && k.Aj == b.Aj && k.j == b.j && k.l == b.l;
}

// Generations of circuits, distinct over every thread's.
std::atomic<uint64_t> circuitGenerations{0};

// Gathers the block's circuit, or (`reuse`) takes the one this thread gathered last from
// the same arrays. Null with `error` when the block does not describe a circuit.
LastNetwork* gatheredEntry(TBlockPar* block, bool reuse, std::u16string& error) {
  LastNetwork& last = threadCache<LastNetwork>();
  if (reuse && block && last.valid && last.key == keyOf(*block)) return &last;
  const bool wasValid = last.valid;
  const uint64_t generation = last.generation;
  last.valid = false;
  last.passesDue = false;
  last.generation = 0;
  if (!last.net.gather(block, error)) return nullptr;
  const GatherKey key = keyOf(*block);
  last.generation = wasValid && generation != 0 && last.key == key && last.net.sameAsBefore() ? generation
                                                                                              : ++circuitGenerations;
  last.key = key;
  last.valid = true;
  return &last;
}

}  // namespace

bool newton(TBlockPar* block) {
  std::u16string error;
  LastNetwork* last = gatheredEntry(block, false, error);
  if (!last) {
    if (block) {
      block->Err = 1;
      postMessage(block->PR, u"Newton: " + error);
    }
    return true;
  }
  const Network& net = last->net;
  if (!(block->T > 0) || !std::isfinite(block->T) || !std::isfinite(block->Dxt)) {
    block->Err = 1;
    postMessage(block->PR, u"Newton: the step length " + floatToText(block->T) + u" s at t = " +
                               floatToText(block->Dxt) + u" s is not a positive time");
    return true;
  }
  // The first call of a sub-step integrates all of it; a further call for the same
  // sub-step means that the first one failed, and it fails again at once.
  if (block->Ni > 1) {
    block->Err = 1;
    return true;
  }
  const BlockArrays& a = net.arrays();
  const int b = net.branches();
  const bool runStart = startsAtZero(*block);
  if (runStart && block->iB <= 1) {
    restartRun(block->PR);
    forgetFaultedRun(block->PR);
  }
  // A component that faulted in this run is not called again: its reason has been given,
  // and every later sub-step of the run fails at once.
  if (runFaulted(block->PR)) {
    block->Err = 1;
    return true;
  }
  // A run's start (or its first point again) may come with other values at the same
  // addresses: nothing kept from before stands.
  if (runStart) last->generation = ++circuitGenerations;
  last->net.setCircuit(last->generation);
  StepperScratch& scratch = threadCache<StepperScratch>();
  State& x = scratch.x;
  // The gather checked that the per-branch arrays have b elements at least.
  x.v.assign(a.Par.at(0), a.Par.at(0) + b);
  x.i.assign(a.Am.at(0), a.Am.at(0) + b);
  RunMemory mem;
  {
    std::lock_guard<std::mutex> g(memoryLock());
    auto& all = memories();
    if (all.size() >= kMaxRunMemories && all.find(block->PR) == all.end()) all.clear();
    mem = std::move(all[block->PR]);
  }
  count(counters().calls);
  Stepper stepper(net, *block, scratch, last->generation);
  std::u16string why;
  const double t1 = block->Dxt, t0 = block->Dxt - block->T;
  Stepper::Result r = stepper.runChecked(runStart ? 0.0 : t0, t1, runStart, mem, x, why);
  // A component's fault ends the sub-step, also in a call whose refusal the steps pass
  // over (the corners of the waveforms).
  if (r == Stepper::Result::Ok && !net.lastFault().empty()) {
    r = Stepper::Result::Failed;
    why = net.lastFault();
  }
  if (r != Stepper::Result::Ok) {
    block->Err = 1;
    if (r == Stepper::Result::Failed) {
      if (why.empty()) why = u"the solver could not continue";
      postMessage(block->PR, u"Newton" + at(block->Dxt) + why, withoutNumbers(why));
    }
    return true;
  }
  {
    std::lock_guard<std::mutex> g(memoryLock());
    memories()[block->PR] = std::move(mem);
  }
  // The state at the end of the sub-step, for the update passes to commit.
  std::copy(x.v.begin(), x.v.end(), a.Vm.at(0));
  std::copy(x.i.begin(), x.i.end(), a.Aj.at(0));
  last->passesDue = true;
  last->nextOp = kOpAccept;
  last->nextBranch = 0;
  return false;
}

bool funcCompo(TBlockPar* block, uint16_t op, int32_t element, double* const* currents, double* value,
               int32_t branch, char16_t* text, int32_t capacity, int16_t* code) {
  auto fail = [&](const std::u16string& why) {
    threadCache<LastNetwork>().passesDue = false;
    copyZeroTerminated(text, capacity, u"FuncCompo: " + why + u";");
    return true;
  };
  if (!code) return fail(u"no update code variable");
  std::u16string error;
  LastNetwork* last = &threadCache<LastNetwork>();
  const bool due = block && last->valid && last->passesDue && op == last->nextOp && branch == last->nextBranch &&
                   sameFields(last->key, *block);
  if (due) {
    // The next call of the passes: the one after it is due next.
    if (++last->nextBranch >= last->net.branches()) {
      last->nextBranch = 0;
      last->passesDue = last->nextOp == kOpAccept;
      last->nextOp = kOpCommit;
    }
  } else {
    last->passesDue = false;
    last = gatheredEntry(block, true, error);
  }
  // The circuit taken over must still be the block's at this branch (arrays of a run that
  // ended may be reused at the same addresses by the next).
  auto stillThere = [&](const Network& n) {
    if (branch < 0 || branch >= n.branches()) return false;
    const Branch& br = n.branch(branch);
    const RComposant* e = n.arrays().PR.at(br.element);
    const TGest* g = n.arrays().Gest.at(br.element);
    return e && g && e->Indice == branch && !g->ZeroPot && g->Sommet[0] == br.from && g->Sommet[1] == br.to &&
           n.arrays().TAdr.get(branch) == reinterpret_cast<uintptr_t>(br.calCompo);
  };
  if (!due && last && !stillThere(last->net)) last = gatheredEntry(block, false, error);
  if (!last) return fail(error);
  const Network& net = last->net;
  if (op != kOpAccept && op != kOpCommit) return fail(u"operation " + decimal(op) + u" is not 5 or 6");
  if (branch < 0 || branch >= net.branches() || net.branch(branch).element != element)
    return fail(u"element " + decimal(element) + u" is not branch " + decimal(branch));
  const BlockArrays& a = net.arrays();
  if (op == kOpCommit) {
    const double current = a.Aj.get(branch);
    if (!DynVar<double>(currents).write(branch, current))
      return fail(u"the branch-current array has no element " + decimal(branch));
    if (value) *value = current;
  }
  BranchStamp& s = last->update;
  clearOutputs(s);
  s.v = a.Vm.get(branch);
  s.i = a.Aj.get(branch);
  if (!net.stamp(branch, op, s, error, block)) return fail(error);
  *code = s.code;
  // Nearly every call has nothing to hand over.
  if (anyMessagesPending()) copyZeroTerminated(text, capacity, takeMessages(block->PR));
  else if (text && capacity > 0) text[0] = 0;
  return false;
}

WorkCounts workCounts() {
  const Counters& c = counters();
  WorkCounts w;
  w.calls = c.calls.load(std::memory_order_relaxed);
  w.steps = c.steps.load(std::memory_order_relaxed);
  w.rejected = c.rejected.load(std::memory_order_relaxed);
  w.iterations = c.iterations.load(std::memory_order_relaxed);
  return w;
}

int32_t calCirLin(TBlockPar* block, int32_t mode, double frequency) {
  std::u16string error;
  LastNetwork* last = gatheredEntry(block, false, error);
  // Every linear solve is a circuit of its own for what the components keep: the sweep
  // gives no sign of its start, and a new one may find other values at the same addresses.
  if (last) last->net.setCircuit(++circuitGenerations);
  const Network* gatheredNet = last ? &last->net : nullptr;
  if (!gatheredNet) {
    if (block) postMessage(block->PR, u"CalCirLin: " + error);
    return kLinearBadCall;
  }
  const Network& net = *gatheredNet;
  if (mode != -1 || !(frequency >= 0) || !std::isfinite(frequency)) {
    postMessage(block->PR, u"CalCirLin: mode " + decimal(mode) + u" at " + floatToText(frequency) + u" Hz is not a linear solve");
    return kLinearBadCall;
  }
  const BlockArrays& a = net.arrays();
  const int b = net.branches();
  std::vector<double> v(static_cast<std::size_t>(b)), i(static_cast<std::size_t>(b));

  if (frequency == 0 && block->T > 0 && std::isfinite(block->T)) {
    // The time domain's linear mode: one solve linearised at the history, accepted at once.
    for (int n = 0; n < b; ++n) {
      v[static_cast<std::size_t>(n)] = a.Par.get(n);
      i[static_cast<std::size_t>(n)] = a.Am.get(n);
    }
    StampSet stamps;
    bool nonlinear = false;
    if (!stampAll(net, transientPass(*block), v, i, stamps, nonlinear, error)) {
      postMessage(block->PR, u"CalCirLin" + at(block->Dxt) + error, error);
      return kLinearRefused;
    }
    Solution<double> sol;
    SolveReport report;
    const bool ok = solveLinear(net, stamps.st, sol, report);
    postWarnings(block->PR, u"CalCirLin" + at(block->Dxt), report);
    if (!ok) {
      postMessage(block->PR, u"CalCirLin" + at(block->Dxt) + report.error, report.error);
      return kLinearSingular;
    }
    for (int n = 0; n < b; ++n) {
      a.Vm.set(n, sol.v[static_cast<std::size_t>(n)]);
      a.Par.set(n, sol.v[static_cast<std::size_t>(n)]);
      a.Am.set(n, sol.i[static_cast<std::size_t>(n)]);
      a.Aj.set(n, sol.i[static_cast<std::size_t>(n)]);
    }
    return kLinearOk;
  }

  // Small signal: first the operating point, when a branch depends on it. A failure here
  // ends the sweep at once, so its reason is delivered every time.
  const std::u16string where = u"CalCirLin at " + floatToText(frequency) + u" Hz: ";
  Pass dc;
  dc.op = kOpDc;
  bool nonlinear = false;
  GroundTies ties;
  {
    StampSet stamps;
    if (!stampAll(net, dc, v, i, stamps, nonlinear, error)) {
      postMessage(block->PR, where + error, error, Repeats::Delivered);
      return kLinearRefused;
    }
    if (nonlinear && !tieFloatingNodes(net, stamps.st, ties, error)) {
      postMessage(block->PR, where + u"operating point: " + error, error, Repeats::Delivered);
      return kLinearNoOperatingPoint;
    }
    if (!ties.nodes.empty()) postNotice(block->PR, where + u"operating point: " + error, error);
  }
  bool converged = !nonlinear;
  for (int k = 0; k < kOperatingPointIterations && !converged; ++k) {
    SolveReport report;
    const Outcome o = iterate(net, dc, v, i, nonlinear, report, nullptr, nullptr, nullptr, nullptr, Restamp::All,
                              nullptr, ties.nodes.empty() ? nullptr : &ties);
    postWarnings(block->PR, where + u"operating point: ", report);
    if (o == Outcome::Failed) {
      postMessage(block->PR, where + u"operating point: " + report.error, report.error, Repeats::Delivered);
      return report.error.find(u"refused") != std::u16string::npos ? kLinearRefused : kLinearSingular;
    }
    converged = o == Outcome::Converged;
  }
  if (!converged) {
    const std::u16string why = u"the operating point did not converge in " + decimal(kOperatingPointIterations) + u" iterations";
    postMessage(block->PR, where + why, why, Repeats::Delivered);
    return kLinearNoOperatingPoint;
  }

  using C = std::complex<double>;
  std::vector<LinearBranch<C>> st(static_cast<std::size_t>(b));
  for (int n = 0; n < b; ++n) {
    BranchStamp s;
    s.frequency = frequency;
    s.v = v[static_cast<std::size_t>(n)];
    s.i = i[static_cast<std::size_t>(n)];
    if (!net.stamp(n, kOpAc, s, error)) {
      postMessage(block->PR, where + error, error, Repeats::Delivered);
      return kLinearRefused;
    }
    LinearBranch<C>& l = st[static_cast<std::size_t>(n)];
    l.form = s.form;
    l.y = C(s.yRe, s.yIm);
    l.src = C(s.srcRe, s.srcIm);
    for (int q = 0; q < s.mutualCount; ++q)
      l.mutual.emplace_back(s.mutual[q].branch, C(s.mutual[q].re, s.mutual[q].im));
  }
  Solution<C> sol;
  SolveReport report;
  const bool ok = solveLinear(net, st, sol, report);
  postWarnings(block->PR, where, report);
  if (!ok) {
    postMessage(block->PR, where + report.error, report.error, Repeats::Delivered);
    return kLinearSingular;
  }
  for (int n = 0; n < b; ++n) {
    a.Am.set(n, sol.i[static_cast<std::size_t>(n)].real());
    a.Aj.set(n, sol.i[static_cast<std::size_t>(n)].imag());
    a.Vm.set(n, sol.v[static_cast<std::size_t>(n)].real());
    a.Vj.set(n, sol.v[static_cast<std::size_t>(n)].imag());
  }
  return kLinearOk;
}

}  // namespace kv::bench::solver
