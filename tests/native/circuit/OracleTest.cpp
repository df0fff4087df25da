// Tests that the assembly gives exactly what the step rules give when followed literally:
// a direct transcription of the rules (scans of the whole element list, recursive walks,
// 9999 for "not yet numbered", one relabelling per removed node) is run on random
// circuits, defects included, and every result is compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FakeHost.h"
#include "RandomCircuit.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::testing {
namespace {

// What one run leaves behind. After a failure the later fields keep their defaults or whatever the
// earlier steps had stored.
struct Literal {
  Outcome outcome = Outcome::Complete;
  std::u16string s1;
  std::vector<RComposant> PR;
  // For each component, the index in PR of its first element.
  std::vector<int32_t> AiRi;
  std::vector<TGest> G;
  // l is the highest node number, with ground as node 0, so there are l + 1 nodes; b is the number
  // of branches.
  int32_t l = 0, b = 0;
  int64_t FTailleMo = 0;
  std::vector<std::vector<double>> TA;
  std::vector<uint64_t> TAdr;
};

// Follows the rules step by step on the shared result r_. Each step relies on what the earlier
// ones stored there, so their order is fixed. The host and the environment are held by reference
// and must outlive the object.
class Oracle {
 public:
  Oracle(const Host& h, int meter, Engine engine, Environment& env) : h_(h), meter_(meter), engine_(engine), env_(env) {}

  Literal run() {
    // The first step that returns false ends the chain. For an engine other than Transient the
    // bracket is already true, so step4 is skipped and FTailleMo stays 0.
    step1() && step2() && step3() && (engine_ != Engine::Transient || step4()) && step5() && step6() && step7() &&
        step8() && step9() && step10();
    // Moves the result out, so an Oracle is good for one run.
    return std::move(r_);
  }

 private:
  bool fail(std::u16string t) {
    r_.outcome = Outcome::Failed;
    r_.s1 = std::move(t);
    return false;
  }
  const AComposant& comp(int k) const { return h_.comps[k]; }
  int last() const { return static_cast<int>(r_.PR.size()) - 1; }
  // The meter's element carries the same id, so the kind has to be tested as well.
  static bool ground(const RComposant& e) { return e.RComposant == kMeterElementId && e.RNumCompo == 0; }

  // Lets the first library entry of each component's type write its elements at J. The export
  // leaves J on its last element, and the step here moves it to the next free one.
  bool step1() {
    const int n = h_.count();
    DynOwned<RComposant> pr;
    r_.AiRi.assign(static_cast<size_t>(n), 0);
    uint16_t J = 0, rank = 0;
    int32_t capacity = 0;
    for (int k = 0; k < n; ++k) {
      // Stays −1 when no entry matches; an accepted answer is at least 1, so the two cannot be
      // confused.
      int32_t count = -1;
      for (int64_t e = 0; e < h_.tab.size(); ++e) {
        if (h_.tab[e].Composant != comp(k).RComposant) continue;
        auto rin = reinterpret_cast<api::RInCompoFn>(env_.find(h_.tab[e].Handle, api::kRInCompo));
        if (!rin) return fail(u"RInCompo pointer error");
        count = rin(env_.application, &h_.comps[k], h_.tab.var(), h_.parms.var());
        if (count < 1) return fail(u"RInCompo error");
        auto init = reinterpret_cast<api::InitParCompoFn>(env_.find(h_.tab[e].Handle, api::kInitParCompo));
        if (!init) return fail(u"InitParCompo pointer error");
        r_.AiRi[k] = J;
        // Frequency grows the array for each component, the other engine when the room left is not
        // above the count. If the first component announces 4 elements but writes 1, a second one
        // with 2 finds 3 left: the capacity stays 4, where Frequency makes it 6.
        if (engine_ == Engine::Frequency || capacity - J <= count) {
          capacity += count;
          pr.resize(capacity + 1);
        }
        if (!init(env_.application, static_cast<uint16_t>(k), &J, h_.comps.var(), pr.var(), h_.tab.var(), &rank,
                  h_.parms.var(), env_.language, nullptr, 0))
          return fail(u"InitParCompo error");
        ++J;
        break;
      }
      if (count == -1) return fail(u"TabDll error");
    }
    if (J < 3) return fail(env_.text(1));
    r_.PR.assign(pr.data(), pr.data() + J);
    return true;
  }

