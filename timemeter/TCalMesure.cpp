// The engine thread of the time-domain meter. This first form of the body ends the run at
// once through the end-of-run routine, so that a power-on comes back to off with the end
// notice and no point is drawn.
#include "timemeter/TCalMesure.h"

#include <new>

#include "plugin/DynArray.h"
#include "timemeter/EngineReport.h"
#include "timemeter/core/EngineStatus.h"

namespace kv {

ui::Thread::Link TCalMesure::startEngine(TVarDll* PDDllT, HWND Hwdle) {
  if (PDDllT == nullptr) return nullptr;
  auto* engine = new (std::nothrow) TCalMesure(PDDllT, Hwdle);
  if (engine == nullptr) return nullptr;
  ui::Thread::Link link = engine->link();
  PDDllT->PCalMesure = engine;
  if (!engine->start()) {
    PDDllT->PCalMesure = nullptr;
    delete engine;
    return nullptr;
  }
  return link;
}

TCalMesure::TCalMesure(TVarDll* PDDllT, HWND Hwdle) : PDDllT(PDDllT), Hwdle(Hwdle) {}

void TCalMesure::execute() {
  TVarDll& rec = *PDDllT;
  // The journal flag as a run that ends before its first point reads it: at the start.
  double journal = 0;
  PtInter = DynVar<double>(rec.Parms).read(param::Journal, journal) && journal == 1.0;
  EngineReport window(Hwdle);
  s1.clear();
  endOfRun(window, rec, s1, PtInter);
}

}  // namespace kv
