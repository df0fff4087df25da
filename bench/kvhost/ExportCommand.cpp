#include "bench/kvhost/ExportCommand.h"

#include <filesystem>
#include <variant>

#include "bench/kvhost/Console.h"
#include "bench/kvhost/OutputFiles.h"
#include "bench/kvhost/Utf.h"
#include "timemeter/core/OscExport.h"
#include "timemeter/core/Recording.h"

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
      out = args[++i];
    } else if (osc.empty() && args[i].rfind("--", 0) != 0) {
      osc = args[i];
    } else {
      return fail("export: unexpected argument " + args[i], 2);
    }
  }
  if (osc.empty() || out.empty()) return fail("export needs NAME.Osc --out FILE.csv", 2);

  const fs::path in(fromUtf8(osc)), target(fromUtf8(out));
  std::string bytes, error;
  if (!readInputFile(in, bytes, osc, error)) return fail("export: " + error, 1);
  const auto result = oscToCsv(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (const auto* damage = std::get_if<OscDamage>(&result))
    return fail("export: " + osc + " is damaged at " + damage->reason, 1);
  const OscCsv& csv = std::get<OscCsv>(result);

  // Written beside the target and renamed, so that a failed write leaves no half file.
  fs::path part = target;
  part += L".part";
  if (!writeOutputFile(part, csv.csv, out, error)) return fail("export: " + error, 1);
  if (!MoveFileExW(part.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(part.wstring().c_str());
    return fail("export: " + cannotText("write", out, code), 1);
  }
  if (csv.fragmentBytes)
    writeErr("kvhost: export: " + osc + " ends in a fragment of " + std::to_string(csv.fragmentBytes) + " of the " +
             std::to_string(kOscRecordBytes) + " bytes of a record (what a full disk or a crash leaves): left out, as "
             "playback leaves it\n");
  writeOut(std::to_string(csv.records) + " points in " + out + "\n");
  return 0;
}

}  // namespace kv::host
