// The steps of the circuit assembly as assemble() runs them, and the state they share.
// Internal to circuit/. Each step returns false when the run ends; the outcome and the
// text are then in the Run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "circuit/Assembly.h"
#include "engine/core/EngineTexts.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::detail {

struct Run {
  Run(const Input& input, Engine e, Environment& environment, Circuit& result)
      : in(input), engine(e), env(environment), out(result),
        comps(input.PA), tab(input.PD), parms(input.Parms) {}

  const Input& in;
  Engine engine;
  Environment& env;
  Circuit& out;
  DynVar<AComposant> comps;
  DynVar<TabLibDll> tab;
  DynVar<double> parms;
  Outcome outcome = Outcome::Complete;

  int32_t componentCount() const { return int32_t{in.INbrComposant} + 1; }
  int32_t elementCount() const { return int32_t{out.JNbrComposant} + 1; }

  bool fail(std::u16string text) {
    out.s1 = std::move(text);
    outcome = Outcome::Failed;
    return false;
  }
  bool abort() {
    outcome = Outcome::Aborted;
    return false;
  }
  // The fault that left the last guarded call into `function`: its text to the host, and
  // the run ends at once, the text without its "0101;Kavorel.dll;" in s1. A call made for
  // one component names it by the host's name ("R3").
  bool faulted(const char* function, const AComposant* component = nullptr) {
    if (component) fault.element = fieldText(component->RTypCompo, kTypeNameUnits) + decimal(component->RangCompo);
    std::u16string text = faultText(function, fault);
    env.sendToHost(text, kKindJournal);
    out.s1 = text.substr(kNoticePrefix.size());
    return abort();
  }

  CallFault fault;  // of the last guarded call
};

inline bool isGround(const RComposant& e) {
  return e.RComposant == kMeterElementId && e.RNumCompo == kGroundKind;
}

// "Element 12: " — the start of the texts that name a faulty element or component.
std::u16string elementPrefix(int64_t i);
std::u16string componentPrefix(int64_t k);

bool collectElements(Run& r);    // elements of every component into PR, AiRi
bool resolveDependents(Run& r);  // LienCompo of dependent elements
bool resolveLinks(Run& r);       // terminal links of the components onto element ends
bool recordingLimit(Run& r);     // FTailleMo (transient engine)
bool buildNodes(Run& r);         // circuit of the meter, nodes, branches, shorted nodes
bool buildIncidence(Run& r);     // TA and TAdr
bool buildCycles(Run& r);        // TC through CycMat

}  // namespace kv::circuit::detail
