// A scripted stand-in for the circuit assembly: fills the circuit from the world's
// CircuitScript, so that the engine tests choose branches, the meter's element and the
// outcome directly. Linked into the engine and sweep suites.
#include "tests/native/engine/EngineWorld.h"

namespace kv::circuit {

Outcome assemble(const Input& in, Engine engine, Environment& env, Circuit& out) {
  auto* world = dynamic_cast<test::World*>(&env);
  if (!world) return Outcome::Aborted;
  const test::CircuitScript& s = world->circuitScript;
  world->log.push_back(engine == Engine::Transient ? "assemble(transient)" : "assemble(frequency)");
  if (s.outcome != Outcome::Complete) {
    out.s1 = s.s1;
    return s.outcome;
  }
  const int64_t n = static_cast<int64_t>(s.elements.size());
  out.PR.resize(n);
  out.Gest.resize(n);
  out.AiRi.resize(int64_t{in.INbrComposant} + 1);
  int32_t b = 0;
  for (int64_t k = 0; k < n; ++k) {
    const test::Element& e = s.elements[static_cast<size_t>(k)];
    RComposant& r = out.PR[k];
    r.RComposant = e.id;
    r.RNbBorn = 2;
    r.RBorne[0].LinkId = e.linked0 ? 7 : 0;
    r.RBorne[1].LinkId = e.linked1 ? 7 : 0;
    out.Gest[k].ZeroPot = e.branch ? 0 : 1;
    const int16_t given = e.branch ? static_cast<int16_t>(b++) : int16_t{-1};
    r.Indice = e.indice == -2 ? given : e.indice;
  }
  out.b = s.bOverride >= 0 ? s.bOverride : b;
  out.JNbrComposant = static_cast<uint16_t>(n - 1);
  out.JCompo = s.JCompo;
  out.l = s.l;
  out.TA.allocate(out.b, s.l + 1);
  out.TC.allocate(out.b, out.b - s.l > 0 ? out.b - s.l : 0);
  out.TAdr.resize(out.b);
  out.FTailleMo = 1 << 20;
  out.s1 = s.s1;
  return Outcome::Complete;
}

}  // namespace kv::circuit
