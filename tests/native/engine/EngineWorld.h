// Everything both engines reach outside themselves, scripted and recorded for the tests:
// the assembly's environment with a scripted solver library, the window primitives of
// both meters, the thread ports and the solver lock. Every call is appended to `log` in
// order, so a test can check what happened, in which order, and with the lock held or not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "circuit/Assembly.h"
#include "freqmeter/core/SweepEngine.h"
#include "plugin/DynArray.h"
#include "plugin/SiblingApi.h"
#include "plugin/core/TextFields.h"
#include "timemeter/core/EngineStatus.h"
#include "timemeter/core/TransientEngine.h"

namespace kv::test {

// One element of the scripted circuit.
struct Element {
  uint32_t id = 1;           // RComposant
  bool branch = true;        // ZeroPot False
  bool linked0 = true;       // RBorne[0] linked
  bool linked1 = true;       // RBorne[1] linked
  int16_t indice = -2;       // -2: the branch number the assembly would give
};

// What the fake assembly leaves (tests/native/engine/FakeAssembly.cpp).
struct CircuitScript {
  circuit::Outcome outcome = circuit::Outcome::Complete;
  std::u16string s1;
  std::vector<Element> elements{Element{}, Element{}};  // element 0 is the meter
  uint16_t JCompo = 0;
  int32_t l = 1;
  int32_t bOverride = -1;    // ≥ 0: b the assembly reports, whatever the elements say
};

struct HostText {
  std::u16string text;
  int kind;
  bool operator==(const HostText&) const = default;
};

inline std::string narrowText(std::u16string_view s) { return narrow(s); }

// A FuncCompo answer.
struct Update {
  bool fail = false;
  int16_t code = 4;
  std::u16string messages;  // left in Ano
};

struct World : circuit::Environment, StatusWindow, SweepWindow, TransientPorts, SweepPorts {
  // ---- Script -----------------------------------------------------------------------
  CircuitScript circuitScript;
  std::set<std::string> missingFunctions;
  // Newton: true = no convergence. Default: converges.
  std::function<bool(TBlockPar&)> newton = [](TBlockPar&) { return false; };
  // FuncCompo: default code 4, no messages.
  std::function<Update(TBlockPar&, uint16_t op, int32_t element, int32_t branch)> funcCompo =
      [](TBlockPar&, uint16_t, int32_t, int32_t) { return Update{}; };
  std::function<int32_t(TBlockPar&, double frequency)> calCirLin = [](TBlockPar&, double) { return 0; };
  std::vector<LockWait> lockWaits;  // results of the first waits; Acquired after them
  bool lineaireBox = false;
  std::function<void()> onTimeBaseCheck;  // runs inside 0x401
  std::function<void()> onPoint;          // runs inside 0x400, after it is recorded
  bool paused = false;                    // the window's pause; a stop request ends it
  bool stopWhilePaused = false;           // power-off arrives while paused
  bool allumeField = false;
  const double* dxt2 = nullptr;           // rec.Dxt2 of the time-domain run, for points

  // ---- Record -----------------------------------------------------------------------
  std::vector<std::string> log;
  std::vector<HostText> host;
  std::vector<float> points;
  std::vector<double> pointTimes;
  std::vector<std::pair<uint64_t, int64_t>> sweepPoints;
  std::vector<double> frequencies;        // argument of every CalCirLin call
  std::vector<TBlockPar> newtonCalls;     // the block as Newton received it
  std::u16string panel;
  std::u16string panel1;                  // engine messages
  uint8_t stopFlag = 0;
  bool lockHeld = false;
  int lockCalls = 0;
  int violations = 0;                     // solver called without the lock, pause with it

  World() { telquard = 0x7e1; language = 9; }

  void stop() { stopFlag = 1; }
  int count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }
  bool logged(const std::string& entry) const { return count(entry) > 0; }

  // ---- Environment --------------------------------------------------------------------
  void* find(uint64_t module, const char* name) override;
  std::u16string text(uint16_t n) override {
    switch (n) {
      case 57: return u" time ";
      case 104: return u"Number of points reached";
      case 106: return u"CalCompo error";
      case 107: return u"Return Ok error:";
      case 145: return u"Time reached";
      case 168: return u"Off";
      case 222: return u"End ";
      case 224: return u"Standard end";
      default: return u"text" + decimal(n);
    }
  }
  void sendToHost(std::u16string_view t, int kind) override {
    host.push_back({std::u16string(t), kind});
    log.push_back("host:" + narrow(t));
  }

