// Fault points of the test build: places in the framework's window procedures and thread
// entry where a test build of the library (built with KV_FAULT_HOOK, as the fault suite
// does) can be told to throw a C++ exception or to raise an access violation, so that the
// guards around our own window code are tested with real faults. The shipped library is
// built without KV_FAULT_HOOK: every fault point compiles to nothing and it exports no
// way to arm one.
#pragma once

#if defined(KV_FAULT_HOOK)

namespace kv::ui {

// Throws or raises when a fault is armed for `site` and message `msg` (or for any
// message); each armed fault fires once. Any thread.
void faultPoint(const char* site, unsigned msg);

}  // namespace kv::ui

#define KV_FAULT_POINT(site, msg) ::kv::ui::faultPoint(site, msg)

#else

#define KV_FAULT_POINT(site, msg) ((void)0)

#endif
