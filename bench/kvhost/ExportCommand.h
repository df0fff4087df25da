// kvhost export NAME.Osc --out FILE.csv: a meter's recording as time_s,current_A rows.
// Window thread only (the program's main thread), like every command.
#pragma once

#include <string>
#include <vector>

namespace kv::host {

// `args` are the words after "export". Status 0 and "N points in FILE" on stdout; 2 on a
// bad command line; 1 when the recording cannot be read or is damaged ("record N …"), in
// which case no CSV file is written.
int commandExport(const std::vector<std::string>& args);

}  // namespace kv::host
