// Opening the time-domain meter window for ChangeCompo.
#include "plugin/MeterWindows.h"
#include "timemeter/TMesure.h"

namespace kv {

bool openTimeMeter(TVarDll* record) { return TMesure::open(record); }

}  // namespace kv
