// kvhost.exe: the bench's host application (a console program, so that its output
// reaches the terminal under wine, that also owns windows).
#include "plugin/WinSupport.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "bench/kvhost/Commands.h"
#include "bench/kvhost/Console.h"
#include "bench/kvhost/Utf.h"

int main() {
  try {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
      kv::host::writeErr("kvhost: cannot read the command line\n");
      return 2;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(kv::host::toUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    LocalFree(argv);
    return kv::host::commandMain(args);
  } catch (const std::exception& e) {
    kv::host::writeErr(std::string("kvhost: internal error: ") + e.what() + "\n");
  } catch (...) {
    kv::host::writeErr("kvhost: internal error\n");
  }
  return 3;
}
