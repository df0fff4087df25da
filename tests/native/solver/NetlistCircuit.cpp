/*
 * Turns netlist text into an assembled circuit that tests can step, without loading real component
 * libraries. Assembled parses the text, places the components, completes their links and runs the
 * circuit assembly, then hands the result to its TestCircuit. BenchEnvironment stands between the
 * two sides: its table lists one library per component type, and find answers the assembly's
 * lookups with functions compiled into this program. Those functions forward to the bench's
 * component models, except for the meter, which is written out here.
 */
#include "NetlistCircuit.h"

#include <stdexcept>

#include "bench/common/BenchComponents.h"
#include "bench/components/core/Models.h"
#include "bench/netlist/Netlist.h"
#include "bench/telquard/core/CycMat.h"
#include "plugin/core/TextFields.h"

namespace kv::test {

using bench::components::Kind;

namespace {

template <Kind K>
int32_t rInCompo(uint64_t, AComposant*, TabLibDll* const*, double* const*) {
  return 1;
}
// Binding K at compile time gives each kind a plain function of its own, so its address can be
// handed out where the library call has no argument for the kind.
template <Kind K>
uint8_t initParCompo(uint64_t, uint16_t k, uint16_t* index, AComposant* const* comps, RComposant* const* elems,
                     TabLibDll* const*, uint16_t* rank, double* const*, uint16_t, double*, uint8_t) {
  return bench::components::initParCompo(K, k, index, comps, elems, rank) ? 1 : 0;
}
template <Kind K>
uint8_t calCompo(uint16_t op, void* a, void* b, uint16_t n) {
  return bench::components::calCompo(K, op, a, b, n);
}

// The meter's library as the bench's host finds it: one element of 0.01 Ω, no computation.
uint8_t meterInit(uint64_t, uint16_t k, uint16_t* index, AComposant* const*, RComposant* const* elems,
                  TabLibDll* const*, uint16_t* rank, double* const*, uint16_t, double*, uint8_t) {
  RComposant* e = DynVar<RComposant>(elems).at(*index);
  // Ranks are counted up before use, so the first element gets 1 and the last possible one 65535.
  // One more would wrap the 16-bit counter to 0, so it is refused before the slot is touched.
  if (!e || *rank == 65535) return 0;
  *e = RComposant{};
  e->RComposant = kMeterElementId;
  e->RNumCompo = kMeterKind;
  e->AffiCompo = k;
  e->RangCompo = ++*rank;
  e->RNbBorn = 2;
  e->RABorn[1] = 1;
  e->RDonne[0] = 0.01;
  return 1;
}
uint8_t meterCal(uint16_t, void*, void*, uint16_t) { return 0; }
uint8_t cycMatExport(double** const* ta, int32_t b, int32_t l, double** const* tc, int32_t m) {
  return bench::cycMat(ta, b, l, tc, m) ? 1 : 0;
}

struct Entry {
  // The function addresses are held untyped, so the compiler can't check a signature against the
  // one the caller casts back to.
  uint32_t type;
  void* rIn;
  void* init;
  void* cal;
};

// Libraries known by module handle = index + 1; telquard is the last.
}  // namespace

// Kept out of the unnamed namespace because the header forward-declares this class in kv::test.
class BenchEnvironment : public circuit::Environment {
 public:
  BenchEnvironment() {
    add(kMeterElementId, reinterpret_cast<void*>(&rInCompo<Kind::Resistor>), reinterpret_cast<void*>(&meterInit),
        reinterpret_cast<void*>(&meterCal));
    addKind<Kind::Ground>();
    addKind<Kind::Resistor>();
    addKind<Kind::Capacitor>();
    addKind<Kind::Inductor>();
    addKind<Kind::Voltage>();
    addKind<Kind::Current>();
    addKind<Kind::Diode>();
    addKind<Kind::Coupling>();
    // Taken after the last add, since handles follow the order of entries_. With the meter and
    // eight kinds the handles run 1 to 9 and telquard gets 10, in the extra last row of tab.
    telquard = entries_.size() + 1;
    tab.resize(static_cast<int64_t>(entries_.size()) + 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      tab[static_cast<int64_t>(i)].Handle = i + 1;
      tab[static_cast<int64_t>(i)].Composant = entries_[i].type;
    }
    tab[static_cast<int64_t>(entries_.size())].Handle = telquard;
    setFieldText(tab[static_cast<int64_t>(entries_.size())].Name, kNameUnits, u"telquard.dll");
  }
  void* find(uint64_t module, const char* name) override {
    const std::string n(name);
    // Telquard has no row in entries_, so its handle must be tested before the range check, which
    // would reject it. Handle 0 and those past telquard give null, as does an unknown function
    // name.
    if (module == telquard) return n == "CycMat" ? reinterpret_cast<void*>(&cycMatExport) : nullptr;
    if (module == 0 || module > entries_.size()) return nullptr;
    const Entry& e = entries_[module - 1];
    return n == "RInCompo" ? e.rIn : n == "InitParCompo" ? e.init : n == "CalCompo" ? e.cal : nullptr;
  }
  std::u16string text(uint16_t n) override { return u"text " + decimal(n); }
  void sendToHost(std::u16string_view t, int) override { sent.emplace_back(t); }