  // ---- Window primitives ----------------------------------------------------------------
  void powerControlsOff() override { log.push_back("powerOff"); }
  void powerControlOff() override { log.push_back("powerOff"); }
  std::u16string caption() override { return u"Meter Ins1"; }
  void setPanel0(std::u16string_view t) override {
    panel = t;
    log.push_back("panel:" + narrow(t));
  }
  std::u16string panel0() override { return panel; }
  void setPanel1(std::u16string_view t) override {
    panel1 = t;
    log.push_back("panel1:" + narrow(t));
  }
  bool allume() override { return allumeField; }
  void defaultCursor() override { log.push_back("cursor"); }
  std::u16string shortDate() override { return u"22/12/2026"; }
  std::u16string longTime() override { return u"19:03:43"; }
  void hostExternalTimeBase(bool on) override { log.push_back(on ? "0x402(1)" : "0x402(0)"); }
  std::u16string clockText(double seconds) override { return clock(seconds); }
  static std::u16string clock(double seconds) {
    char b[40];
    std::snprintf(b, sizeof b, "%.12g s", seconds);
    return toU16(b);
  }
  bool lineaire() override { return lineaireBox; }
  void engineEnded() override { log.push_back("engineEnded"); }

  // ---- Ports ----------------------------------------------------------------------------
  bool stopRequested() override { return stopFlag != 0; }
  uint64_t stopFlagAddress() override { return reinterpret_cast<uintptr_t>(&stopFlag); }
  void waitWhilePaused() override {
    if (lockHeld) ++violations;
    if (!paused) return;
    log.push_back("paused");
    if (stopWhilePaused) stopFlag = 1;
    paused = false;
  }
  void sendTimeBaseCheck() override {
    log.push_back("0x401");
    if (onTimeBaseCheck) onTimeBaseCheck();
  }
  void sendPoint(uint32_t bits) override {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    points.push_back(f);
    pointTimes.push_back(dxt2 ? *dxt2 : 0.0);
    log.push_back("0x400");
    if (onPoint) onPoint();
  }
  void sendPoint(uint64_t wParam, int64_t lParam) override {
    sweepPoints.emplace_back(wParam, lParam);
    log.push_back("0x400");
    if (onPoint) onPoint();
  }
  LockWait waitLock(uint64_t handle) override {
    if (lockHeld || handle != kMutex) ++violations;
    const LockWait w = lockCalls < static_cast<int>(lockWaits.size()) ? lockWaits[lockCalls] : LockWait::Acquired;
    ++lockCalls;
    if (w != LockWait::Failed) lockHeld = true;
    return w;
  }
  void releaseLock(uint64_t handle) override {
    if (!lockHeld || handle != kMutex) ++violations;
    lockHeld = false;
  }

  static constexpr uint64_t kMutex = 0x5150;
};

// The world the solver functions of the current test reach.
inline World*& current() {
  static World* w = nullptr;
  return w;
}

// Installs a world for the solver functions for the lifetime of a test.
struct WorldScope {
  explicit WorldScope(World& w) { current() = &w; }
  ~WorldScope() { current() = nullptr; }
};

namespace solver {
inline uint64_t mathLock() {
  current()->log.push_back("MathLock");
  return World::kMutex;
}
inline uint8_t newton(TBlockPar* b) {
  World& w = *current();
  if (!w.lockHeld) ++w.violations;
  w.newtonCalls.push_back(*b);
  w.log.push_back("Newton");
  return w.newton(*b) ? 1 : 0;
}
inline uint8_t funcCompo(TBlockPar* b, uint16_t op, int32_t element, double* const* currents,
                         double* value, int32_t branch, uint8_t flag, char16_t* text,
                         int32_t capacity, int16_t* code) {
  World& w = *current();
  if (!w.lockHeld || currents == nullptr || value == nullptr || flag != 1 || capacity != 5000 || text[0] != 0)
    ++w.violations;
  w.log.push_back("FuncCompo" + std::to_string(op));
  const Update u = w.funcCompo(*b, op, element, branch);
  copyZeroTerminated(text, capacity, u.messages);
  *code = u.code;
  return u.fail ? 1 : 0;
}
inline int32_t calCirLin(TBlockPar* b, int32_t mode, double frequency) {
  World& w = *current();
  if (!w.lockHeld || mode != -1) ++w.violations;
  w.frequencies.push_back(frequency);
  w.log.push_back("CalCirLin");
  return w.calCirLin(*b, frequency);
}
}  // namespace solver

inline void* World::find(uint64_t module, const char* name) {
  if (module != telquard || missingFunctions.count(name)) return nullptr;
  const std::string n = name;
  if (n == api::kMathLock) return reinterpret_cast<void*>(&solver::mathLock);
  if (n == api::kNewton) return reinterpret_cast<void*>(&solver::newton);
  if (n == api::kFuncCompo) return reinterpret_cast<void*>(&solver::funcCompo);
  if (n == api::kCalCirLin) return reinterpret_cast<void*>(&solver::calCirLin);
  return nullptr;
}

// The branch arrays of a block.
inline DynVar<double> branchArray(uint64_t first) {
  // The block carries element-0 addresses; a DynVar needs a variable holding one.
  static thread_local double* slots[8];
  static thread_local int next = 0;
  double*& slot = slots[next++ % 8];
  slot = reinterpret_cast<double*>(static_cast<uintptr_t>(first));
  return DynVar<double>(&slot);
}

// A parameter vector in the host's layout, with the settings the engines read.
struct Params {
  DynOwned<double> v;
  explicit Params(int64_t n = 30) { v.resize(n); }
  Params& set(int i, double x) {
    v[i] = x;
    return *this;
  }
};

}  // namespace kv::test
