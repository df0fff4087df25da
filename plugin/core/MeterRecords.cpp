/*
 * Plain field writes into records the caller owns; placing a component builds on the geometry, and
 * the element is written separately.
 */
#include "plugin/core/MeterRecords.h"

#include "plugin/core/TextFields.h"

namespace kv {

void writeGeometry(AComposant& c) {
  c.BX = 16;
  c.BY = 16;
  c.RNbBorn = 2;
  c.RBorne[0].X = 8;
  c.RBorne[0].Y = 0;
  c.RBorne[0].Flag = 0;
  c.RBorne[1].X = 8;
  c.RBorne[1].Y = 15;
  c.RBorne[1].Flag = 0;
}

void markPlaced(AComposant& c) {
  writeGeometry(c);
  setFieldText(c.RTypCompo, kTypeNameUnits, u"Ins");
  c.RInterdit = kPlacedFlags;
}

void writeMeterElement(RComposant& e, uint16_t k, uint16_t rank) {
  // The clearing must come before the resistance is stored in RDonne[0] below, or it would wipe
  // that value.
  for (double& d : e.RDonne) d = 0.0;
  e.RComposant = kMeterElementId;
  e.RNumCompo = kMeterKind;
  e.AffiCompo = k;
  e.LienCompo = 0;
  e.RangCompo = rank;
  e.RNbBorn = 2;
  e.RABorn[0] = 0;
  e.RABorn[1] = 1;
  e.RDonne[0] = kMeterResistance;
}

}  // namespace kv
