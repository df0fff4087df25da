// The transient engine's own time per point — everything but the solver's work and the
// window's drawing — measured side by side with a point whose Newton calls do a realistic
// solve (a dense elimination of the circuit's branch system, as a small nodal solver
// does), in one run. The engine runs over no-op ports and a scripted solver; the circuit
// is a chain of branches built by a stand-in for the assembly.
//
// Then the solver lock's share, per element: the engine takes the lock around every solver
// call (Newton, and FuncCompo twice per branch), so a point costs 2b + Newton calls lock
// pairs. Built natively and for Windows; under wine the Windows build also measures the
// kernel mutex that telquard.dll's MathLock hands out, whose every wait and release is a
// round trip to the wine server.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include "plugin/WinSupport.h"
#endif

#include "circuit/Assembly.h"
#include "plugin/SiblingApi.h"
#include "timemeter/core/TransientEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

int gBranches = 20;
bool gRealistic = false;  // false: every solver call returns at once
enum class Lock { None, Uncontended, Kernel };
Lock gLock = Lock::None;  // the solver lock: none, a process-local mutex, a kernel mutex
int gSolveSize = 30;      // the nodal system of the circuit: branches + nodes
int gIterations = 2;  // Newton calls per sub-step until convergence
std::vector<double> gMatrix, gRhs;
double gSink = 0;

// Gaussian elimination with partial pivoting of a diagonally dominant n × n system.
// A diode-like companion model of one branch at a voltage: conductance and current.
double companion(double v, double& g) {
  const double e = std::exp(v / 0.02585);
  g = 1e-14 * e / 0.02585 + 1e-3;
  return 1e-14 * (e - 1) + 1e-3 * v;
}

// One Newton iteration of a nodal solver: every branch's companion stamped into the
// system, then a dense elimination with partial pivoting.
void solveDense(int n) {
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) gMatrix[r * n + c] = 1.0 / (1 + r + c);
    gRhs[r] = 1.0 + r;
  }
  for (int k = 0; k < gBranches; ++k) {
    double g;
    const double i = companion(0.6 + 1e-3 * k, g);
    const int a = k % n, b = (k + 1) % n;
    gMatrix[a * n + a] += g + 4;
    gMatrix[b * n + b] += g + 4;
    gMatrix[a * n + b] -= g;
    gMatrix[b * n + a] -= g;
    gRhs[a] -= i;
    gRhs[b] += i;
  }
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(gMatrix[r * n + k]) > std::fabs(gMatrix[p * n + k])) p = r;
    if (p != k) {
      for (int c = 0; c < n; ++c) std::swap(gMatrix[k * n + c], gMatrix[p * n + c]);
      std::swap(gRhs[k], gRhs[p]);
    }
    for (int r = k + 1; r < n; ++r) {
      const double f = gMatrix[r * n + k] / gMatrix[k * n + k];
      for (int c = k; c < n; ++c) gMatrix[r * n + c] -= f * gMatrix[k * n + c];
      gRhs[r] -= f * gRhs[k];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double s = gRhs[r];
    for (int c = r + 1; c < n; ++c) s -= gMatrix[r * n + c] * gRhs[c];
    gRhs[r] = s / gMatrix[r * n + r];
  }
  gSink += gRhs[0];
}

uint64_t mathLock() { return 1; }
uint8_t newton(kv::TBlockPar* b) {
  if (gRealistic) solveDense(gSolveSize);
  return b->Ni < gIterations ? 1 : 0;
}
uint8_t funcCompo(kv::TBlockPar*, uint16_t, int32_t, double* const* currents, double* value,
                  int32_t branch, uint8_t, char16_t*, int32_t, int16_t* code) {
  double g = 0;
  *value = gRealistic ? companion(0.6 + 1e-3 * (*currents)[branch], g) + g : (*currents)[branch];
  *code = 4;
  return 0;
}

