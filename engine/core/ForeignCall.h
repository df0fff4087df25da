// Calls into code of other libraries (the solver, the component libraries) under a guard,
// so that a fault inside them ends one run with a text instead of taking the host's
// process down. Portable: the default guard catches only C++ exceptions; the Windows side
// (engine/SehGuard.h) adds structured exceptions (access violations, the 0x0EEDFADE
// exceptions of host-built libraries, integer divides, ...).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace kv {

// What left a guarded call.
struct CallFault {
  uint32_t code = 0;     // the structured exception's code; 0 for a C++ exception
  uint64_t address = 0;  // where it was raised (structured exceptions only)
  std::string what;      // a C++ exception's message
};

class ForeignCallGuard {
 public:
  virtual ~ForeignCallGuard() = default;

  // Runs body(context). True when it returned; false when a fault left it, described in
  // `fault`. The default catches C++ exceptions only. Any thread.
  virtual bool guard(void (*body)(void*), void* context, CallFault& fault) noexcept;

  // guard() over a callable. Keep `f` trivial (a call and a store): it runs between the
  // guard's frame and the foreign code.
  template <class F>
  bool guarded(F&& f, CallFault& fault) noexcept {
    return guard([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); },
                 const_cast<void*>(static_cast<const void*>(&f)), fault);
  }
};

// Catches a C++ exception out of body(context) into `fault`; what the portable guard does
// and what the Windows guard does around its structured-exception frame.
bool catchCxx(void (*body)(void*), void* context, CallFault& fault) noexcept;

// "0101;Kavorel.dll;<function> failed: exception 0x<code> at 0x<address>" for a structured
// exception; "0101;Kavorel.dll;<function> failed: <what>" for a C++ exception.
std::u16string faultText(const char* function, const CallFault& fault);

}  // namespace kv