  // Turns a dependent element's slot text into an offset to the first element of the component it
  // names. "L12" splits into type "L" and rank 12; if that component starts at element 7 and this
  // is element 4, LienCompo becomes 3. The scan has no break, so the last of several matches wins.
  bool step2() {
    for (int i = 0; i <= last(); ++i) {
      RComposant& e = r_.PR[i];
      if (e.LienCompo != kDependentLink) continue;
      const std::u16string text = fieldText(comp(e.AffiCompo).ADonne[1], 16);
      size_t start = text.size();
      while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
      // Text without trailing digits, or of digits alone, names no component. The element keeps
      // kDependentLink, which step6 refuses if it is on the circuit.
      if (start == text.size() || start == 0) continue;
      long rank = 0;
      // Stops once the rank exceeds 65535, so a long run of digits cannot overflow and cannot
      // match a 16-bit rank either.
      for (size_t c = start; c < text.size() && rank <= 65535; ++c) rank = rank * 10 + (text[c] - u'0');
      const std::u16string type = text.substr(0, start);
      for (int m = 0; m < h_.count(); ++m) {
        if (m == e.AffiCompo || comp(m).RNbBorn != 2) continue;
        if (fieldText(comp(m).RTypCompo, 10) == type && comp(m).RangCompo == rank) e.LienCompo = r_.AiRi[m] - i;
      }
    }
    return true;
  }

  // Walks component k's elements from its first one until one has terminal t. The second slot of a
  // one-ended element is ignored. On failure ok is false and the 0 returned means nothing.
  int elementOn(int k, int t, bool& ok) {
    int e = r_.AiRi[k];
    ok = true;
    if (e > last()) { ok = false; return 0; }
    while (!(r_.PR[e].RABorn[0] == t || (r_.PR[e].RABorn[1] == t && r_.PR[e].RNbBorn != 1))) {
      ++e;
      if (e > last() || r_.PR[e].AffiCompo != k) { ok = false; return 0; }
    }
    return e;
  }

  // Rewrites links between component terminals as links between element ends. LinkTerminal then
  // holds an end, 0 or 1, instead of a terminal number, and mark and number depend on that.
  // Terminal 1 of a three-element chain becomes end 1 of its third element.
  bool step3() {
    for (int k = 0; k < h_.count(); ++k) {
      for (int t = 0; t < comp(k).RNbBorn; ++t) {
        const TerminalRecord& rec = comp(k).RBorne[t];
        if (rec.LinkId == 0) continue;
        int m = -1;
        for (int c = 0; c < h_.count() && m < 0; ++c)
          if (comp(c).RComposant == rec.LinkId && comp(c).RangCompo == rec.LinkRank) m = c;
        // A link to an unknown component is passed over, so the element end keeps what the library
        // wrote. If that is no link, step7 reports it.
        if (m < 0) continue;
        const int u = rec.LinkTerminal;
        if (m == k && u == t) return fail(u"Same link error");
        bool ok;
        const int e = elementOn(k, t, ok);
        // The capital tells this component's terminal from the target's below, and the test
        // compares the texts exactly.
        if (!ok) return fail(u"Link error");
        const int f = elementOn(m, u, ok);
        if (!ok) return fail(u"link error");
        TerminalRecord& end = r_.PR[e].RBorne[r_.PR[e].RABorn[0] == t ? 0 : 1];
        end.LinkId = r_.PR[f].RComposant;
        end.LinkRank = r_.PR[f].RangCompo;
        end.LinkTerminal = r_.PR[f].RABorn[0] == u ? 0 : 1;
      }
    }
    return true;
  }

