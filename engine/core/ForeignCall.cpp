#include "engine/core/ForeignCall.h"

#include <cstdio>
#include <exception>

#include "plugin/core/Failures.h"
#include "plugin/core/TextFields.h"

namespace kv {

bool catchCxx(void (*body)(void*), void* context, CallFault& fault) noexcept {
  try {
    body(context);
    return true;
  } catch (const std::exception& e) {
    fault = CallFault{0, 0, e.what()};
  } catch (...) {
    fault = CallFault{0, 0, "unknown exception"};
  }
  return false;
}

bool ForeignCallGuard::guard(void (*body)(void*), void* context, CallFault& fault) noexcept {
  return catchCxx(body, context, fault);
}

std::u16string faultText(const char* function, const CallFault& fault) {
  std::string detail;
  if (fault.code != 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "exception 0x%08X at 0x%016llX", static_cast<unsigned>(fault.code),
                  static_cast<unsigned long long>(fault.address));
    detail = buf;
  } else {
    detail = fault.what.empty() ? "unknown exception" : fault.what;
  }
  return std::u16string(kNoticePrefix) + toU16(function) + u" failed: " + toU16(detail);
}

}  // namespace kv
