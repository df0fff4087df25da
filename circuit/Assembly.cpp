// The order of the assembly steps and the guard that keeps every exception inside.
#include "circuit/Assembly.h"

#include <new>

#include "circuit/AssemblySteps.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit {

namespace detail {
std::u16string elementPrefix(int64_t i) { return u"Element " + decimal(i) + u": "; }
std::u16string componentPrefix(int64_t k) { return u"Component " + decimal(k) + u": "; }
}  // namespace detail

namespace {

// A C++ exception thrown by a fake library or by our own allocations (std::bad_alloc of
// an index) ends the run with a text; a structured exception of a real DLL is not a C++
// exception and is not caught here.
template <class Steps>
Outcome guarded(detail::Run& run, Steps steps) {
  try {
    steps();
  } catch (const std::bad_alloc&) {
    run.fail(u"Not enough memory to assemble the circuit");
  } catch (...) {
    run.fail(u"Unexpected failure while assembling the circuit");
  }
  return run.outcome;
}

void resetResults(Circuit& out) {
  out.PR.release();
  out.AiRi.release();
  out.Gest.release();
  out.TA.clear();
  out.TC.clear();
  out.TAdr.release();
  out.JNbrComposant = 0;
  out.JCompo = 0;
  out.l = 0;
  out.b = 0;
  out.FTailleMo = 0;
  out.Err = false;
  out.s1.clear();
}

}  // namespace

Outcome assembleTopology(const Input& in, Engine engine, Environment& env, Circuit& out) {
  detail::Run run(in, engine, env, out);
  return guarded(run, [&] {
    resetResults(out);
    detail::collectElements(run) && detail::resolveDependents(run) && detail::resolveLinks(run) &&
        (engine != Engine::Transient || detail::recordingLimit(run)) && detail::buildNodes(run);
  });
}

Outcome assembleMatrices(const Input& in, Engine engine, Environment& env, Circuit& out) {
  detail::Run run(in, engine, env, out);
  return guarded(run, [&] { detail::buildIncidence(run) && detail::buildCycles(run); });
}

Outcome assemble(const Input& in, Engine engine, Environment& env, Circuit& out) {
  const Outcome topology = assembleTopology(in, engine, env, out);
  if (topology != Outcome::Complete) return topology;
  return assembleMatrices(in, engine, env, out);
}

}  // namespace kv::circuit
