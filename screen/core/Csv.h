// CSV text of the meters' data: numbers written in full precision (the shortest text that
// reads back as the same double or float, always with a point, whatever the locale), rows
// ended by CR LF as the clipboard and spreadsheet programs expect. Portable.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kCsvLineEnd = "\r\n";
inline constexpr std::string_view kTimeCsvHeader = "time_s,current_A";
inline constexpr std::string_view kFreqCsvHeader = "freq_hz,amplitude_A,phase_deg";

// Appends `v` so that parsing the text gives `v` back bit for bit; NaN as "nan" and the
// infinities as "inf" / "-inf" (no CSV number can say more).
void appendCsvNumber(std::string& out, double v);
void appendCsvNumber(std::string& out, float v);

// Builds a table row by row: the header, then rows of numbers separated by commas.
class CsvText {
 public:
  explicit CsvText(std::string_view header);
  // One row; each value is a double or a float, written at its own precision.
  template <class... T>
  void row(T... values) {
    bool first = true;
    ((sep(first), appendCsvNumber(text_, values)), ...);
    text_ += kCsvLineEnd;
    ++rows_;
  }
  const std::string& text() const { return text_; }
  size_t rows() const { return rows_; }

 private:
  void sep(bool& first) {
    if (!first) text_ += ',';
    first = false;
  }
  std::string text_;
  size_t rows_ = 0;
};

}  // namespace kv
