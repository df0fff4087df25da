// The SPICE subset that the bench reads, parsed into cards: R, C, L (with IC=), V and I
// (DC, AC, SIN, PULSE, PWL), D with its .model, K between two inductors, .tran, .ac and .end.
// The same file runs in ngspice. Portable.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kv::netlist {

enum class Kind { Resistor, Capacitor, Inductor, Voltage, Current, Diode, Coupling, Meter };

enum class Wave { None, Sin, Pulse, Pwl };

inline constexpr int kMaxWaveParams = 7;  // PULSE: V1 V2 TD TR TF PW PER

struct Element {
  Kind kind = Kind::Resistor;
  std::string name;                // as written, e.g. "R12" or "VINS1"
  int line = 0;                    // line of the card in the file (1 = title)
  std::vector<std::string> nodes;  // lower case; "0" is ground. Empty for K.
  std::vector<std::string> nodesAsWritten;  // the same nodes as this card spells them
  double value = 0;                // R, C, L; K: coupling coefficient
  bool hasIc = false;              // C, L
  double ic = 0;
  double dc = 0;                   // V, I
  double acMag = 0;
  double acPhase = 0;              // degrees
  Wave wave = Wave::None;
  std::array<double, kMaxWaveParams> waveParams{};
  int waveParamCount = 0;
  std::vector<double> pwl;         // PWL: t1 v1 t2 v2 ..., times increasing
  std::string model;               // D: model name as written (matched without regard to case)
  std::string inductor1, inductor2;  // K: names of the coupled inductors, as written
  int meterRank = -1;              // Meter: the number after VINS
};

struct DiodeModel {
  std::string name;   // as written (matched without regard to case)
  int line = 0;
  double is = 1e-14;  // ngspice defaults
  double n = 1.0;
  double rs = 0.0;
};

struct Tran {
  bool present = false;
  int line = 0;
  double step = 0, stop = 0, start = 0, maxStep = 0;
  bool uic = false;
};

struct Ac {
  bool present = false;
  int line = 0;
  std::string sweep;  // "dec", "oct" or "lin"
  int points = 0;
  double start = 0, stop = 0;
};

struct Netlist {
  std::string title;
  std::vector<Element> elements;  // in file order
  std::vector<DiodeModel> models;
  Tran tran;
  Ac ac;
};

// Reads the bytes of a netlist file (UTF-8, or UTF-16 converted first; lines ending in
// LF, CR LF or CR). Comments: a line starting with '*', and from ';' or from a '$' that
// starts a word to the end of the line. On failure returns false with `error` set to
// "line N: ..." naming the card and what is wrong with it (for a file that is not text,
// why); `out` is then unspecified. Node "gnd" is ground, as "0".
bool parseNetlist(std::string_view bytes, Netlist& out, std::string& error);

// Why the meter at element `meter` of `net` finds no ground, in netlist terms: no node 0
// (or gnd) at all, or none reachable from the meter's elements (naming what is). Empty
// when node 0 is reachable.
std::string missingGround(const Netlist& net, std::size_t meter);

}  // namespace kv::netlist
