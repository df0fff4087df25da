// Card reader of the bench's SPICE subset. Lines are joined with their "+" continuations
// first, then each card is split into tokens; parentheses and commas only separate, and
// "=" is a token of its own, so "IC=1", "IC = 1" and "SIN(0 1 1k)" all read alike.
#include "bench/netlist/Netlist.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>

#include "bench/common/BenchComponents.h"
#include "bench/netlist/SpiceValue.h"
#include "bench/netlist/TextDecoding.h"

namespace kv::netlist {

namespace {

// The cast matters for bytes above 0x7F, as in UTF-8 names: tolower is undefined for negative
// values other than EOF.
std::string lowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Line feed needs no test here, because parseNetlist has already cut the text at it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Where an inline comment starts: at ';', or at a '$' that begins a word (at the line's
// start or after a blank), as ngspice reads it; "a$b" stays a name.
std::size_t commentStart(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return i;
    if (line[i] == '$' && (i == 0 || isSpace(line[i - 1]))) return i;
  }
  return line.size();
}

// One card with its continuations joined. The line is that of the card's first line, so an error
// in a continuation is reported there.
struct Card {
  int line = 0;
  std::string text;
};

// "L1 a b 1m IC=2" gives L1, a, b, 1m, IC, = and 2. Empty tokens are never produced, so callers
// may look at the first character of a token, and a card of separators alone gives an empty list.
std::vector<std::string> tokenize(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] { if (!cur.empty()) { out.push_back(cur); cur.clear(); } };
  for (char c : s) {
    if (isSpace(c) || c == '(' || c == ')' || c == ',') {
      flush();
    } else if (c == '=') {
      flush();
      out.emplace_back("=");
    } else {
      cur.push_back(c);
    }
  }
  flush();
  return out;
}

// Holds the tokens of one card together with its error message. The parse functions address tokens
// by position, report through fail() and pass its false up to parseNetlist, which then fetches the
// text from error().
class CardParser {
 public:
  CardParser(const Card& card, std::vector<std::string> tokens)
      : line_(card.line), tok_(std::move(tokens)) {}

  // Returns false in every case, so a caller can record the message and leave in one statement.
  bool fail(const std::string& what) {
    error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }
  const std::string& error() const { return error_; }
  int line() const { return line_; }
  std::size_t size() const { return tok_.size(); }
  // There is no range check here or in lowerAt; callers compare the index with size() first.
  const std::string& at(std::size_t i) const { return tok_[i]; }
  std::string lowerAt(std::size_t i) const { return lowerCase(tok_[i]); }

  // Checks the index itself, so callers may ask for a token past the end and get a "missing"
  // error. On failure out keeps its earlier value.
  bool value(std::size_t i, const std::string& who, const char* what, double& out) {
    if (i >= tok_.size()) return fail(who + ": missing " + what);
    if (!parseSpiceValue(tok_[i], out)) return fail(who + ": bad value '" + tok_[i] + "' for " + what);
    return true;
  }
  // Applies the same test as value(), which is why callers that have asked this first ignore the
  // result of value().
  bool isNumber(std::size_t i) const {
    double d;
    return i < tok_.size() && parseSpiceValue(tok_[i], d);
  }