  bool step4() {
    int count = 0;
    int64_t e = 0;
    bool stopped = false;
    for (; e < h_.tab.size(); ++e) {
      // Counted before the stop test, so the entry that ends the scan is included.
      if (h_.tab[e].Operat & 8) ++count;
      if (lowerAscii(fieldText(h_.tab[e].Name, 17)) == u"bravinel.dll" || h_.tab[e].Handle == 0) { stopped = true; break; }
    }
    int64_t mib = 10;
    // The 10 MiB stay if the scan runs to the end, stops at a zero handle or has counted nothing.
    // Otherwise, with a count of 2, parms[60] is rounded up: 2.5 gives 3 MiB, or 3145728 bytes.
    if (stopped && h_.tab[e].Handle != 0 && count != 0) mib = static_cast<int64_t>(std::ceil(h_.parms[30 * count]));
    r_.FTailleMo = mib * 1048576;
    return true;
  }

  // Spreads the circuit flag from element a to its whole component, to the element it depends on,
  // and along links in either direction. The flag is set before any recursion, which is what ends
  // the walk on closed loops.
  void mark(int a) {
    auto& P = r_.PR;
    r_.G[a].Circuit = 1;
    for (int x = 0; x <= last(); ++x)
      if (P[x].AffiCompo == P[a].AffiCompo && r_.G[x].Circuit != 1) mark(x);
    // After step2 a resolved LienCompo is an offset from a, while an unresolved one must not be
    // used as an index.
    if (P[a].LienCompo != 0 && P[a].LienCompo != kDependentLink && r_.G[a + P[a].LienCompo].Circuit != 1)
      mark(a + P[a].LienCompo);
    for (int j = 0; j < P[a].RNbBorn; ++j) {
      const TerminalRecord rec = P[a].RBorne[j];
      if (rec.LinkId == 0) continue;
      for (int x = 0; x <= last(); ++x) {
        if (P[x].RComposant != rec.LinkId || P[x].RangCompo != rec.LinkRank) continue;
        // A match already marked ends the search for this end. After marking one, the loop goes on
        // to later elements with the same id and rank.
        if (r_.G[x].Circuit == 1) break;
        mark(x);
      }
    }
    // Follows links recorded on the other side alone, which a itself does not show.
    for (int j = 0; j < P[a].RNbBorn; ++j)
      for (int x = 0; x <= last(); ++x)
        for (int y = 0; y < P[x].RNbBorn; ++y)
          if (pointsAt(P[x].RBorne[y], P[a], j) && r_.G[x].Circuit != 1) mark(x);
  }

  static bool pointsAt(const TerminalRecord& rec, const RComposant& a, int end) {
    return rec.LinkId != 0 && rec.LinkId == a.RComposant && rec.LinkRank == a.RangCompo && rec.LinkTerminal == end;
  }

  bool step5() {
    r_.G.assign(r_.PR.size(), TGest{});
    for (size_t i = 0; i < r_.PR.size(); ++i) {
      r_.G[i].ZeroPot = 1;
      for (int t = 0; t < r_.PR[i].RNbBorn; ++t) r_.G[i].Sommet[t] = 9999;
    }
    // The walk starts at the meter, so parts with no connection to it stay off the circuit.
    mark(r_.AiRi[meter_]);
    return true;
  }

  // Gives node c to one end and to the ends wired to it, in both link directions. It does not
  // cross an element to its other end, since that may be another node. Ends that already have a
  // number are not entered again, so the recursion stops.
  void number(int a, int b, uint16_t c) {
    auto& P = r_.PR;
    r_.G[a].Sommet[b] = c;
    const TerminalRecord rec = P[a].RBorne[b];
    if (rec.LinkId != 0) {
      for (int x = 0; x <= last(); ++x) {
        if (P[x].RComposant != rec.LinkId || P[x].RangCompo != rec.LinkRank) continue;
        if (r_.G[x].Sommet[rec.LinkTerminal] == 9999) number(x, rec.LinkTerminal, c);
        // Unlike mark, this follows just the first element with that id and rank.
        break;
      }
    }
    for (int x = 0; x <= last(); ++x)
      for (int y = 0; y < P[x].RNbBorn; ++y)
        if (pointsAt(P[x].RBorne[y], P[a], b) && r_.G[x].Sommet[y] == 9999) number(x, y, c);
  }

