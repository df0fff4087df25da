// Records shared in memory with the host and the other component libraries.
//
// Each layout is a binary format fixed by the host: offsets, widths and padding are
// reproduced exactly and checked below by static_assert. Portable: no Windows header, so
// the circuit assembly and its tests compile on Linux too (LP64 and LLP64 agree on every
// width used here because no `long` appears). Texts are UTF-16 code units (char16_t).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Element type shared by the meter's element and the ground reference.
inline constexpr uint32_t kMeterElementId = 0x2E808424u;
inline constexpr uint16_t kGroundKind = 0;
inline constexpr uint16_t kMeterKind = 2;
// LienCompo of a dependent element whose partner is named in slot 1 of its owner's ADonne.
inline constexpr int32_t kDependentLink = 999999;

inline constexpr int kMaxTerminals = 61;       // terminals 0 … 60 of a component
inline constexpr int kNameUnits = 17;          // TabLibDll::Name
inline constexpr int kTypeNameUnits = 10;      // AComposant::RTypCompo
inline constexpr int kSlotUnits = 16;          // one ADonne text slot
inline constexpr int kSlots = 20;
inline constexpr int kRDonne = 10;
inline constexpr uint16_t kUnnumbered = 9999;  // TGest::Sommet before numbering

// Operat bit of a TabDll entry whose library owns 30 elements of the parameter vector.
inline constexpr uint16_t kOwnsParameterBlock = 8;

struct TabLibDll {                 // 64 bytes
  char16_t Name[kNameUnits];       // 0: file name, compared case-insensitively
  uint8_t pad34[6];
  uint64_t Handle;                 // 40: module handle; 0 ends the used entries
  uint32_t Composant;              // 48: component type identifier
  uint16_t Operat;                 // 52: flags (bit value 8: owns a parameter block)
  uint16_t RangCp;                 // 54
  uint8_t Divers;                  // 56
  uint8_t Activate;                // 57: activation counter kept by the host
  uint16_t NbrMaxCompo;            // 58
  uint16_t NbrCompo;               // 60
  uint8_t pad62[2];
};

struct TerminalRecord {            // 12 bytes
  int16_t X;                       // 0
  int16_t Y;                       // 2
  uint32_t LinkId;                 // 4: RComposant at the other side; 0 = not connected
  uint16_t LinkRank;               // 8: RangCompo at the other side
  uint8_t LinkTerminal;            // 10: other component's terminal, or other element's end
  uint8_t Flag;                    // 11
};

struct AComposant {                // 6680 bytes: one placed component
  uint32_t RComposant;             // 0
  uint16_t RNumCompo;              // 4
  char16_t RTypCompo[kTypeNameUnits];  // 6
  uint8_t pad26[2];
  int32_t RX;                      // 28
  int32_t RY;                      // 32
  uint16_t BX;                     // 36
  uint16_t BY;                     // 38
  uint16_t PageCompo;              // 40
  uint16_t Rien3;                  // 42
  uint16_t RangCompo;              // 44
  int16_t RotationA;               // 46
  uint16_t RInterdit;              // 48
  uint16_t RNbBorn;                // 50
  TerminalRecord RBorne[kMaxTerminals];  // 52
  uint8_t RBornS[4880];            // 784
  int16_t Rien2;                   // 5664
  char16_t ADonne[kSlots][kSlotUnits];   // 5666
  uint8_t pad6306[6];
  uint8_t ADonDll[320];            // 6312
  int16_t RInvers;                 // 6632
  uint8_t PosText;                 // 6634
  uint8_t TempTag;                 // 6635
  uint8_t pad6636[4];
  uint64_t RPtrCompo;              // 6640
  double TypeEnvCtrl;              // 6648
  double TypeRecCtrl;              // 6656
  uint16_t LgPtr;                  // 6664
  uint16_t RLgPtr;                 // 6666
  uint8_t pad6668[4];
  uint64_t RPtr;                   // 6672
};

