// A formatting library for the meter suites: exports FloatToStrElc as the meters call it
// (value, buffer of `capacity` UTF-16 units, zero-terminated result), writing the value
// with up to six significant digits.
#include <cstdint>
#include <cstdio>

extern "C" __declspec(dllexport) void FloatToStrElc(double value, char16_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  int32_t i = 0;
  for (; text[i] != 0 && i < capacity - 1; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  buffer[i] = 0;
}
