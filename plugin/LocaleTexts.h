// Date and time texts in the user's locale, for the start and end notices and the journal
// lines, and the locale's decimal separator for the read-outs. Any thread.
#pragma once

#include <string>

namespace kv {

std::wstring shortDateText();   // today, short date format
std::wstring longTimeText();    // now, long time format
// H:M:S in the long time format (the clock texts of simulated time); hours beyond 23 are
// not a time of day, so the caller formats those itself.
std::wstring longTimeText(int hours, int minutes, int seconds, int milliseconds);
char16_t decimalSeparator();

}  // namespace kv
