// The frequency-response engine's sweep. Sections: helpers; prologue and per-run arrays;
// the sweep and one point; end-of-run routine and journal line.
//
// Every step returns true to go on; false means the sweep is over and end_ says how.
#include "freqmeter/core/SweepEngine.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>

#include "plugin/SiblingApi.h"
#include "plugin/core/TextFields.h"
#include "engine/core/EngineTexts.h"

namespace kv {

namespace {
constexpr const char16_t* kMathLockMissing = u"0101;Kavorel.dll;MathLock=nil, error = 15";
constexpr const char16_t* kCalCirLinMissing = u"0101;Kavorel.dll;CalCirLin=nil, error = 16";
constexpr int32_t kLinearMode = -1;  // second argument of CalCirLin

uint64_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

std::u16string calCirLinFailure(int32_t result, int32_t point, double hertz) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, hertz, std::chars_format::scientific, 3);
  std::string f(buf, r.ec == std::errc() ? r.ptr : buf);
  for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u"CalCirLin error " + decimal(result) + u" at point " + decimal(point) + u" (" + toU16(f) + u" Hz)";
}

SweepEngine::SweepEngine(TFVarDll& rec, circuit::Environment& env, SweepWindow& window, SweepPorts& ports)
    : EngineBase(env, rec.FParms), rec_(rec), window_(window), ports_(ports) {}

// ---- Helpers ----------------------------------------------------------------------------

bool SweepEngine::report(std::u16string reason, Reason kind) {
  s1_ = std::move(reason);
  if (kind == Reason::Error && !s1_.empty()) window_.setPanel1(s1_);
  endOfRun();
  return finish(RunEnd::Reported);
}

void SweepEngine::onFault(const std::u16string& text) { window_.setPanel1(text); }

void SweepEngine::fillBlock() {
  BlkPar_.j = b_ - 1;
  BlkPar_.l = l_;
  BlkPar_.JNbrComposant = rec_.JNbrComposant;
  BlkPar_.iB = 1;
  BlkPar_.T = 0;  // the frequency travels as an argument of CalCirLin
  BlkPar_.Auto = auto_ ? 1 : 0;
  BlkPar_.Err = 1;
  BlkPar_.VPci = param(param::VPci);
  BlkPar_.Dxt = 0;
  BlkPar_.VTa = VTa_;
  BlkPar_.NumLg = language();
}

// ---- Run --------------------------------------------------------------------------------

RunEnd SweepEngine::execute() noexcept {
  RunEnd end = RunEnd::Fault;
  try {
    run();
    end = end_;
  } catch (const std::exception& e) {
    ownFault("Frequency engine", e.what());
  } catch (...) {
    ownFault("Frequency engine", "unknown exception");
  }
  try { window_.engineEnded(); } catch (...) {}
  return end;
}

bool SweepEngine::run() {
  if (!prologue() || !allocateArrays()) return false;

  auto mathLock = reinterpret_cast<api::MathLockFn>(solver(api::kMathLock));
  if (!mathLock) return missing(kMathLockMissing);
  if (!foreign([&] { hMutex_ = mathLock(); })) return fault(api::kMathLock);
  T_ = 1.0;
  // Fq and iHaut are read here only: turning the range knob mid-sweep keeps the step.
  rec_.Dt = window_.lineaire() ? (rec_.Fq - 1) / kSweepPoints : std::pow(10.0, rec_.iHaut / double{kSweepPoints});

  for (int32_t n = 1;; ++n) {
    if (!point(n)) return false;
    if (n >= kSweepPoints) {
      window_.setPanel0(window_.text(txt::StandardEnd));
      return report(window_.text(txt::TimeReached), Reason::Normal);
    }
  }
}

// ---- Prologue and per-run arrays --------------------------------------------------------

bool SweepEngine::prologue() {
  rec_.JNbrComposant = 0;
  VTa_ = param(param::VTa);
  ActivJournal_ = param(param::Journal) == 1.0;
  PtInter_ = ActivJournal_;

  circuit::Input in;
  in.PA = rec_.PFA;
  in.PD = rec_.PFD;
  in.Parms = rec_.FParms;
  in.INbrComposant = rec_.INbrComposant;
  in.IPosDroit = rec_.IPosDroit;
  switch (circuit::assemble(in, circuit::Engine::Frequency, env_, circuit_)) {
    case circuit::Outcome::Complete: break;
    case circuit::Outcome::Failed: return report(circuit_.s1);
    case circuit::Outcome::Aborted:
      // A fault inside RInCompo or InitParCompo: the window stays on; say why.
      if (!circuit_.s1.empty()) window_.setPanel1(circuit_.s1);
      return finish(RunEnd::Aborted);
  }
  rec_.JNbrComposant = circuit_.JNbrComposant;
  rec_.JCompo = circuit_.JCompo;
  l_ = circuit_.l;
  b_ = circuit_.b;
  Err_ = circuit_.Err;
  BlkPar_.TAdr = circuit_.TAdr.firstAddress();
  BlkPar_.Gest = circuit_.Gest.firstAddress();
  BlkPar_.A = circuit_.TA.address();
  BlkPar_.C = circuit_.TC.address();
  return true;
}

