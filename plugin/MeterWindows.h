// How ChangeCompo hands a freshly allocated context record to a meter window. Each
// function is implemented beside its window; it runs on the host's thread, without the
// module lock, and returns true when a window now owns the record (and releases it with
// `delete` when destroyed), false when no window could be opened (the caller keeps the
// record).
#pragma once

namespace kv {

struct TVarDll;
struct TFVarDll;

bool openTimeMeter(TVarDll* record);
bool openFreqMeter(TFVarDll* record);

}  // namespace kv
