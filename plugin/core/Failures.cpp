/*
 * Both texts are assembled by appending UTF-16 pieces; export names and numbers are widened by the
 * TextFields helpers first.
 */
#include "plugin/core/Failures.h"

#include "plugin/core/TextFields.h"

namespace kv {

std::u16string failureText(std::string_view exportName, std::u16string_view detail) {
  std::u16string s(kNoticePrefix);
  s += toU16(exportName);
  s += u": ";
  s += detail;
  return s;
}

std::u16string indexOutside(std::u16string_view what, int64_t index, int64_t count) {
  std::u16string s(what);
  s += u" " + decimal(index) + u" outside ";
  // A negative count reads as empty too; count 0 would otherwise print the range 0..-1.
  if (count <= 0) return s + u"an empty array";
  return s + u"0.." + decimal(count - 1);
}

}  // namespace kv