  // Grounds are numbered first, so whatever is wired to them becomes node 0. The ends still at
  // 9999 then open nodes 1, 2 and so on in list order, and l finishes as the highest number.
  bool step6() {
    int grounds = 0;
    for (int i = 0; i <= last(); ++i) {
      if (r_.G[i].Circuit != 1) continue;
      if (r_.PR[i].LienCompo == kDependentLink) return fail(env_.text(2));
      if (ground(r_.PR[i])) { number(i, 0, 0); ++grounds; }
    }
    if (grounds == 0) return fail(env_.text(4));
    r_.l = 0;
    for (int i = 0; i <= last(); ++i)
      if (r_.G[i].Circuit == 1)
        for (int t = 0; t < r_.PR[i].RNbBorn; ++t)
          if (r_.G[i].Sommet[t] == 9999) number(i, t, static_cast<uint16_t>(++r_.l));
    return true;
  }

  // An element whose ends lie on different nodes becomes a branch, numbered from 0 in list order.
  // Others, including those off the circuit, keep ZeroPot 1 and Indice −1, so step9 can select
  // rows by ZeroPot alone.
  bool step7() {
    int br = -1;
    for (int i = 0; i <= last(); ++i) {
      r_.G[i].ZeroPot = 1;
      r_.PR[i].Indice = -1;
      if (r_.G[i].Circuit != 1) continue;
      for (int e = 0; e < r_.PR[i].RNbBorn; ++e)
        if (!ground(r_.PR[i]) && r_.PR[i].RBorne[e].LinkId == 0) return fail(env_.text(5));
      if (r_.G[i].Sommet[0] != r_.G[i].Sommet[1]) {
        r_.G[i].ZeroPot = 0;
        r_.PR[i].Indice = static_cast<int16_t>(++br);
      }
    }
    r_.b = br + 1;
    return true;
  }

  // Drops a node that holds a shorted element but no branch end, since its column in TA would be
  // all zeros. Its ends move to ground and higher numbers close the gap: with l = 5 and node 3
  // removed, 4 becomes 3, 5 becomes 4 and l is 4.
  bool step8() {
    for (int i = 0; i <= last(); ++i) {
      if (r_.G[i].Circuit != 1 || !r_.G[i].ZeroPot || r_.G[i].Sommet[0] == 0) continue;
      int count = 0;
      for (int j = 0; j <= last(); ++j)
        if (j != i && r_.G[j].Circuit == 1 && !r_.G[j].ZeroPot)
          for (int t = 0; t < 2; ++t) count += r_.G[j].Sommet[t] == r_.G[i].Sommet[0];
      if (count != 0) continue;
      --r_.l;
      // Saved first, because the next line clears the value that the relabelling looks for.
      const uint16_t v = r_.G[i].Sommet[0];
      r_.G[i].Sommet[0] = r_.G[i].Sommet[1] = 0;
      // Elements off the circuit are included, so their 9999 falls to 9998 at the first removal.
      // The test compares these values too.
      for (int j = 0; j <= last(); ++j)
        for (int t = 0; t < r_.PR[j].RNbBorn; ++t) {
          uint16_t& s = r_.G[j].Sommet[t];
          if (s > v) --s;
          else if (s == v) s = 0;
        }
    }
    return true;
  }

  // Builds one row per branch over nodes 0 to l. With l = 2, a branch from node 2 to node 0 gives
  // 1, 0, −1.
  bool step9() {
    r_.TA.assign(static_cast<size_t>(r_.b), std::vector<double>(static_cast<size_t>(r_.l) + 1, 0.0));
    r_.TAdr.assign(static_cast<size_t>(r_.b), 0);
    int row = -1;
    for (int i = 0; i <= last(); ++i) {
      if (r_.G[i].ZeroPot) continue;
      ++row;
      bool found = false;
      for (int64_t e = 0; e < h_.tab.size() && !found; ++e) {
        // Looks up the element's own id, which a recipe may set apart from its component's type.
        if (h_.tab[e].Composant != r_.PR[i].RComposant) continue;
        r_.TAdr[row] = reinterpret_cast<uintptr_t>(env_.find(h_.tab[e].Handle, api::kCalCompo));
        found = true;
      }
      // The one exit that reports Aborted instead of Failed, and it leaves s1 empty.
      if (!found) { r_.outcome = Outcome::Aborted; return false; }
      r_.TA[row][r_.G[i].Sommet[0]] -= 1;
      r_.TA[row][r_.G[i].Sommet[1]] += 1;
    }
    if (row == -1) return fail(env_.text(101));
    return true;
  }