struct RComposant {                // 152 bytes: one element of the assembled circuit
  uint32_t RComposant;             // 0: element type identifier
  uint16_t RNumCompo;              // 4: kind within the identifier
  uint8_t pad6[2];
  int32_t AffiCompo;               // 8: owning host component
  int32_t LienCompo;               // 12: dependency link
  uint16_t RangCompo;              // 16: element rank, unique in the circuit
  uint16_t RNbBorn;                // 18: 1 or 2 ends
  TerminalRecord RBorne[2];        // 20
  int16_t RABorn[2];               // 44: owner terminal of end 0 and end 1
  int8_t Sens;                     // 48
  uint8_t Rien1[3];                // 49
  int32_t Rien2;                   // 52
  int16_t Indice;                  // 56: branch number, −1 for no branch
  uint8_t Rien3[14];               // 58
  double RDonne[kRDonne];          // 72
};

struct TGest {                     // 128 bytes: node record of one element
  int32_t Circuit;                 // 0
  uint16_t Sommet[kMaxTerminals];  // 4
  uint8_t ZeroPot;                 // 126: Boolean
  uint8_t pad127;
};

// Addresses that cross the boundary are kept as 64-bit values in these records so that
// the layout does not depend on the compiler's pointer type; DynVar<T> (DynArray.h) reads
// a dynamic-array variable through such an address.
struct TBlockPar {                 // 192 bytes: parameter block for the solver
  int32_t Ni;                      // 0
  int32_t j;                       // 4
  int32_t l;                       // 8
  uint16_t JNbrComposant;          // 12
  uint8_t pad14[2];
  int32_t iB;                      // 16
  uint8_t pad20[4];
  double T;                        // 24
  uint8_t Auto;                    // 32: `auto` (a C++ keyword)
  uint8_t Preci;                   // 33
  uint8_t Err;                     // 34
  uint8_t pad35[5];
  double VPci;                     // 40
  double Dxt;                      // 48
  double VTa;                      // 56
  uint16_t NumLg;                  // 64
  uint8_t pad66[6];
  uint64_t Pa;                     // 72: address of the host's component-array variable
  uint64_t PR;                     // 80: address of the engine's element-list variable
  uint64_t A;                      // 88: address of the TA variable
  uint64_t C;                      // 96: address of the TC variable
  uint64_t Par;                    // 104: dynamic array of double (element 0 address)
  uint64_t Par2;                   // 112
  uint64_t Vm;                     // 120
  uint64_t Vj;                     // 128
  uint64_t Am;                     // 136
  uint64_t Aj;                     // 144
  uint64_t PD;                     // 152: address of the host's TabDll variable
  uint64_t Parms;                  // 160: address of the parameter-vector variable
  uint64_t TAdr;                   // 168: dynamic array of CalCompo entry points
  uint64_t Gest;                   // 176: dynamic array of TGest
  uint64_t Termine;                // 184: address of the engine's stop flag (a Boolean)
};

#define KV_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

static_assert(sizeof(TabLibDll) == 64);
KV_AT(TabLibDll, Name, 0); KV_AT(TabLibDll, Handle, 40); KV_AT(TabLibDll, Composant, 48);
KV_AT(TabLibDll, Operat, 52); KV_AT(TabLibDll, RangCp, 54); KV_AT(TabLibDll, Divers, 56);
KV_AT(TabLibDll, Activate, 57); KV_AT(TabLibDll, NbrMaxCompo, 58); KV_AT(TabLibDll, NbrCompo, 60);

static_assert(sizeof(TerminalRecord) == 12);
KV_AT(TerminalRecord, X, 0); KV_AT(TerminalRecord, Y, 2); KV_AT(TerminalRecord, LinkId, 4);
KV_AT(TerminalRecord, LinkRank, 8); KV_AT(TerminalRecord, LinkTerminal, 10);
KV_AT(TerminalRecord, Flag, 11);

