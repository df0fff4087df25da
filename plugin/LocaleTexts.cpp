/*
 * Formats dates, times and the decimal separator by the user's Windows locale; a failed call
 * yields an empty text, or a point.
 */
#include "plugin/LocaleTexts.h"

#include "plugin/WinSupport.h"

namespace kv {
namespace {

// A null t stands for the current local time.
std::wstring timeText(const SYSTEMTIME* t) {
  wchar_t buf[128];
  int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, t, nullptr, buf, 128);
  // n counts the terminating zero: "14:05:09" gives 9, so 8 characters are kept.
  return n > 0 ? std::wstring(buf, n - 1) : std::wstring();
}

}  // namespace

std::wstring shortDateText() {
  wchar_t buf[128];
  int n = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, 128, nullptr);
  return n > 0 ? std::wstring(buf, n - 1) : std::wstring();
}

std::wstring longTimeText() { return timeText(nullptr); }

std::wstring longTimeText(int hours, int minutes, int seconds, int milliseconds) {
  SYSTEMTIME t{};
  t.wYear = 2000; t.wMonth = 1; t.wDay = 1;
  // Hour 24 is out of range: formatting fails and the text is empty.
  t.wHour = static_cast<WORD>(hours);
  t.wMinute = static_cast<WORD>(minutes);
  t.wSecond = static_cast<WORD>(seconds);
  t.wMilliseconds = static_cast<WORD>(milliseconds);
  return timeText(&t);
}

char16_t decimalSeparator() {
  wchar_t buf[8];
  int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8);
  // "," gives n = 2; 1 means an empty separator.
  return n > 1 ? static_cast<char16_t>(buf[0]) : u'.';
}

}  // namespace kv