 private:
  int line_;
  std::vector<std::string> tok_;
  std::string error_;
};

// Reads the nodes of a two-terminal element: tokens 1 and 2. "gnd" is ground, as in
// ngspice.
bool twoNodes(CardParser& p, Element& e) {
  if (p.size() < 3) return p.fail(e.name + ": missing node");
  for (std::size_t i = 1; i <= 2; ++i) {
    if (p.at(i) == "=") return p.fail(e.name + ": missing node");
    const std::string node = p.lowerAt(i);
    e.nodes.push_back(node == "gnd" ? "0" : node);
    e.nodesAsWritten.push_back(p.at(i));
  }
  return true;
}

// Refuses leftover tokens; from is the index of the first token that the caller did not use.
bool noMore(CardParser& p, const Element& e, std::size_t from) {
  if (from < p.size()) return p.fail(e.name + ": unexpected '" + p.at(from) + "'");
  return true;
}

// The tokens are name, two nodes, value and, for C and L, an optional IC = value.
bool parsePassive(CardParser& p, Element& e) {
  if (!twoNodes(p, e)) return false;
  const char* what = e.kind == Kind::Resistor ? "resistance" : e.kind == Kind::Capacitor ? "capacitance" : "inductance";
  if (!p.value(3, e.name, what, e.value)) return false;
  // The component libraries model positive R and L and a capacitance of 0 or more.
  if ((e.kind == Kind::Resistor || e.kind == Kind::Inductor) && !(e.value > 0))
    return p.fail(e.name + ": " + what + " must be above 0, not '" + p.at(3) + "'");
  if (e.kind == Kind::Capacitor && !(e.value >= 0))
    return p.fail(e.name + ": " + what + " must be 0 or above, not '" + p.at(3) + "'");
  // A resistor skips the IC branch, so an "IC" on its card is reported by noMore as unexpected.
  std::size_t i = 4;
  if (e.kind != Kind::Resistor && i < p.size() && p.lowerAt(i) == "ic") {
    if (i + 1 >= p.size() || p.at(i + 1) != "=") return p.fail(e.name + ": IC needs '=' and a value");
    if (!p.value(i + 2, e.name, "IC", e.ic)) return false;
    e.hasIc = true;
    i += 3;
  }
  return noMore(p, e, i);
}

// On entry i is at the keyword; on success it is at the first token that is not a number. In
// "SIN(0 1 1k) AC 1" that is "AC", where parseSource carries on.
bool parseWave(CardParser& p, Element& e, std::size_t& i, Wave wave) {
  const bool sin = wave == Wave::Sin;
  const char* name = sin ? "SIN" : "PULSE";
  if (e.wave != Wave::None) return p.fail(e.name + ": more than one waveform");
  e.wave = wave;
  ++i;
  const int most = sin ? 6 : 7;
  while (p.isNumber(i)) {
    // The limit is tested before the write below, which keeps the index inside the array: PULSE's
    // 7 values fill it exactly.
    if (e.waveParamCount == most)
      return p.fail(e.name + ": " + name + " takes at most " + std::to_string(most) + " values");
    p.value(i, e.name, name, e.waveParams[e.waveParamCount++]);
    ++i;
  }
  if (e.waveParamCount < 2) return p.fail(e.name + ": " + name + " needs at least 2 values");
  return true;
}

// PWL(t1 v1 t2 v2 ...): at least one pair, times increasing, as many pairs as the host
// record has room for (BenchComponents.h).
bool parsePwl(CardParser& p, Element& e, std::size_t& i) {
  if (e.wave != Wave::None) return p.fail(e.name + ": more than one waveform");
  e.wave = Wave::Pwl;
  ++i;
  while (p.isNumber(i)) {
    double v = 0;
    if (!p.value(i, e.name, "PWL", v)) return false;
    e.pwl.push_back(v);
    ++i;
  }
  const std::size_t most = 2 * static_cast<std::size_t>(bench::value::kMostPwlPairs);
  if (e.pwl.size() < 2 || e.pwl.size() % 2 != 0)
    return p.fail(e.name + ": PWL needs time-value pairs, not " + std::to_string(e.pwl.size()) + " values");
  if (e.pwl.size() > most)
    return p.fail(e.name + ": PWL takes at most " + std::to_string(bench::value::kMostPwlPairs) + " time-value pairs, not " +
                  std::to_string(e.pwl.size() / 2));
  for (std::size_t k = 2; k < e.pwl.size(); k += 2)
    if (!(e.pwl[k] > e.pwl[k - 2])) return p.fail(e.name + ": PWL times must increase (" + p.at(i - e.pwl.size() + k) + ")");
  if (e.pwl[0] < 0) return p.fail(e.name + ": PWL starts at a negative time");
  return true;
}

bool parseSource(CardParser& p, Element& e) {
  if (!twoNodes(p, e)) return false;
  std::size_t i = 3;
  bool dcSeen = false;
  while (i < p.size()) {
    const std::string t = p.lowerAt(i);
    if (t == "dc") {
      if (dcSeen) return p.fail(e.name + ": DC given twice");
      if (!p.value(i + 1, e.name, "DC", e.dc)) return false;
      dcSeen = true;
      i += 2;
    } else if (t == "ac") {
      e.acMag = 1.0;  // "AC" alone is a unit magnitude, as in SPICE
      ++i;
      if (p.isNumber(i)) { p.value(i, e.name, "AC", e.acMag); ++i; }
      if (p.isNumber(i)) { p.value(i, e.name, "AC phase", e.acPhase); ++i; }
    } else if (t == "sin") {
      if (!parseWave(p, e, i, Wave::Sin)) return false;
    } else if (t == "pulse") {
      if (!parseWave(p, e, i, Wave::Pulse)) return false;
    } else if (i == 3 && p.isNumber(i)) {
      p.value(i, e.name, "DC", e.dc);
      dcSeen = true;
      ++i;
    } else if (t == "pwl") {
      if (!parsePwl(p, e, i)) return false;
    } else if (t == "exp" || t == "sffm" || t == "am" || t == "distof1" || t == "distof2") {
      return p.fail(e.name + ": unsupported source description '" + p.at(i) + "'");
    } else {
      return p.fail(e.name + ": unexpected '" + p.at(i) + "'");
    }
  }
  return true;
}

// "VINS" followed by digits only is a meter; its rank must fit 16 bits.
bool meterRank(CardParser& p, Element& e) {
  // Returning true without changing the kind leaves an ordinary voltage source, which is what
  // happens to "VINS" alone and to "VINS1a". The function has to run after parseSource, because it
  // inspects the values read there.
  const std::string n = lowerCase(e.name);
  if (n.size() <= 4 || n.compare(0, 4, "vins") != 0) return true;
  long long rank = 0;
  for (std::size_t i = 4; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return true;
    // Accumulation stops once the limit is passed, so a long run of digits cannot overflow: the
    // largest value reached is 655359.
    if (rank <= 65535) rank = rank * 10 + (n[i] - '0');
  }
  if (rank > 65535) return p.fail(e.name + ": meter rank does not fit 16 bits (at most 65535)");
  e.kind = Kind::Meter;
  e.meterRank = static_cast<int>(rank);
  if (e.dc != 0 || e.acMag != 0 || e.wave != Wave::None)
    return p.fail(e.name + ": a meter must be a zero-volt source (" + e.name + " a b 0)");
  return true;
}

bool parseModel(CardParser& p, Netlist& net) {
  if (p.size() < 2) return p.fail(".model: missing model name");
  if (p.size() < 3) return p.fail(".model " + p.at(1) + ": missing model type");
  DiodeModel m;
  m.name = p.at(1);
  m.line = p.line();
  if (p.lowerAt(2) != "d") return p.fail(".model " + p.at(1) + ": unsupported model type '" + p.at(2) + "' (only D)");
  for (const DiodeModel& other : net.models)
    if (lowerCase(other.name) == lowerCase(m.name)) return p.fail(".model " + p.at(1) + ": defined twice (first on line " + std::to_string(other.line) + ")");
  std::size_t i = 3;
  while (i < p.size()) {
    const std::string key = p.lowerAt(i);
    if (i + 1 >= p.size() || p.at(i + 1) != "=") return p.fail(".model " + p.at(1) + ": expected NAME=value at '" + p.at(i) + "'");
    double* target = key == "is" ? &m.is : key == "n" ? &m.n : key == "rs" ? &m.rs : nullptr;
    if (!target) return p.fail(".model " + p.at(1) + ": unsupported diode parameter '" + p.at(i) + "' (IS, N, RS)");
    if (!p.value(i + 2, ".model " + p.at(1), p.at(i).c_str(), *target)) return false;
    // The diode's equation needs IS and N above 0 and RS of 0 or more.
    const bool ok = key == "rs" ? *target >= 0 : *target > 0;
    if (!ok)
      return p.fail(".model " + p.at(1) + ": " + p.at(i) + " must be " + (key == "rs" ? "0 or above" : "above 0") +
                    ", not '" + p.at(i + 2) + "'");
    i += 3;
  }
  net.models.push_back(m);
  return true;
}

bool parseTran(CardParser& p, Netlist& net) {
  Tran t;
  t.present = true;
  t.line = p.line();
  std::size_t n = p.size();
  // UIC is recognised as the last token and dropped from n, so the optional fields are counted
  // without it. value() still sees all tokens: ".tran 1u UIC" fails with "UIC" as a bad TSTOP.
  if (n > 1 && p.lowerAt(n - 1) == "uic") { t.uic = true; --n; }
  if (!p.value(1, ".tran", "TSTEP", t.step) || !p.value(2, ".tran", "TSTOP", t.stop)) return false;
  if (n > 3 && !p.value(3, ".tran", "TSTART", t.start)) return false;
  if (n > 4 && !p.value(4, ".tran", "TMAX", t.maxStep)) return false;
  if (n > 5) return p.fail(".tran: unexpected '" + p.at(5) + "'");
  if (t.step <= 0 || t.stop <= 0) return p.fail(".tran: TSTEP and TSTOP must be positive");
  // The netlist holds one analysis of this type, so a later .tran card replaces an earlier one.
  net.tran = t;
  return true;
}

// Fills a local record and copies it to the netlist once every check has passed, as parseTran
// does.
bool parseAc(CardParser& p, Netlist& net) {
  Ac a;
  a.present = true;
  a.line = p.line();
  if (p.size() < 2) return p.fail(".ac: missing sweep type (DEC, OCT or LIN)");
  a.sweep = p.lowerAt(1);
  if (a.sweep != "dec" && a.sweep != "oct" && a.sweep != "lin")
    return p.fail(".ac: unknown sweep type '" + p.at(1) + "' (DEC, OCT or LIN)");
  double points;
  if (!p.value(2, ".ac", "number of points", points) || !p.value(3, ".ac", "FSTART", a.start) ||
      !p.value(4, ".ac", "FSTOP", a.stop))
    return false;
  if (p.size() > 5) return p.fail(".ac: unexpected '" + p.at(5) + "'");
  if (points < 1 || points > 1e6 || points != static_cast<int>(points))
    return p.fail(".ac: the number of points must be a whole number from 1");
  // The range was tested before the fraction, so the conversion fits an int and loses nothing:
  // "10" gives 10, while "2.5" has been refused.
  a.points = static_cast<int>(points);
  if (a.start <= 0 || a.stop < a.start) return p.fail(".ac: need 0 < FSTART <= FSTOP");
  net.ac = a;
  return true;
}

bool parseElement(CardParser& p, Netlist& net, std::set<std::string>& names) {
  Element e;
  e.name = p.at(0);
  e.line = p.line();
  const std::string lname = lowerCase(e.name);
  bool ok = true;
  switch (lname[0]) {
    case 'r': e.kind = Kind::Resistor; ok = parsePassive(p, e); break;
    case 'c': e.kind = Kind::Capacitor; ok = parsePassive(p, e); break;
    case 'l': e.kind = Kind::Inductor; ok = parsePassive(p, e); break;
    case 'v': e.kind = Kind::Voltage; ok = parseSource(p, e) && meterRank(p, e); break;
    case 'i': e.kind = Kind::Current; ok = parseSource(p, e); break;
    case 'd':
      e.kind = Kind::Diode;
      ok = twoNodes(p, e);
      if (ok && p.size() < 4) ok = p.fail(e.name + ": missing model name");
      if (ok) { e.model = p.at(3); ok = noMore(p, e, 4); }
      break;
    case 'k':
      e.kind = Kind::Coupling;
      if (p.size() < 3) { ok = p.fail(e.name + ": needs two inductor names and a coefficient"); break; }
      e.inductor1 = p.at(1);
      e.inductor2 = p.at(2);
      ok = p.value(3, e.name, "coupling coefficient", e.value) && noMore(p, e, 4);
      if (ok && (e.value == 0 || e.value < -1 || e.value > 1)) ok = p.fail(e.name + ": coupling coefficient must lie in -1 ... 1, not 0");
      break;
    default:
      return p.fail("unknown element '" + e.name + "'");
  }
  if (!ok) return false;
  if (!names.insert(lname).second) return p.fail(e.name + ": duplicate name");
  net.elements.push_back(std::move(e));
  return true;
}

// Checks that need every card: models used by diodes, inductors named by couplings.
// Linear in the number of cards: a coupling finds its inductors by name in one index.
bool crossCheck(Netlist& net, std::string& error) {
  auto fail = [&](const Element& e, const std::string& what) {
    error = "line " + std::to_string(e.line) + ": " + e.name + ": " + what;
    return false;
  };
  std::unordered_map<std::string, const Element*> byName;
  byName.reserve(net.elements.size());
  for (const Element& e : net.elements) byName.emplace(lowerCase(e.name), &e);
  auto findElement = [&](const std::string& name) -> const Element* {
    const auto it = byName.find(lowerCase(name));
    return it == byName.end() ? nullptr : it->second;
  };
  for (const Element& e : net.elements) {
    if (e.kind == Kind::Diode) {
      bool found = false;
      for (const DiodeModel& m : net.models) found = found || lowerCase(m.name) == lowerCase(e.model);
      if (!found) return fail(e, "no .model named '" + e.model + "'");
    } else if (e.kind == Kind::Coupling) {
      for (const std::string* l : {&e.inductor1, &e.inductor2}) {
        const Element* target = findElement(*l);
        if (!target) return fail(e, "no inductor named '" + *l + "'");
        if (target->kind != Kind::Inductor) return fail(e, "'" + *l + "' is not an inductor");
      }
      if (lowerCase(e.inductor1) == lowerCase(e.inductor2)) return fail(e, "couples '" + e.inductor1 + "' with itself");
    }
  }
  // A node reached by one terminal only leaves that end open: the circuit cannot be
  // assembled, so name the node as written while the card is known. A misspelt node
  // ('otu' for 'out') leaves two such nodes, the misspelt one and the one it should have
  // joined: the first element's other than a meter is named, the others listed after it.
  std::map<std::string, int> connections;
  for (const Element& e : net.elements)
    for (const std::string& n : e.nodes) ++connections[n];
  struct Open {
    const Element* e;
    std::string node;
  };
  std::vector<Open> open;
  for (const Element& e : net.elements)
    for (std::size_t t = 0; t < e.nodes.size(); ++t)
      if (e.nodes[t] != "0" && connections[e.nodes[t]] == 1) open.push_back({&e, t < e.nodesAsWritten.size() ? e.nodesAsWritten[t] : e.nodes[t]});
  if (open.empty()) return true;
  const auto first = std::find_if(open.begin(), open.end(), [](const Open& o) { return o.e->kind != Kind::Meter; });
  const Open& named = first != open.end() ? *first : open.front();
  // A few are named: enough to see a misspelling; the rest of a netlist gone wrong (a
  // generated one) is counted, so the message stays one line a terminal can show.
  constexpr std::size_t kNamedAfterFirst = 3;
  std::string text = "node '" + named.node + "' connects to nothing else";
  std::size_t listed = 0;
  for (const Open& o : open)
    if (&o != &named && listed < kNamedAfterFirst) {
      text += "; so does node '" + o.node + "' of " + o.e->name + " (line " + std::to_string(o.e->line) + ")";
      ++listed;
    }
  if (const std::size_t rest = open.size() - 1 - listed; rest > 0)
    text += "; and " + std::to_string(rest) + (rest == 1 ? " more node that connects" : " more nodes that connect") +
            " to nothing else";
  return fail(*named.e, text);
}

}  // namespace

