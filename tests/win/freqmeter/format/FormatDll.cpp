// A stand-in for the formatting function of the solver library, for the window suite: it
// writes the value in brackets ("[25]") so that a test can tell the library's text from
// any text the window might make up itself.
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" __declspec(dllexport) void FloatToStrElc(double value, char16_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return;
  char text[64];
  std::snprintf(text, sizeof text, "[%g]", value);
  int32_t i = 0;
  for (; text[i] != 0 && i < capacity - 1; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  buffer[i] = 0;
}