static_assert(sizeof(AComposant) == 6680);
KV_AT(AComposant, RComposant, 0); KV_AT(AComposant, RNumCompo, 4); KV_AT(AComposant, RTypCompo, 6);
KV_AT(AComposant, RX, 28); KV_AT(AComposant, RY, 32); KV_AT(AComposant, BX, 36);
KV_AT(AComposant, BY, 38); KV_AT(AComposant, PageCompo, 40); KV_AT(AComposant, Rien3, 42);
KV_AT(AComposant, RangCompo, 44); KV_AT(AComposant, RotationA, 46); KV_AT(AComposant, RInterdit, 48);
KV_AT(AComposant, RNbBorn, 50); KV_AT(AComposant, RBorne, 52); KV_AT(AComposant, RBornS, 784);
KV_AT(AComposant, Rien2, 5664); KV_AT(AComposant, ADonne, 5666); KV_AT(AComposant, ADonDll, 6312);
KV_AT(AComposant, RInvers, 6632); KV_AT(AComposant, PosText, 6634); KV_AT(AComposant, TempTag, 6635);
KV_AT(AComposant, RPtrCompo, 6640); KV_AT(AComposant, TypeEnvCtrl, 6648);
KV_AT(AComposant, TypeRecCtrl, 6656); KV_AT(AComposant, LgPtr, 6664); KV_AT(AComposant, RLgPtr, 6666);
KV_AT(AComposant, RPtr, 6672);

static_assert(sizeof(RComposant) == 152);
KV_AT(RComposant, RComposant, 0); KV_AT(RComposant, RNumCompo, 4); KV_AT(RComposant, AffiCompo, 8);
KV_AT(RComposant, LienCompo, 12); KV_AT(RComposant, RangCompo, 16); KV_AT(RComposant, RNbBorn, 18);
KV_AT(RComposant, RBorne, 20); KV_AT(RComposant, RABorn, 44); KV_AT(RComposant, Sens, 48);
KV_AT(RComposant, Rien1, 49); KV_AT(RComposant, Rien2, 52); KV_AT(RComposant, Indice, 56);
KV_AT(RComposant, Rien3, 58); KV_AT(RComposant, RDonne, 72);

static_assert(sizeof(TGest) == 128);
KV_AT(TGest, Circuit, 0); KV_AT(TGest, Sommet, 4); KV_AT(TGest, ZeroPot, 126);

static_assert(sizeof(TBlockPar) == 192);
KV_AT(TBlockPar, Ni, 0); KV_AT(TBlockPar, j, 4); KV_AT(TBlockPar, l, 8);
KV_AT(TBlockPar, JNbrComposant, 12); KV_AT(TBlockPar, iB, 16); KV_AT(TBlockPar, T, 24);
KV_AT(TBlockPar, Auto, 32); KV_AT(TBlockPar, Preci, 33); KV_AT(TBlockPar, Err, 34);
KV_AT(TBlockPar, VPci, 40); KV_AT(TBlockPar, Dxt, 48); KV_AT(TBlockPar, VTa, 56);
KV_AT(TBlockPar, NumLg, 64); KV_AT(TBlockPar, Pa, 72); KV_AT(TBlockPar, PR, 80);
KV_AT(TBlockPar, A, 88); KV_AT(TBlockPar, C, 96); KV_AT(TBlockPar, Par, 104);
KV_AT(TBlockPar, Par2, 112); KV_AT(TBlockPar, Vm, 120); KV_AT(TBlockPar, Vj, 128);
KV_AT(TBlockPar, Am, 136); KV_AT(TBlockPar, Aj, 144); KV_AT(TBlockPar, PD, 152);
KV_AT(TBlockPar, Parms, 160); KV_AT(TBlockPar, TAdr, 168); KV_AT(TBlockPar, Gest, 176);
KV_AT(TBlockPar, Termine, 184);

#undef KV_AT

// Parameter-vector elements read by this library.
namespace param {
inline constexpr int VTa = 0;
inline constexpr int ExternalTimeBase = 1;
inline constexpr int CurrentFactor = 2;
inline constexpr int NewtonIterations = 3;
inline constexpr int MaxSubSteps = 4;
inline constexpr int VPci = 5;
inline constexpr int Journal = 9;
inline constexpr int Auto = 10;
inline constexpr int Mode = 19;        // 2.0: linear (time) or 0 Hz (frequency)
inline constexpr int WindowKind = 22;  // 1.0: time-domain meter
inline constexpr int HostSettings = 30;  // elements 0 … 29 belong to the host
}  // namespace param

// ADonne slots used by this library.
namespace slot {
inline constexpr int DependsOn = 1;
inline constexpr int TimeBase = 17;
inline constexpr int Divider = 18;
inline constexpr int Range = 19;
}  // namespace slot

}  // namespace kv
