/*
 * Builds the one-line fault text, choosing its detail by whether the fault carries a structured
 * exception code.
 */
#include "engine/core/ForeignCall.h"

#include <cstdio>

#include "plugin/core/Failures.h"
#include "plugin/core/TextFields.h"

namespace kv {

std::u16string faultText(const char* function, const CallFault& fault) {
  std::string detail;
  if (fault.code != 0) {
    char buf[64];
    // Fixed-width fields give 42 characters plus the terminator, within the 64; address 0x1000
    // prints as 0x0000000000001000.
    std::snprintf(buf, sizeof buf, "exception 0x%08X at 0x%016llX", static_cast<unsigned>(fault.code),
                  static_cast<unsigned long long>(fault.address));
    detail = buf;
  } else {
    detail = fault.what.empty() ? "unknown exception" : fault.what;
  }
  return std::u16string(kNoticePrefix) + toU16(function) + u" failed: " + toU16(detail);
}

}  // namespace kv
