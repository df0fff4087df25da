// The circuit assembly shared by both measurement engines: turns the host's component
// records into the element list, the circuit of the meter, node and branch numbers, the
// incidence matrix with the branch entry points, and the cycle matrix. Portable: other
// libraries are reached only through Environment, implemented over GetProcAddress in the
// DLL and by fakes in the native tests. Runs on the engine's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/ForeignCall.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv::circuit {

// The few ways in which the two engines' assemblies differ.
enum class Engine {
  Transient,  // computes the recording size limit; grows the element list only when full;
              // a missing CycMat is "0101;Drelix.dll; CycMat=nil, error = 6"
  Frequency,  // grows the element list at every component; a failure inside CycMat counts
              // as its failure; a missing CycMat is "0101;Kavorel.dll;CycMat=nil, error = 14"
};

// What the assembly needs from outside. Every call into another library (RInCompo,
// InitParCompo, CycMat here; the solver functions in the engines) runs under the guard
// this class is: a fault inside one ends the run with a text naming the function.
class Environment : public ForeignCallGuard {
 public:
  using ForeignCallGuard::ForeignCallGuard;
  // Exported function `name` of the module `module`, or nullptr when it has none.
  virtual void* find(uint64_t module, const char* name) = 0;
  // Localised text n in the interface language.
  virtual std::u16string text(uint16_t n) = 0;
  // Sends a text to the host's main window with the given kind.
  virtual void sendToHost(std::u16string_view text, int kind) = 0;

  // The module handle of telquard.dll (0 when not found) and the interface language, as
  // they stand at the moment of the call: the host may call PElectro or announce another
  // language while a meter runs. The defaults return the fields below.
  virtual uint64_t telquardModule() { return telquard; }
  virtual uint16_t interfaceLanguage() { return language; }
  // Allocates the dense matrices of the host records (TA, TC), zero-filled: as large as
  // the circuit needs, for as long as memory allows. False when the memory is not there
  // (tests replace it to make an allocation fail on purpose).
  virtual bool allocateMatrix(DynMatrix& m, int64_t rows, int64_t cols) { return m.allocate(rows, cols); }

  uint64_t application = 0;  // the host's application window handle
  uint64_t telquard = 0;     // telquardModule() of an environment that does not override it
  uint16_t language = 9;     // interfaceLanguage() of one that does not override it
};

struct Input {
  AComposant* const* PA = nullptr;  // host's component-array variable
  TabLibDll* const* PD = nullptr;   // host's TabDll variable
  double* const* Parms = nullptr;   // host's parameter-vector variable
  uint16_t INbrComposant = 0;       // components 0 … INbrComposant take part
  uint16_t IPosDroit = 0;           // the meter's own component
};

enum class Outcome {
  Complete,  // the circuit is ready for the solver
  Failed,    // s1 holds the reason: the engine runs its end-of-run routine
  Aborted,   // the run ends at once, without the end-of-run routine (any text already sent)
};

// The results, left in the engine for the rest of the run. Owns every array it built;
// the addresses of its variables are what the parameter block carries.
struct Circuit {
  DynOwned<RComposant> PR;    // the element list, JNbrComposant + 1 elements
  DynOwned<int32_t> AiRi;     // per host component, index of its first element
  DynOwned<TGest> Gest;       // node records, one per element
  DynMatrix TA;               // incidence matrix, b × (l + 1)
  DynMatrix TC;               // cycle matrix, b × (b − l)
  DynOwned<uint64_t> TAdr;    // per branch, the CalCompo entry point of its library
  uint16_t JNbrComposant = 0; // index of the last element of PR
  uint16_t JCompo = 0;        // index of the meter's element
  int32_t l = 0;              // highest node number
  int32_t b = 0;              // number of branches
  int64_t FTailleMo = 0;      // transient engine: recording size limit in bytes
  bool Err = false;           // the result of CycMat
  std::u16string s1;          // the reason of a Failed outcome
};

// Runs all steps. On Failed, `s1` holds the text; on Aborted nothing more is to be done.
// Never throws; never touches memory outside the host's arrays. A value beyond the limits
// of the data model (an index outside its array, an element with other than one or two
// ends, a component with more than 61 terminals, a link to an end other than 0 or 1, a
// 16-bit counter, node number, rank or branch number passing its width, more than 65536
// elements, a recording limit that is no size) ends the run as Failed with a text naming
// the value, e.g. "Element 12: end count 3 outside 1..2", so that the end-of-run report
// can tell what was wrong. A fault inside RInCompo or InitParCompo, and inside CycMat in
// the transient engine, sends "0101;Kavorel.dll;<function> failed: …" to the host and ends
// the run as Aborted with that text in s1; in the frequency engine a fault inside CycMat
// is its failure (text 102).
Outcome assemble(const Input& in, Engine engine, Environment& env, Circuit& out);

// The two halves of assemble(), for callers that time them apart. assembleTopology
// rebuilds `out` from the host records: elements, dependent partners, terminal links, the
// recording limit, the circuit of the meter, nodes, branches and the removal of nodes
// that only short-circuited elements touch. assembleMatrices, only after a Complete
// topology, builds TA, TAdr and TC and calls CycMat. Neither throws.
Outcome assembleTopology(const Input& in, Engine engine, Environment& env, Circuit& out);
Outcome assembleMatrices(const Input& in, Engine engine, Environment& env, Circuit& out);

// Bounds of the data model beyond the record layouts.
inline constexpr int32_t kMaxElements = 65536;  // element indices are 16-bit
inline constexpr int32_t kMaxNode = 65535;      // Sommet is 16-bit
inline constexpr int32_t kMaxBranch = 32767;    // Indice is 16-bit signed
// Largest recording limit in mebibytes whose byte count fits in 64 bits.
inline constexpr double kMaxRecordingMiB = 8796093022207.0;  // (2^63 − 1) / 2^20, rounded down

}  // namespace kv::circuit
