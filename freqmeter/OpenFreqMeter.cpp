// Opening the frequency-response window. The window itself is not part of the library
// yet: until it is, no window takes the record.
#include "plugin/MeterWindows.h"

namespace kv {
bool openFreqMeter(TFVarDll*) { return false; }
}  // namespace kv