struct NoOpWorld : kv::circuit::Environment, kv::StatusWindow, kv::TransientPorts {
  long pointsLeft = 0;
  uint8_t stopFlag = 0;
  void* find(uint64_t, const char* name) override {
    const std::string n = name;
    if (n == kv::api::kMathLock) return reinterpret_cast<void*>(&mathLock);
    if (n == kv::api::kNewton) return reinterpret_cast<void*>(&newton);
    if (n == kv::api::kFuncCompo) return reinterpret_cast<void*>(&funcCompo);
    return nullptr;
  }
  std::u16string text(uint16_t) override { return u"t"; }
  void sendToHost(std::u16string_view, int) override {}
  void powerControlsOff() override {}
  std::u16string caption() override { return u"c"; }
  void setPanel0(std::u16string_view) override {}
  std::u16string panel0() override { return u""; }
  void setPanel1(std::u16string_view) override {}
  bool allume() override { return false; }
  void defaultCursor() override {}
  std::u16string shortDate() override { return u""; }
  std::u16string longTime() override { return u""; }
  void hostExternalTimeBase(bool) override {}
  std::u16string clockText(double) override { return u""; }
  bool stopRequested() override { return stopFlag != 0; }
  uint64_t stopFlagAddress() override { return reinterpret_cast<uintptr_t>(&stopFlag); }
  void waitWhilePaused() override {}
  void sendTimeBaseCheck() override {}
  void sendPoint(uint32_t bits) override {
    gSink += bits & 1;
    if (--pointsLeft <= 0) stopFlag = 1;
  }
  kv::LockWait waitLock(uint64_t) override { return lockMutex(); }
  void releaseLock(uint64_t) override { unlockMutex(); }
  // As the Windows engine's ports: the update passes call the lock's functions directly.
  Direct direct() override {
    return {[](kv::SolverLock&, uint64_t) { return lockMutex(); }, [](kv::SolverLock&, uint64_t) { unlockMutex(); }};
  }
  static kv::LockWait lockMutex() {
    if (gLock == Lock::Uncontended) solverMutex().lock();
#ifdef _WIN32
    if (gLock == Lock::Kernel) WaitForSingleObject(kernelMutex(), INFINITE);
#endif
    return kv::LockWait::Acquired;
  }
  static void unlockMutex() {
    if (gLock == Lock::Uncontended) solverMutex().unlock();
#ifdef _WIN32
    if (gLock == Lock::Kernel) ReleaseMutex(kernelMutex());
#endif
  }
  static std::mutex& solverMutex() {
    static std::mutex m;
    return m;
  }
#ifdef _WIN32
  // What MathLock of telquard.dll creates: an unnamed kernel mutex.
  static HANDLE kernelMutex() {
    static const HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    return m;
  }
#endif
};

// Nanoseconds per point of a run of `points` points.
double measure(long points, bool realistic, Lock lock) {
  gRealistic = realistic;
  gLock = lock;
  NoOpWorld w;
  w.pointsLeft = points;
  w.telquard = 1;
  kv::DynOwned<double> params;
  params.resize(30);
  params[kv::param::NewtonIterations] = 5;
  params[kv::param::MaxSubSteps] = 4;
  params[kv::param::CurrentFactor] = 1;
  kv::TVarDll rec{};
  rec.Parms = params.var();
  rec.XDt = 1e-3;
  rec.Dft = 1e37;
  kv::TransientEngine engine(rec, w, w, w);
  const auto start = Clock::now();
  const kv::RunEnd end = engine.execute();
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  if (end != kv::RunEnd::Stopped) std::printf("  unexpected end of the run\n");
  return ns / static_cast<double>(points);
}

void setCircuit(int branches) {
  gBranches = branches;
  gSolveSize = branches + branches / 2;
  gMatrix.assign(static_cast<size_t>(gSolveSize) * gSolveSize, 0.0);
  gRhs.assign(static_cast<size_t>(gSolveSize), 0.0);
}

// measure() with its frame, and the engine object in it, `offset` bytes further down the
// stack.
__attribute__((noinline)) double measureAt(size_t offset, long points, bool realistic, Lock lock) {
  volatile char* pad = static_cast<volatile char*>(__builtin_alloca(offset + 1));
  pad[0] = 0;
  const double ns = measure(points, realistic, lock);
  pad[offset] = 1;  // the pad lives across the call
  return ns;
}

}  // namespace

