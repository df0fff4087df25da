#include "bench/kvhost/ReasonWords.h"

#include "bench/kvhost/Utf.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kv::host {

namespace {

// Nodes joined into circuits by the elements between them.
class Groups {
 public:
  int of(const std::string& node) {
    auto [it, fresh] = index_.try_emplace(node, static_cast<int>(parent_.size()));
    if (fresh) parent_.push_back(it->second);
    return find(it->second);
  }
  int find(int x) {
    while (parent_[static_cast<std::size_t>(x)] != x) {
      int& up = parent_[static_cast<std::size_t>(x)];
      up = parent_[static_cast<std::size_t>(up)];
      x = up;
    }
    return x;
  }
  void join(const std::string& a, const std::string& b) {
    const int ra = of(a), rb = of(b);
    parent_[static_cast<std::size_t>(ra)] = rb;
  }

 private:
  std::unordered_map<std::string, int> index_;
  std::vector<int> parent_;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// "TA is 20001 × 20001 doubles, 3.2 GB".
std::u16string matrixSize(const char* name, int64_t rows, int64_t cols) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s is %lld x %lld doubles, %.3g GB", name, static_cast<long long>(rows),
                static_cast<long long>(cols), 8.0 * static_cast<double>(rows) * static_cast<double>(cols) / 1e9);
  return ascii(buf);
}

}  // namespace

CircuitSize circuitSize(const netlist::Netlist& net, int meterElement) {
  CircuitSize size;
  if (meterElement < 0 || static_cast<std::size_t>(meterElement) >= net.elements.size()) return size;
  // Couplings sit on ground and join their two inductors' circuits.
  Groups groups;
  std::unordered_map<std::string, const netlist::Element*> byName;
  for (const netlist::Element& e : net.elements) byName.emplace(lower(e.name), &e);
  for (const netlist::Element& e : net.elements) {
    if (e.kind == netlist::Kind::Coupling) {
      for (const std::string* l : {&e.inductor1, &e.inductor2}) {
        const auto it = byName.find(lower(*l));
        if (it != byName.end() && !it->second->nodes.empty()) groups.join("0", it->second->nodes[0]);
      }
      continue;
    }
    for (const std::string& n : e.nodes) groups.join(e.nodes[0], n);
  }
  const netlist::Element& meter = net.elements[static_cast<std::size_t>(meterElement)];
  if (meter.nodes.empty()) return size;
  const int circuit = groups.of(meter.nodes[0]);
  std::unordered_set<std::string> nodes;
  for (const netlist::Element& e : net.elements) {
    if (e.kind == netlist::Kind::Coupling || e.nodes.size() < 2 || e.nodes[0] == e.nodes[1]) continue;
    if (groups.of(e.nodes[0]) != circuit) continue;
    ++size.branches;
    for (const std::string& n : e.nodes)
      if (n != "0") nodes.insert(n);
  }
  size.highestNode = static_cast<int64_t>(nodes.size());
  return size;
}

std::u16string withHostWords(std::u16string_view text, const HostFacts& facts) {
  if (!facts.missingGround.empty() && text.find(facts.missingGround) != std::u16string_view::npos &&
      facts.meterElement >= 0 && static_cast<std::size_t>(facts.meterElement) < facts.net.elements.size()) {
    const std::string missing = netlist::missingGround(facts.net, static_cast<std::size_t>(facts.meterElement));
    return missing.empty() ? std::u16string(text) : std::u16string(text) + u" (" + fromUtf8(missing) + u")";
  }
  return withMatrixSize(text, circuitSize(facts.net, facts.meterElement));
}

std::u16string withMatrixSize(std::u16string_view text, const CircuitSize& size) {
  std::u16string out(text);
  const int64_t b = size.branches, l = size.highestNode;
  if (text.find(u"! Error SetLength TA") != std::u16string_view::npos)
    out += u" (kvhost: " + matrixSize("TA", b, l + 1) + u")";
  else if (text.find(u"! Error SetLength TC") != std::u16string_view::npos)
    out += u" (kvhost: " + matrixSize("TC", b, b - l) + u")";
  return out;
}

}  // namespace kv::host
