/*
 * Turns a recording into a CSV file without opening any meter window. The arguments are checked
 * first, then the whole recording is read into memory and converted, and only a complete result is
 * written. Wrong arguments give status 2, failures of files or data status 1.
 */
#include "bench/kvhost/ExportCommand.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "bench/kvhost/Console.h"
#include "bench/kvhost/Utf.h"
#include "timemeter/core/OscExport.h"

namespace kv::host {

namespace {

namespace fs = std::filesystem;

int fail(const std::string& reason, int status) {
  writeErr("kvhost: " + reason + "\n");
  return status;
}

}  // namespace

int commandExport(const std::vector<std::string>& args) {
  std::string osc, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out") {
      if (i + 1 >= args.size()) return fail("export: --out needs FILE.csv", 2);
      // Steps over the value, so a file name beginning with "--" is accepted here; a repeated
      // --out replaces the earlier one.
      out = args[++i];
    } else if (osc.empty() && args[i].rfind("--", 0) != 0) {
      osc = args[i];
    } else {
      return fail("export: unexpected argument " + args[i], 2);
    }
  }
  if (osc.empty() || out.empty()) return fail("export needs NAME.Osc --out FILE.csv", 2);

  const fs::path in(fromUtf8(osc)), target(fromUtf8(out));
  std::ifstream f(in, std::ios::binary);
  if (!f) return fail("export: cannot open " + osc, 1);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return fail("export: cannot read " + osc, 1);

  const auto result = oscToCsv(bytes);
  if (const auto* damage = std::get_if<OscDamage>(&result))
    return fail("export: " + osc + " is damaged at " + damage->reason, 1);
  const OscCsv& csv = std::get<OscCsv>(result);

  // Written beside the target and renamed, so that a failed write leaves no half file.
  fs::path part = target;
  part += L".part";
  {
    std::ofstream o(part, std::ios::binary | std::ios::trunc);
    o.write(csv.csv.data(), static_cast<std::streamsize>(csv.csv.size()));
    // Closed before the test, so that an error in writing the last buffered bytes is seen, and
    // because Windows does not rename a file held open this way.
    o.close();
    if (!o) {
      std::error_code ec;
      fs::remove(part, ec);
      return fail("export: cannot write " + out, 1);
    }
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    return fail("export: cannot write " + out + " (" + ec.message() + ")", 1);
  }
  writeOut(std::to_string(csv.records) + " points in " + out + "\n");
  return 0;
}

}  // namespace kv::host
