#include "engine/core/ForeignCall.h"

#include <cstdio>

#include "plugin/core/Failures.h"
#include "plugin/core/TextFields.h"

namespace kv {

std::u16string faultDescription(const char* function, const CallFault& fault) {
  std::u16string out = toU16(function) + u" failed: ";
  char buf[64];
  if (fault.code != 0) {
    std::snprintf(buf, sizeof buf, "exception 0x%08X", static_cast<unsigned>(fault.code));
    out += toU16(buf);
    if (!fault.culprit.empty()) {
      std::snprintf(buf, sizeof buf, "+0x%llX", static_cast<unsigned long long>(fault.culpritOffset));
      out += u" in " + fault.culprit + u" at " + fault.culprit + toU16(buf);
    } else {
      std::snprintf(buf, sizeof buf, " at 0x%016llX", static_cast<unsigned long long>(fault.address));
      out += toU16(buf);
    }
  } else {
    out += toU16(fault.what.empty() ? "unknown exception" : fault.what);
    if (!fault.culprit.empty()) out += u" (C++ exception in " + fault.culprit + u")";
  }
  if (!fault.called.empty() && fault.called != fault.culprit) out += u", through " + fault.called;
  if (!fault.element.empty()) out += u", element " + fault.element;
  return out;
}

std::u16string faultText(const char* function, const CallFault& fault) {
  return std::u16string(kNoticePrefix) + faultDescription(function, fault);
}

}  // namespace kv
