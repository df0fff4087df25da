// Calls into code of other libraries (the solver, the component libraries) under a guard,
// so that a fault inside them ends one run with a text instead of taking the host's
// process down. Portable: the default guard catches only C++ exceptions; the Windows side
// (engine/SehGuard.h) adds structured exceptions (access violations, the 0x0EEDFADE
// exceptions of host-built libraries, integer divides, ...).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

namespace kv {

// What left a guarded call.
struct CallFault {
  uint32_t code = 0;     // the structured exception's code; 0 for a C++ exception
  uint64_t address = 0;  // where it was raised (structured exceptions only)
  std::string what;      // a C++ exception's message
  // Where the guard found the culprit (engine/SehGuard.h): the first library on the
  // exception's stack that is not the system's, and the place in it; and the library
  // whose function the guarded call entered, when that is another one. Empty when not
  // known.
  std::u16string culprit;
  uint64_t culpritOffset = 0;
  std::u16string called;
  // The element the call was made for, where the call carries one.
  std::u16string element;
};

// The C++ exception being handled, as a fault. Call only inside a catch block.
inline CallFault currentCxxFault() noexcept {
  CallFault f;
  try {
    throw;
  } catch (const std::exception& e) {
    f.what = e.what();
  } catch (...) {
    f.what = "unknown exception";
  }
  return f;
}

class ForeignCallGuard {
 public:
  // A frame that runs body(context) and also catches what C++ cannot: the structured
  // exceptions of Windows (engine/SehGuard.h). True when the body returned.
  using Frame = bool (*)(void (*body)(void*), void* context, CallFault& fault) noexcept;

  explicit ForeignCallGuard(Frame frame = nullptr) : frame_(frame) {}
  virtual ~ForeignCallGuard() = default;

  // Runs f() under the guard. True when it returned; false when a fault left it, described
  // in `fault`. Keep `f` trivial (a call and a store): it runs between the guard's frame
  // and the foreign code. Without a frame only C++ exceptions are caught, inline, so that
  // the guard costs a solver call of a point nothing until something throws. Any thread.
  template <class F>
  bool guarded(F&& f, CallFault& fault) noexcept {
    if (frame_)
      return frame_([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); },
                    const_cast<void*>(static_cast<const void*>(&f)), fault);
    try {
      f();
      return true;
    } catch (...) {
      fault = currentCxxFault();
    }
    return false;
  }

 private:
  Frame frame_;
};

// The one text form of a fault, for every guard that reports one:
//   "<function> failed: exception 0x<code> in <culprit> at <culprit>+0x<offset>"
//   "<function> failed: exception 0x<code> at 0x<address>"   (no culprit known)
//   "<function> failed: <what>" + " (C++ exception in <culprit>)" when it is known
// followed by ", through <called>" when the library entered is not the culprit, and by
// ", element <element>" when the call was made for one.
std::u16string faultDescription(const char* function, const CallFault& fault);
// "0101;Kavorel.dll;" and the description: the text our engines send the host.
std::u16string faultText(const char* function, const CallFault& fault);

}  // namespace kv