  DynOwned<TabLibDll> tab;
  std::vector<std::u16string> sent;

 private:
  template <Kind K>
  void addKind() {
    add(bench::components::typeOf(K), reinterpret_cast<void*>(&rInCompo<K>), reinterpret_cast<void*>(&initParCompo<K>),
        reinterpret_cast<void*>(&calCompo<K>));
  }
  void add(uint32_t type, void* r, void* i, void* c) { entries_.push_back({type, r, i, c}); }
  std::vector<Entry> entries_;
};

namespace {

// The assembly wants a link on every end of a non-ground element, while the reader records
// each connection on the later terminal only, leaving the first terminal of a node bare.
// Linking each bare terminal back to one that names it gives every end a link (both
// directions of one connection are the same connection to the assembly).
void linkBareTerminals(DynOwned<AComposant>& comps) {
  // If C1's terminal 0 names R1's terminal 1 and that one is bare, R1's terminal 1 is made to name
  // C1's terminal 0. A terminal that nothing names keeps LinkId 0.
  for (int64_t k = 0; k < comps.size(); ++k) {
    for (int t = 0; t < comps[k].RNbBorn; ++t) {
      if (comps[k].RBorne[t].LinkId != 0) continue;
      // The break below leaves only the terminal loop; the LinkId test here then ends the search,
      // so the first match in component order wins.
      for (int64_t m = 0; m < comps.size() && comps[k].RBorne[t].LinkId == 0; ++m) {
        for (int u = 0; u < comps[m].RNbBorn; ++u) {
          const TerminalRecord& r = comps[m].RBorne[u];
          if (r.LinkId != comps[k].RComposant || r.LinkRank != comps[k].RangCompo || r.LinkTerminal != t) continue;
          comps[k].RBorne[t].LinkId = comps[m].RComposant;
          comps[k].RBorne[t].LinkRank = comps[m].RangCompo;
          comps[k].RBorne[t].LinkTerminal = static_cast<uint8_t>(u);
          break;
        }
      }
    }
  }
}

}  // namespace

Assembled::Assembled(const char* text) : env(std::make_unique<BenchEnvironment>()) {
  netlist::Netlist net;
  std::string error;
  if (!netlist::parseNetlist(text, net, error)) throw std::runtime_error(error);
  if (!netlist::buildComponents(net, placed, error)) throw std::runtime_error(error);
  // Has to come before assemble, which reads these same components through in.PA.
  linkBareTerminals(placed.components);
  parms.resize(60);
  circuit::Input in;
  in.PA = placed.components.var();
  in.PD = env->tab.var();
  in.Parms = parms.var();
  in.INbrComposant = static_cast<uint16_t>(placed.components.size() - 1);
  in.IPosDroit = static_cast<uint16_t>(placed.meters.at(0));
  if (circuit::assemble(in, circuit::Engine::Frequency, *env, circuit) != circuit::Outcome::Complete)
    throw std::runtime_error("assembly failed: " + narrow(circuit.s1));
  meterBranch = circuit.PR[circuit.JCompo].Indice;
  // The components move out of placed here, so this comes last, after the assembly has worked on
  // them and their count has been read.
  c.adopt(circuit, std::move(placed.components));
}

// Defined here, where BenchEnvironment is complete, because unique_ptr can't delete the incomplete
// type the header sees.
Assembled::~Assembled() = default;

}  // namespace kv::test
