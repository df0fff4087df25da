// The time-domain engine's run. Sections: helpers; prologue and per-run arrays; the point
// loop; Newton solve, subdivision and update passes; linear solve; hand-over.
//
// Every step returns true to go on; false means the run is over and end_ says how.
#include "timemeter/core/TransientEngine.h"

#include <bit>
#include <cmath>
#include <exception>
#include <limits>

#include "plugin/SiblingApi.h"
#include "plugin/core/TextFields.h"

namespace kv {

namespace {
constexpr const char16_t* kMathLockMissing = u"0101;Drelix.dll; MathLock=nil, error = 7";
constexpr const char16_t* kNewtonMissing = u"0101;Drelix.dll; Newton=nil, error = 8";
constexpr const char16_t* kFuncCompoMissing = u"0101;Drelix.dll; FuncCompo=nil, error = 9";
constexpr const char16_t* kCalCirLinMissing = u"0101;Kavorel.dll;CalCirLin=nil, error = 6";

constexpr uint16_t kFirstPass = 5;
constexpr uint16_t kSecondPass = 6;
constexpr int32_t kLinearMode = -1;  // second argument of CalCirLin

uint64_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The block as each FuncCompo call receives it: a fresh copy of the whole. clang makes a
// library call of a plain 192-byte copy (about a fifth of the engine's own time per point
// in kvbench_engine), and inlined piece after piece, loads and stores alternating, the
// copy was slower still; loaded whole before any of it is stored, it is cheaper than the
// call. The empty asm statements keep clang from turning it back into the call. gcc
// copies the plain assignment well (it is slower this way there).
inline void copyBlock(TBlockPar& to, const TBlockPar& from) {
#if defined(__clang__) && defined(__x86_64__)
  using Piece = long long __attribute__((vector_size(16), aligned(1)));
  constexpr size_t kPieces = sizeof(TBlockPar) / sizeof(Piece);
  static_assert(sizeof(TBlockPar) % sizeof(Piece) == 0);
  const Piece* source = reinterpret_cast<const Piece*>(&from);
  Piece* target = reinterpret_cast<Piece*>(&to);
  Piece v[kPieces];
  for (size_t i = 0; i < kPieces; ++i) {
    v[i] = source[i];
    asm("" : "+x"(v[i]));
  }
  for (size_t i = 0; i < kPieces; ++i) target[i] = v[i];
#else
  to = from;
#endif
}

// The host's name of element k ("R3": its component's type name and rank), for the text
// of a fault in a call made for it; empty when the records do not hold it.
std::u16string elementName(const circuit::Circuit& c, AComposant* const* components, int32_t k) {
  const RComposant* e = c.PR.view().at(k);
  const AComposant* owner = e ? DynVar<AComposant>(components).at(e->AffiCompo) : nullptr;
  if (!owner) return {};
  return fieldText(owner->RTypCompo, kTypeNameUnits) + decimal(owner->RangCompo);
}
}  // namespace

int32_t ceilInt32(double x) {
  if (std::isnan(x)) return 0;
  const double c = std::ceil(x);
  if (c >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (c <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(c);
}

TransientEngine::TransientEngine(TVarDll& rec, circuit::Environment& env, StatusWindow& window,
                                 TransientPorts& ports)
    : EngineBase(env, rec.Parms), rec_(rec), window_(window), ports_(ports) {}

// ---- Helpers ----------------------------------------------------------------------------

bool TransientEngine::report(std::u16string reason, Reason kind) {
  s1_ = std::move(reason);
  if (kind == Reason::Error && !s1_.empty()) window_.setPanel1(s1_);
  endOfRun(window_, rec_, s1_, PtInter_);
  return finish(RunEnd::Reported);
}

// A wait that fails leaves the solver unusable for this engine; ending the run with a text
// says so, where skipping the call would leave stale values on the screen unexplained.
bool TransientEngine::lockFailed(const char* call) {
  return report(u"Solver lock wait failed before " + toU16(call));
}

// A fault leaves the window on (the run ends without the end-of-run routine): panel 1
// says why it stopped drawing.
void TransientEngine::onFault(const std::u16string& text) { window_.setPanel1(text); }

void TransientEngine::fillBlock(int32_t iteration) {
  BlkPar_.Ni = iteration;
  BlkPar_.j = b_ - 1;
  BlkPar_.l = rec_.l;
  BlkPar_.JNbrComposant = rec_.JNbrComposant;
  BlkPar_.iB = rec_.iB;
  BlkPar_.T = rec_.T;
  BlkPar_.Auto = rec_.Auto ? 1 : 0;
  BlkPar_.Err = 0;
  BlkPar_.VPci = param(param::VPci);
  BlkPar_.Dxt = rec_.Dxt;
  BlkPar_.VTa = rec_.VTa;
  BlkPar_.NumLg = language();
}

// ---- Run --------------------------------------------------------------------------------

RunEnd TransientEngine::execute() noexcept {
  try {
    run();
    return end_;
  } catch (const std::exception& e) {
    ownFault("Time-domain engine", e.what());
  } catch (...) {
    ownFault("Time-domain engine", "unknown exception");
  }
  return RunEnd::Fault;
}

bool TransientEngine::run() {
  if (!prologue() || !allocateArrays()) return false;

  auto mathLock = reinterpret_cast<api::MathLockFn>(solver(api::kMathLock));
  if (!mathLock) return missing(kMathLockMissing);
  if (!foreign([&] { hMutex_ = mathLock(); })) return fault(api::kMathLock);

  for (;;) {
    ports_.waitWhilePaused();
    if (ports_.stopRequested()) return finish(RunEnd::Stopped);
    ports_.sendTimeBaseCheck();
    rec_.VTa = param(param::VTa);
    rec_.Ni = ceilInt32(param(param::NewtonIterations));
    rec_.ActivJournal = param(param::Journal) == 1.0;
    PtInter_ = rec_.ActivJournal;
    rec_.iB = 1;
    rec_.T = rec_.Dt / 30;
    const bool solved = param(param::Mode) == 2.0 ? solveLinear() : solveNewton();
    if (!solved || !handOver()) return false;
  }
}

// ---- Prologue and per-run arrays --------------------------------------------------------

bool TransientEngine::prologue() {
  rec_.JNbrComposant = 0;
  rec_.VTa = param(param::VTa);
  rec_.Dt = rec_.BoolT ? param(param::ExternalTimeBase) : rec_.XDt;
  rec_.Ni = ceilInt32(param(param::NewtonIterations));
  rec_.ActivJournal = param(param::Journal) == 1.0;
  PtInter_ = rec_.ActivJournal;

  circuit::Input in;
  in.PA = rec_.PA;
  in.PD = rec_.PD;
  in.Parms = rec_.Parms;
  in.INbrComposant = rec_.INbrComposant;
  in.IPosDroit = rec_.IPosDroit;
  switch (circuit::assemble(in, circuit::Engine::Transient, env_, circuit_)) {
    case circuit::Outcome::Complete: break;
    case circuit::Outcome::Failed: return report(circuit_.s1);
    case circuit::Outcome::Aborted:
      // A fault inside RInCompo, InitParCompo or CycMat: the window stays on; say why.
      if (!circuit_.s1.empty()) window_.setPanel1(circuit_.s1);
      return finish(RunEnd::Aborted);
  }
  rec_.JNbrComposant = circuit_.JNbrComposant;
  rec_.JCompo = circuit_.JCompo;
  rec_.l = circuit_.l;
  rec_.FTailleMo = circuit_.FTailleMo;
  Err_ = circuit_.Err;
  b_ = circuit_.b;
  BlkPar_.TAdr = circuit_.TAdr.firstAddress();
  BlkPar_.Gest = circuit_.Gest.firstAddress();
  BlkPar_.A = circuit_.TA.address();
  BlkPar_.C = circuit_.TC.address();
  planPasses();
  return true;
}

bool TransientEngine::allocateArrays() {
  const int64_t b = b_ < 0 ? -1 : b_;
  const int64_t components = int64_t{rec_.INbrComposant} + 1;
  for (DynOwned<double>* a : {&TV_, &TVj_, &TX_, &TVp_, &AV_, &AVj_, &VTi_})
    if (!a->resize(b)) return report(u"! Error SetLength TV at VTi");
  BlkPar_.Vm = TV_.firstAddress();
  BlkPar_.Am = AV_.firstAddress();
  BlkPar_.Vj = TVj_.firstAddress();
  BlkPar_.Aj = AVj_.firstAddress();
  if (!TP2_.resize(components) || !VTp2_.resize(components)) return report(u"! Error SetLength TP2 at VTp2");
  TP2_.fill(rec_.VTa);
  VTp2_.fill(rec_.VTa);
  if (!TP_.resize(b) || !VTp_.resize(b)) return report(u"! Error SetLength TP at VTp");
  BlkPar_.Par = TP_.firstAddress();
  BlkPar_.Par2 = TP2_.firstAddress();
  if (!Ano_.resize(static_cast<int64_t>(kAnoUnits))) return report(u"! Error SetLength Ano");

  BlkPar_.Pa = addressOf(rec_.PA);
  BlkPar_.PR = circuit_.PR.address();
  BlkPar_.PD = addressOf(rec_.PD);
  BlkPar_.Parms = addressOf(rec_.Parms);
  BlkPar_.Termine = ports_.stopFlagAddress();

  rec_.Dxt = rec_.Dt / 30;
  rec_.Dxt2 = rec_.Dxt;
  return true;
}

// ---- Newton solve, subdivision, update passes -------------------------------------------

bool TransientEngine::solveNewton() {
  i5_ = 0;
  do {
    Err_ = false;
    MaxPt_ = ceilInt32(param(param::MaxSubSteps));
    rec_.Auto = param(param::Auto) != 0;
    for (int32_t k = 1; k <= rec_.Ni; ++k) {
      fillBlock(k);
      ports_.waitWhilePaused();
      {
        LockHold hold(ports_, hMutex_);
        if (!hold.held()) return lockFailed(api::kNewton);
        auto newton = reinterpret_cast<api::NewtonFn>(solver(newton_));
        if (!newton) {
          hold.release();
          return missing(kNewtonMissing);
        }
        uint8_t failed = 0;
        if (!foreign([&] { failed = newton(&BlkPar_); })) {
          hold.release();
          return fault(api::kNewton);
        }
        if (failed) BlkPar_.Err = 1;
      }
      if (!BlkPar_.Err) break;
      if (ports_.stopRequested()) return report(u"", Reason::Normal);
    }
    if (BlkPar_.Err) {
      if (!subdivide()) return false;
    } else {
      if (!updatePasses()) return false;
      rec_.ActivJournal = PtInter_;
      ++i5_;
      rec_.Dxt += rec_.T;
    }
  } while (i5_ != rec_.iB);

  // The state at the end of a Newton point is where a later subdivision starts again.
  for (int64_t i = 0, n = TV_.size(); i < n; ++i) {
    TVp_[i] = TV_[i];
    VTp_[i] = TP_[i];
    VTi_[i] = AV_[i];
  }
  for (int64_t i = 0, n = TP2_.size(); i < n; ++i) VTp2_[i] = TP2_[i];
  return true;
}

bool TransientEngine::subdivide() {
  if (ports_.stopRequested()) return report(u"", Reason::Normal);
  // Compared in 64 bits: iB may not wrap around before it passes a very large MaxPt.
  const int64_t doubled = int64_t{rec_.iB} * 2;
  if (doubled > MaxPt_) return report(window_.text(txt::PointsReached));
  rec_.iB = static_cast<int32_t>(doubled);
  i5_ = 0;
  rec_.T = rec_.Dt / (30.0 * rec_.iB);
  rec_.Dxt = rec_.Dxt2 - rec_.T * (rec_.iB - 1);
  for (int64_t i = 0, n = TV_.size(); i < n; ++i) {
    TV_[i] = TVp_[i];
    TP_[i] = VTp_[i];
    AV_[i] = VTi_[i];
  }
  for (int64_t i = 0, n = TP2_.size(); i < n; ++i) TP2_[i] = VTp2_[i];
  return true;
}

void TransientEngine::planPasses() {
  // The element list is the assembly's and fixed for the run: the walk over it, with each
  // element's branch number, is worked out once rather than at every sub-step.
  passes_.clear();
  passEnd_.clear();
  const DynVar<TGest> gest = circuit_.Gest.view();
  const DynVar<RComposant> pr = circuit_.PR.view();
  int32_t n = -1;
  for (int32_t k = 0; k <= rec_.JNbrComposant; ++k) {
    const TGest* g = gest.at(k);
    if (!g || !pr.at(k)) {
      passEnd_ = u"! Element " + decimal(k) + u" outside the element list";
      return;
    }
    if (g->ZeroPot) continue;
    if (++n >= b_) {
      passEnd_ = u"! Branch " + decimal(n) + u" outside the " + decimal(b_) + u" branches";
      return;
    }
    passes_.push_back({k, n});
  }
}

bool TransientEngine::updatePasses() {
  // Component messages reach the journal once per point: from its last sub-step only.
  rec_.ActivJournal = (i5_ + 1 == rec_.iB) ? PtInter_ : false;
  auto funcCompo = reinterpret_cast<api::FuncCompoFn>(solver(funcCompo_));
  if (!funcCompo) return missing(kFuncCompoMissing);

  for (const uint16_t TypOp : {kFirstPass, kSecondPass}) {
    // A pause takes effect before a pass rather than between its calls: a pass is short
    // beside a user's reaction, and the check would otherwise cost every call of it.
    ports_.waitWhilePaused();
    const SolverLock::Direct lock = ports_.direct();
    passNext_ = 0;
    while (passNext_ < passes_.size()) {
      // The calls run under one guarded frame, each with the lock held around it alone.
      // The frame is left after a call that needs more than its update (a message to
      // relay, a failure, an update code out of range) and at the end of the pass;
      // passNext_ is always the step of the call in flight, so a fault names its element.
      passHeld_ = false;
      bool attention = false, lockLost = false;
      if (!foreign([&] {
            for (; passNext_ < passes_.size(); ++passNext_) {
              const int32_t k = passes_[passNext_].element, n = passes_[passNext_].branch;
              Ano_[0] = 0;
              if (lock.wait(ports_, hMutex_) == LockWait::Failed) {
                lockLost = true;
                return;
              }
              passHeld_ = true;
              TBlockPar copy;
              copyBlock(copy, BlkPar_);
              const uint8_t failed = funcCompo(&copy, TypOp, k, AV_.var(), &iq_, n, 1, Ano_.data(),
                                               static_cast<int32_t>(kAnoUnits), &Ok_);
              passHeld_ = false;
              lock.release(ports_, hMutex_);
              Err_ = failed != 0;
              if (Ano_[0] != 0 || Err_ || !applyUpdate(n)) {  // most calls say nothing
                attention = true;
                return;
              }
            }
          })) {
        if (passHeld_) lock.release(ports_, hMutex_);
        if (passNext_ < passes_.size())
          lastFault_.element = elementName(circuit_, rec_.PA, passes_[passNext_].element);
        return fault(api::kFuncCompo);
      }
      if (lockLost) return lockFailed(api::kFuncCompo);
      if (!attention) break;
      const int32_t k = passes_[passNext_].element, n = passes_[passNext_].branch;
      if (Ano_[0] != 0) relayComponentMessages(window_, rec_, Ano_.data(), kAnoUnits, s1_);
      if (Err_)
        return report(window_.text(txt::CalCompoError) + decimal(TypOp) + u"-" +
                      decimal(circuit_.PR.view().at(k)->RComposant));
      if (!applyUpdate(n)) return report(window_.text(txt::ReturnOkError) + decimal(Ok_));
      ++passNext_;
    }
    // An element list that does not match the circuit ends the first pass where the walk
    // meets the fault, after the calls of the elements before it.
    if (!passEnd_.empty()) return report(passEnd_);
  }
  return true;
}

// The update code Ok_ applied to branch n; false for a code out of range.
bool TransientEngine::applyUpdate(int32_t n) {
  switch (Ok_) {
    case 1: AV_[n] = TV_[n]; return true;
    case 2: TP_[n] = AV_[n]; return true;
    case 3: TP_[n] = TV_[n]; return true;
    case 4: return true;
    default: return false;
  }
}

// ---- Linear solve -----------------------------------------------------------------------

bool TransientEngine::solveLinear() {
  fillBlock(BlkPar_.Ni);
  BlkPar_.Err = 1;
  BlkPar_.Auto = 0;
  ports_.waitWhilePaused();
  {
    LockHold hold(ports_, hMutex_);
    if (!hold.held()) return lockFailed(api::kCalCirLin);
    auto calCirLin = reinterpret_cast<api::CalCirLinFn>(solver(calCirLin_));
    if (!calCirLin) {
      hold.release();
      return missing(kCalCirLinMissing);
    }
    int32_t result = 1;
    if (!foreign([&] { result = calCirLin(&BlkPar_, kLinearMode, 0.0); })) {
      hold.release();
      return fault(api::kCalCirLin);
    }
    if (result == 0) BlkPar_.Err = 0;
  }
  if (BlkPar_.Err) {
    TV_.fill(0.0);
    AV_.fill(0.0);
  }
  return true;
}

// ---- Hand-over --------------------------------------------------------------------------

bool TransientEngine::handOver() {
  if (ports_.stopRequested()) return finish(RunEnd::Stopped);
  const RComposant* e = circuit_.PR.view().at(rec_.JCompo);
  if (!e) return report(u"! Meter element " + decimal(rec_.JCompo) + u" outside the element list");
  const bool linked = e->RBorne[0].LinkId != 0 && e->RBorne[1].LinkId != 0;
  const int32_t i = linked ? e->Indice : -1;
  float r1 = 0.0f;
  if (i >= 0) {
    const double* a = AV_.view().at(i);
    if (!a) return report(u"! Meter branch " + decimal(i) + u" outside the " + decimal(b_) + u" branches");
    r1 = static_cast<float>(param(param::CurrentFactor) * *a);
  }
  rec_.r1 = r1;
  ports_.sendPoint(std::bit_cast<uint32_t>(r1));

  rec_.Dxt2 += rec_.Dt / 30;
  rec_.Dxt = rec_.Dxt2;
  if (rec_.Dxt2 >= rec_.Dft) {
    window_.setPanel0(window_.text(txt::StandardEnd));
    return report(window_.text(txt::TimeReached), Reason::Normal);
  }
  return true;
}

}  // namespace kv