std::string missingGround(const Netlist& net, std::size_t meter) {
  if (meter >= net.elements.size()) return {};
  bool anyGround = false;
  for (const Element& e : net.elements)
    for (const std::string& n : e.nodes) anyGround = anyGround || n == "0";
  if (!anyGround)
    return "the netlist has no node 0 (or gnd), the ground every circuit needs: connect its reference node to 0";
  // The nodes joined to the meter through elements.
  std::set<std::string> reached(net.elements[meter].nodes.begin(), net.elements[meter].nodes.end());
  for (bool grew = true; grew;) {
    grew = false;
    for (const Element& e : net.elements) {
      const bool touches = std::any_of(e.nodes.begin(), e.nodes.end(), [&](const std::string& n) { return reached.count(n); });
      if (touches)
        for (const std::string& n : e.nodes) grew = reached.insert(n).second || grew;
    }
  }
  if (reached.count("0")) return {};
  std::string names;
  for (const Element& e : net.elements)
    if (!e.nodes.empty() && reached.count(e.nodes[0]))
      names += (names.empty() ? "" : ", ") + e.name;
  return "node 0 (or gnd) is not reachable from " + net.elements[meter].name + ": its elements (" + names +
         ") have no path to node 0";
}

bool parseNetlist(std::string_view bytes, Netlist& out, std::string& error) {
  out = Netlist{};
  std::string decoded;
  if (!decodeNetlistBytes(bytes, decoded, error)) return false;
  const std::string_view text = decoded;
  // A NUL in any encoding (a raw byte, U+0000 in UTF-16) makes the file no text netlist;
  // the line is counted as the reader counts lines (LF, CR LF or CR).
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    int line = 1;
    for (std::size_t i = 0; i < nul; ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    error = "line " + std::to_string(line) + ": the file holds a NUL character (U+0000): it is not a text netlist";
    return false;
  }
  std::vector<Card> cards;
  int lineNo = 0;
  bool ended = false;
  std::size_t pos = 0;
  // Lines end in LF, CR LF or a lone CR (old Mac editors).
  while (pos <= text.size() && !ended) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view raw = text.substr(pos, eol - pos);
    pos = eol + (eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n' ? 2 : 1);
    ++lineNo;
    if (lineNo == 1) { out.title = std::string(raw); continue; }  // the title, whatever it holds
    raw = raw.substr(0, commentStart(raw));
    while (!raw.empty() && isSpace(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && isSpace(raw.back())) raw.remove_suffix(1);
    if (raw.empty() || raw.front() == '*') continue;
    if (raw.front() == '+') {
      if (cards.empty()) {
        error = "line " + std::to_string(lineNo) + ": continuation line without a card before it";
        return false;
      }
      cards.back().text += ' ';
      cards.back().text += raw.substr(1);
      continue;
    }
    if (lowerCase(raw.substr(0, 4)) == ".end" && (raw.size() == 4 || isSpace(raw[4]))) { ended = true; break; }
    cards.push_back(Card{lineNo, std::string(raw)});
  }
  if (lineNo == 0 || (lineNo == 1 && text.empty())) {
    error = "empty netlist (the first line is the title)";
    return false;
  }

  std::set<std::string> names;
  for (const Card& c : cards) {
    CardParser p(c, tokenize(c.text));
    if (p.size() == 0) continue;
    const std::string head = p.lowerAt(0);
    bool ok;
    if (head[0] != '.') ok = parseElement(p, out, names);
    else if (head == ".model") ok = parseModel(p, out);
    else if (head == ".tran") ok = parseTran(p, out);
    else if (head == ".ac") ok = parseAc(p, out);
    else ok = p.fail("unsupported control card '" + p.at(0) + "'");
    if (!ok) { error = p.error(); return false; }
  }
  return crossCheck(out, error);
}

}  // namespace kv::netlist
