#include "bench/kvhost/PointRows.h"

#include <cstdio>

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

}  // namespace kv::host