  bool step10() {
    // The cycle matrix itself is the solver's; only its verdict is compared.
    DynMatrix ta, tc;
    ta.allocate(r_.b, r_.l + 1);
    for (int r = 0; r < r_.b; ++r)
      for (int c = 0; c <= r_.l; ++c) ta.row(r)[c] = r_.TA[r][c];
    // The solver takes last indices, not counts: 6 branches and l = 3 are passed as 5 and 2, with
    // m = 2 for three loops.
    const int m = r_.b - 1 - r_.l;
    // With fewer branches than l the loop count would be negative, so the matrix gets no columns.
    tc.allocate(r_.b, m + 1 < 0 ? 0 : m + 1);
    auto cyc = reinterpret_cast<api::CycMatFn>(env_.find(env_.telquard, api::kCycMat));
    if (cyc(ta.var(), r_.b - 1, r_.l - 1, tc.var(), m)) return fail(env_.text(102));
    return true;
  }

  const Host& h_;
  int meter_;
  Engine engine_;
  Environment& env_;
  Literal r_;
};

struct OracleCase {
  uint32_t seed;
  int parts;
  Engine engine;
  bool defects;
};

class AssemblyOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(AssemblyOracle, MatchesTheLiteralRules) {
  const OracleCase& c = GetParam();
  RandomCircuit rc = randomCircuit(c.seed, RandomOptions{c.parts, c.defects});
  FakeEnv env;
  // Both runs share one environment, so the CalCompo addresses they find can be compared directly.
  const Literal want = Oracle(rc.host, rc.meter, c.engine, env).run();
  Circuit got;
  ASSERT_EQ(assemble(rc.host.input(rc.meter), c.engine, env, got), want.outcome) << narrow(want.s1);
  EXPECT_EQ(narrow(got.s1), narrow(want.s1));
  // Runs that reached the cycle matrix have every other result to compare.
  if (want.outcome == Outcome::Complete || want.s1 == u"T102") {
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.FTailleMo, want.FTailleMo);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.PR.size(), static_cast<int64_t>(want.PR.size()));
    for (size_t i = 0; i < want.PR.size(); ++i) {
      // Compares the raw bytes, so fields that no step sets must agree as well.
      EXPECT_EQ(std::memcmp(&got.PR[i], &want.PR[i], sizeof(RComposant)), 0) << "element " << i;
      EXPECT_EQ(got.Gest[i].Circuit, want.G[i].Circuit) << i;
      EXPECT_EQ(got.Gest[i].ZeroPot, want.G[i].ZeroPot) << i;
      EXPECT_EQ(got.Gest[i].Sommet[0], want.G[i].Sommet[0]) << i;
      EXPECT_EQ(got.Gest[i].Sommet[1], want.G[i].Sommet[1]) << i;
    }
    ASSERT_EQ(got.TA.rows(), want.b);
    for (int r = 0; r < want.b; ++r) {
      EXPECT_EQ(got.TAdr[r], want.TAdr[r]) << r;
      for (int col = 0; col <= want.l; ++col) EXPECT_EQ(got.TA.row(r)[col], want.TA[r][col]) << r << "," << col;
    }
  }
}

// Seeds fix each case, so a failure can be repeated. Seed 12 gives 15 parts, Frequency and no
// defects; a third of the 600 runs use Frequency and a quarter have no defects.
std::vector<OracleCase> oracleCases() {
  std::vector<OracleCase> cases;
  for (uint32_t seed = 1; seed <= 600; ++seed)
    cases.push_back({seed, 3 + static_cast<int>(seed % 20), seed % 3 ? Engine::Transient : Engine::Frequency,
                     seed % 4 != 0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Random, AssemblyOracle, ::testing::ValuesIn(oracleCases()));

}  // namespace
}  // namespace kv::circuit::testing
