#include "bench/kvhost/PointRows.h"

#include <cstdio>
#include <cstdlib>

#include "screen/core/Csv.h"

namespace kv::host {

std::string pointsRow(std::span<const double> values) {
  std::string row;
  char buf[40];
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%.9g" : ",%.9g", values[i]);
    row += buf;
  }
  row += '\n';
  return row;
}

bool freqPointsCsv(std::string_view copied, std::string& csv, std::vector<double>& freqs, std::vector<double>& amps,
                   std::string& error) {
  csv = std::string(kFreqCsvHeader) + "\n";
  bool header = true;
  while (!copied.empty()) {
    const std::size_t end = copied.find('\n');
    std::string line(copied.substr(0, end));
    copied.remove_prefix(end == std::string_view::npos ? copied.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (header) {
      header = false;
      if (line.rfind(kFreqCsvHeader, 0) != 0) {
        error = "the meter's data begins with '" + line + "', not " + std::string(kFreqCsvHeader);
        return false;
      }
      continue;
    }
    double v[3];
    const char* at = line.c_str();
    for (int k = 0; k < 3; ++k) {
      char* stop = nullptr;
      v[k] = std::strtod(at, &stop);
      if (stop == at || (k < 2 ? *stop != ',' : *stop != ',' && *stop != 0)) {
        error = "the meter's data has the row '" + line + "'";
        return false;
      }
      at = stop + 1;
    }
    csv += pointsRow(v);
    freqs.push_back(v[0]);
    amps.push_back(v[1]);
  }
  if (header) {
    error = "the meter's data is empty";
    return false;
  }
  return true;
}

}  // namespace kv::host
