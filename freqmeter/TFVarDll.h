// Context record of the frequency-response window: allocated zero-filled by ChangeCompo,
// owned by the window, released by its destroy handler after its engine has ended.
#pragma once

#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv {

class TFMesure;
class TFCalMesure;

struct TFVarDll {
  TFMesure* PFMesure;        // this window
  TFCalMesure* PFCalMesure;  // sweep engine; valid only while it runs
  uint16_t INbrComposant;    // highest index in use of the host's component array
  uint16_t JNbrComposant;    // element counter of the assembly
  uint16_t IPosDroit;        // index of this meter's own host record
  AComposant* const* PFA;    // host's component-array variable
  TabLibDll* const* PFD;     // host's DLL-table variable
  double* const* FParms;     // host's parameter-vector variable
  double Dxt;                // not used by this meter
  double Dt;                 // sweep step: increment (linear) or factor (logarithmic)
  double Fq;                 // upper frequency bound of the selected range, Hz
  bool BoolT;                // set at creation, not used
  int32_t Ipos1;             // pixel row of the amplitude zero line
  double Dxt2;               // not used by this meter
  double T1;                 // not used by this meter
  int32_t Hm, Ms, Mi, Ss;    // not used by this meter
  int32_t iHaut;             // decades of the selected range
  uint16_t JCompo;           // index of the meter's element in the element list
  char16_t sCh[31];          // caption of the selected range (CalDy1)
};

}  // namespace kv
