// The libraries a host loads, the table it keeps of them (TabDll) and its parameter
// vector, in the host's records. Windows only.
#pragma once

#include "plugin/WinSupport.h"

#include <string>
#include <vector>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv::host {

enum class Needs { TextsOnly, Circuit };

class HostLibraries {
 public:
  HostLibraries() = default;
  HostLibraries(const HostLibraries&) = delete;
  HostLibraries& operator=(const HostLibraries&) = delete;
  ~HostLibraries();

  // Loads the libraries from the folder of this program with LoadLibraryW: Kavorel.dll
  // and telquard.dll, and for a circuit every component library and bravinel.dll. False
  // with `error` naming the first library that did not load.
  bool load(Needs needs, std::string& error);

  // Before load: the component libraries that `folder` (beside this program) holds are
  // loaded from there instead, under the same names.
  void useComponentFolder(const std::wstring& folder) { componentFolder_ = folder; }

  HMODULE kavorel() const { return kavorel_; }
  TabLibDll* const* tabDll() const { return tab_.var(); }
  DynOwned<TabLibDll>& table() { return tab_; }

  // Elements 0 … 29 for the host, then 30 per library that owns a parameter block, with
  // the bench's defaults; the block of bravinel.dll starts with its 10 MiB recording limit.
  bool makeParameters(DynOwned<double>& parms) const;

  // The parameter-vector element that holds the recording size limit (the first of
  // bravinel.dll's block), or −1 without that library.
  int recordingLimitElement() const;

  // Calls PElectro of every loaded library but Kavorel.dll that exports one, as a host
  // announces itself to all its libraries (the solver and the component libraries send
  // their own messages to the main window).
  void announce(HWND application, HWND main, uint16_t lang) const;

  // Exported function `name` of Kavorel.dll, or nullptr.
  void* kavorelExport(const char* name) const;

  static std::wstring besideMe(const std::wstring& file);

 private:
  std::vector<HMODULE> modules_;  // ours: freed in reverse order
  HMODULE kavorel_ = nullptr;
  std::wstring componentFolder_;
  DynOwned<TabLibDll> tab_;
};

}  // namespace kv::host