bool SweepEngine::allocateArrays() {
  const int64_t b = b_ < 0 ? -1 : b_;
  const int64_t components = int64_t{rec_.INbrComposant} + 1;
  for (DynOwned<double>* a : {&TV_, &TVj_, &AV_, &AVj_, &TX_, &TXJ_})
    if (!a->resize(b)) return report(u"! Error SetLength TV at VTj or TX and TXj");
  BlkPar_.Vm = TV_.firstAddress();
  BlkPar_.Vj = TVj_.firstAddress();
  BlkPar_.Am = AV_.firstAddress();
  BlkPar_.Aj = AVj_.firstAddress();
  if (!TP2_.resize(components)) return report(u"! Error SetLength TP2");
  TP2_.fill(VTa_);
  if (!TP_.resize(b)) return report(u"! Error SetLength TP");
  BlkPar_.Par = TP_.firstAddress();
  BlkPar_.Par2 = TP2_.firstAddress();

  BlkPar_.Pa = addressOf(rec_.PFA);
  BlkPar_.PR = circuit_.PR.address();
  BlkPar_.PD = addressOf(rec_.PFD);
  BlkPar_.Parms = addressOf(rec_.FParms);
  BlkPar_.Termine = ports_.stopFlagAddress();
  return true;
}

// ---- One point --------------------------------------------------------------------------

bool SweepEngine::point(int32_t n) {
  if (ports_.stopRequested()) return finish(RunEnd::Stopped);
  VTa_ = param(param::VTa);
  ActivJournal_ = param(param::Journal) == 1.0;
  PtInter_ = ActivJournal_;
  auto_ = param(param::Auto) != 0;
  TX_.fill(0.0);
  TXJ_.fill(0.0);
  if (param(param::Mode) == 2.0) {  // 0 Hz from here on: neither step moves T away from 0
    T_ = 0;
    rec_.Dt = 0;
  }
  TV_.fill(0.0);
  TVj_.fill(0.0);
  AV_.fill(0.0);
  AVj_.fill(0.0);
  fillBlock();

  int32_t result = 0;
  {
    LockHold hold(ports_, hMutex_);
    // A failed wait would hand the window a point of 0 A that was never computed.
    if (!hold.held())
      return report(u"Solver lock wait failed before CalCirLin at point " + decimal(n));
    auto calCirLin = reinterpret_cast<api::CalCirLinFn>(solver(calCirLin_));
    if (!calCirLin) {
      hold.release();
      return missing(kCalCirLinMissing);
    }
    if (!foreign([&] { result = calCirLin(&BlkPar_, kLinearMode, T_); })) {
      hold.release();
      return fault(api::kCalCirLin);
    }
  }
  if (result != 0) return report(calCirLinFailure(result, n, T_));
  for (int64_t i = 0, m = AV_.size(); i < m; ++i) {
    TX_[i] = AV_[i];
    TXJ_[i] = AVj_[i];
  }
  // A stop while the solver ran: the point just solved is not sent; nothing failed, so
  // there is no reason to journal.
  if (ports_.stopRequested()) return report(u"", Reason::Normal);

  const RComposant* e = circuit_.PR.view().at(rec_.JCompo);
  if (!e) return report(u"! Meter element " + decimal(rec_.JCompo) + u" outside the element list");
  float re = 0.0f, im = 0.0f;
  if (e->Indice >= 0) {
    const double* x = TX_.view().at(e->Indice);
    const double* y = TXJ_.view().at(e->Indice);
    if (!x || !y) return report(u"! Meter branch " + decimal(e->Indice) + u" outside the " + decimal(b_) + u" branches");
    re = static_cast<float>(*x);
    im = static_cast<float>(*y);
  }
  const uint64_t wParam = std::bit_cast<uint32_t>(re);
  const int64_t lParam = static_cast<int32_t>(std::bit_cast<uint32_t>(im));
  ports_.sendPoint(wParam, lParam);

  // The step stays as set up; only the operation follows the check box.
  if (window_.lineaire()) T_ += rec_.Dt;
  else T_ *= rec_.Dt;
  return true;
}

// ---- End-of-run routine and journal line ------------------------------------------------

void SweepEngine::endOfRun() {
  window_.powerControlOff();
  std::u16string notice = window_.text(txt::End);
  notice += window_.shortDate();
  notice += window_.text(txt::Time);
  notice += window_.longTime();
  window_.setPanel0(notice);
  ActivJournal_ = PtInter_;
  journalLine();
  window_.defaultCursor();
  if (ActivJournal_) window_.sendToHost(std::u16string(kNoticePrefix) + window_.panel0(), kKindEndNotice);
}

void SweepEngine::journalLine() {
  if (s1_.empty()) return;
  s1_ = window_.caption() + u":" + s1_;
  if (ActivJournal_)
    window_.sendToHost(std::u16string(kJournalPrefix) + u"*" + s1_ + u" " + window_.longTime(), kKindJournal);
}

}  // namespace kv
