// The test build's fault points (FaultHook.h). Nothing of this is in the shipped library.
#include "ui/FaultHook.h"

#if defined(KV_FAULT_HOOK)

#include "plugin/WinSupport.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kv::ui {
namespace {

enum class FaultKind : int { Cxx = 1, AccessViolation = 2 };

struct Armed {
  std::string site;
  unsigned msg = 0;  // 0: any message
  FaultKind kind = FaultKind::Cxx;
  bool armed = false;
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

Armed& armed() {
  static Armed a;
  return a;
}

}  // namespace

void faultPoint(const char* site, unsigned msg) {
  FaultKind kind;
  {
    std::lock_guard<std::mutex> hold(lock());
    Armed& a = armed();
    if (!a.armed || a.site != site || (a.msg != 0 && a.msg != msg)) return;
    a.armed = false;
    kind = a.kind;
  }
  if (kind == FaultKind::Cxx) throw std::runtime_error("injected fault");
  volatile int* volatile nowhere = nullptr;  // opaque to the optimiser: a real store
  *nowhere = 0;                              // an access violation in our own code
}

}  // namespace kv::ui

// Arms one fault at `site` (a fault point's name) for message `msg` (0: any): kind 1 throws
// std::runtime_error("injected fault"), kind 2 raises an access violation. Kind 0 disarms.
extern "C" __declspec(dllexport) void KvTestArmFault(const char* site, unsigned msg, int kind) {
  std::lock_guard<std::mutex> hold(kv::ui::lock());
  kv::ui::Armed& a = kv::ui::armed();
  a.site = site ? site : "";
  a.msg = msg;
  a.kind = static_cast<kv::ui::FaultKind>(kind);
  a.armed = kind != 0;
}

// True while an armed fault has not fired yet.
extern "C" __declspec(dllexport) int KvTestFaultArmed() {
  std::lock_guard<std::mutex> hold(kv::ui::lock());
  return kv::ui::armed().armed ? 1 : 0;
}

#endif