// A chain of branches: every element a branch, the meter first.
kv::circuit::Outcome kv::circuit::assemble(const Input&, Engine, Environment&, Circuit& out) {
  out.PR.resize(gBranches);
  out.Gest.resize(gBranches);
  for (int k = 0; k < gBranches; ++k) {
    out.PR[k].RBorne[0].LinkId = out.PR[k].RBorne[1].LinkId = 1;
    out.PR[k].Indice = static_cast<int16_t>(k);
  }
  out.b = gBranches;
  out.l = gBranches / 2;
  out.JNbrComposant = static_cast<uint16_t>(gBranches - 1);
  out.TAdr.resize(gBranches);
  return Outcome::Complete;
}

int main() {
  // Circuits of 20 and 60 branches; the nodal system has half as many nodes again.
  for (const int branches : {20, 60}) {
    setCircuit(branches);
    const int n = gSolveSize;
    measure(2000, false, Lock::None);  // warm-up
    // Each figure is the best of several rounds: on a shared machine a round is slowed by
    // whatever else runs, never sped up. The engine's object lies on the stack and its
    // arrays on the heap, and where the one falls against the other, modulo 4 KiB, changes
    // its own time by up to two thirds at a few placements in 64: it is measured at every
    // 64-byte placement over 4 KiB, and the median is its figure.
    std::vector<double> placements;
    for (size_t offset = 0; offset < 4096; offset += 64) {
      double best = 1e300;
      for (int round = 0; round < 3; ++round) best = std::min(best, measureAt(offset, 4000, false, Lock::None));
      placements.push_back(best);
    }
    std::sort(placements.begin(), placements.end());
    const double own = placements[placements.size() / 2], slowest = placements.back();
    double realistic = 1e300;
    for (int round = 0; round < 7; ++round) realistic = std::min(realistic, measure(800, true, Lock::Uncontended));
    std::printf("transient engine, %d branches, %d Newton calls and %d FuncCompo calls per point\n",
                gBranches, gIterations, 2 * gBranches);
    std::printf("  engine's own time  %10.1f ns/point (no-op solver, ports and lock; median of 64 placements\n"
                "                                     of the engine on the stack, slowest %.1f ns: %.2f %%)\n",
                own, slowest, 100.0 * slowest / realistic);
    std::printf("  realistic point    %10.1f ns/point (uncontended mutex per call; each Newton call\n"
                "                                     stamps %d diode companions and eliminates %dx%d;\n"
                "                                     each FuncCompo evaluates one companion)\n",
                realistic, gBranches, n, n);
    std::printf("  own / realistic    %9.2f %%   (goal: below 5 %%)\n", 100.0 * own / realistic);
  }
  // The lock per element: no-op solver calls, the engine's own work with each lock.
#ifdef _WIN32
  const Lock locks[] = {Lock::None, Lock::Uncontended, Lock::Kernel};
  std::printf("solver lock per point and per element (2 lock pairs per element and %d per point),\n"
              "no-op solver; the kernel mutex is MathLock's:\n", gIterations);
#else
  const Lock locks[] = {Lock::None, Lock::Uncontended};
  std::printf("solver lock per point and per element (2 lock pairs per element and %d per point), no-op solver:\n",
              gIterations);
#endif
  const char* lockNames[] = {"no lock", "uncontended mutex", "kernel mutex"};
  for (const int branches : {20, 200, 1000}) {
    setCircuit(branches);
    double none = 0;
    for (const Lock lock : locks) {
      const long points = std::max(20L, (lock == Lock::Kernel ? 20000L : 2000000L) / branches);
      measure(points / 10, false, lock);  // warm-up
      const double ns = measure(points, false, lock);
      if (lock == Lock::None) none = ns;
      std::printf("  %4d branches, %-18s %12.1f us/point", branches, lockNames[static_cast<int>(lock)], ns / 1e3);
      if (lock != Lock::None)
        std::printf("   the lock: %9.1f ns per element", (ns - none) / branches);
      std::printf("\n");
    }
  }
  std::printf("  (checksum %.3f)\n", gSink);
  return 0;
}
