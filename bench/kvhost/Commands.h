// The commands of kvhost.exe. Each returns the process exit status and writes a one-line
// reason "kvhost: …" to stderr when it fails. Window thread only (the program's main
// thread).
#pragma once

#include "plugin/WinSupport.h"

#include <functional>
#include <string>
#include <vector>

#include "bench/kvhost/HostWindows.h"

namespace kv::host {

int commandMain(const std::vector<std::string>& args);

// kvhost texts: places one meter and prints, per interface language, its name, its two
// printed lines and its identity texts, then the journal.
int commandTexts();
// kvhost run NETLIST … (RunOptions.h).
int commandRun(const std::vector<std::string>& args);
// kvhost open NETLIST: the host window with one button per meter, until it is closed.
int commandOpen(const std::vector<std::string>& args);

// Calls `changeCompo` (which should open a meter window of class `cls`) and waits,
// processing messages, until a window of that class owned by the application window
// exists. False with "no meter window opened (journal: …)" when none appears.
bool openMeterWindow(HostWindows& host, const std::function<void()>& changeCompo, const wchar_t* cls,
                     HWND& meter, std::string& error);

}  // namespace kv::host
