// Context record of the time-domain meter window: allocated zero-filled by ChangeCompo,
// owned by the window, released by its destroy handler once every worker thread of the
// window has ended. Shared without a lock between the window's thread and the engine or
// playback thread; who writes which field when is said beside the field.
#pragma once

#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv {

class TMesure;
class TCalMesure;
class TCalPlay;

struct TVarDll {
  TMesure* PMesure;          // this window
  TCalMesure* PCalMesure;    // engine started by the last power-on
  TCalPlay* PCalPlay;        // playback thread started by the last playback
  uint16_t INbrComposant;    // highest index in use of the host's component array
  uint16_t JNbrComposant;    // element counter of the assembly
  uint16_t IPosDroit;        // index of this meter's own host record
  uint16_t JCompo;           // index of the meter's element in the element list
  AComposant* const* PA;     // host's component-array variable
  TabLibDll* const* PD;      // host's DLL-table variable
  double* const* Parms;      // host's parameter-vector variable
  bool Auto;                 // `auto`: engine flag handed to the components
  bool BoolT;                // time per division follows parameter element 1
  int32_t ErrCompo;          // declared, not used
  double Dy1;                // amperes per division in force
  double Dy;                 // amperes per division of the selected range (CalDy1)
  int32_t IDt;               // time-base index 0 … 25, 26 = external
  int32_t IDy1;              // current-range index 0 … 17
  int32_t IDy4;              // declared, not used
  int32_t Ipos1;             // pixel row of the zero line, 0 … 300
  int32_t l;                 // highest node number of the assembled circuit
  char16_t sCh[31];          // caption of the selected range (CalDy1)
  int64_t FTailleMo;         // largest recording in bytes
  int32_t MesVI[360];        // trace row per screen column
  int32_t Taille;            // declared, not used
  bool ActivJournal;         // journal flag in force
  int32_t Ni;                // Newton iterations per sub-step
  double Dt;                 // time per division in force, seconds
  double XDt;                // time per division chosen with the knob, seconds
  void* F;                   // HANDLE of the open recording or playback file; nullptr: none
  double Dxt;                // simulated time at the end of the sub-step being solved
  double Dxt2;               // simulated time of the current point
  double Dft;                // end time of the run; 1e37 = none
  int32_t iB;                // sub-steps of the current point
  double T;                  // sub-step length, Dt / (30 · iB)
  double VTa;                // parameter element 0
  bool Conv;                 // declared, not used
  union {                    // current of the last point
    float r1;
    uint32_t ri;             // the same four bytes as they travel in a message
  };
};

}  // namespace kv
