#include "bench/kvhost/HostLibraries.h"

#include "bench/common/BenchComponents.h"
#include "bench/kvhost/SystemMessage.h"
#include "bench/kvhost/Utf.h"
#include "plugin/core/TextFields.h"

namespace kv::host {

namespace {

struct Library {
  const wchar_t* file;
  uint32_t composant;
  uint16_t operat;
  bool circuitOnly;
};

// The order of TabDll. Kavorel.dll carries the shared element identifier: meters are
// host components of that type, and the assembly finds the meter element's library by it.
constexpr Library kLibraries[] = {
    {L"Kavorel.dll", bench::kMeterType, 0, false},
    {L"telquard.dll", 0, 0, false},
    {L"ground.dll", bench::kGroundType, 0, true},
    {L"resistor.dll", bench::kResistorType, 0, true},
    {L"capacitor.dll", bench::kCapacitorType, 0, true},
    {L"inductor.dll", bench::kInductorType, 0, true},
    {L"vsource.dll", bench::kVoltageType, 0, true},
    {L"isource.dll", bench::kCurrentType, 0, true},
    {L"diode.dll", bench::kDiodeType, 0, true},
    {L"coupling.dll", bench::kCouplingType, 0, true},
    {L"bravinel.dll", bench::kBravinelType, kOwnsParameterBlock, true},
};

}  // namespace

// The table holds the same handles as plain numbers, so nothing may use them, or a pointer from
// kavorelExport, once this has run.
HostLibraries::~HostLibraries() {
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) FreeLibrary(*it);
}

std::wstring HostLibraries::besideMe(const std::wstring& file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut, so only a smaller one ends the
    // loop; otherwise the buffer doubles, from 260 to 520 and so on.
    if (n < path.size()) { path.resize(n); break; }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1) + file;
}

void HostLibraries::announce(HWND application, HWND main, uint16_t lang) const {
  using PElectroFn = void (*)(uint64_t, uint64_t, uint16_t, TabLibDll* const*);
  for (HMODULE h : modules_) {
    if (h == kavorel_) continue;
    auto f = reinterpret_cast<PElectroFn>(reinterpret_cast<void*>(GetProcAddress(h, "PElectro")));
    if (f) f(reinterpret_cast<uintptr_t>(application), reinterpret_cast<uintptr_t>(main), lang, tab_.var());
  }
}

bool HostLibraries::load(Needs needs, std::string& error) {
  std::vector<const Library*> wanted;
  for (const Library& l : kLibraries)
    if (!l.circuitOnly || needs == Needs::Circuit) wanted.push_back(&l);
  // One spare entry with Handle 0 ends the used entries, as in the host's table.
  if (!tab_.resize(static_cast<int64_t>(wanted.size()) + 1)) {
    error = "out of memory for the library table";
    return false;
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const Library& l = *wanted[i];
    std::wstring path = besideMe(l.file);
    if (l.circuitOnly && !componentFolder_.empty()) {
      const std::wstring replacement = besideMe(componentFolder_ + L"\\" + l.file);
      if (GetFileAttributesW(replacement.c_str()) != INVALID_FILE_ATTRIBUTES) path = replacement;
    }
    HMODULE h = LoadLibraryW(path.c_str());
    if (!h) {
      error = "cannot load " + toUtf8(reinterpret_cast<const char16_t*>(l.file)) + " beside kvhost.exe (" +
              systemMessage(GetLastError()) + ")";
      return false;
    }
    modules_.push_back(h);
    if (i == 0) kavorel_ = h;
    TabLibDll& e = tab_[static_cast<int64_t>(i)];
    setFieldText(e.Name, kNameUnits, reinterpret_cast<const char16_t*>(l.file));
    e.Handle = reinterpret_cast<uintptr_t>(h);
    e.Composant = l.composant;
    e.Operat = l.operat;
    e.RangCp = static_cast<uint16_t>(i);
    e.NbrMaxCompo = 1000;
  }
  return true;
}

bool HostLibraries::makeParameters(DynOwned<double>& parms) const {
  int blocks = 0;
  for (int64_t i = 0; i < tab_.size() && tab_[i].Handle != 0; ++i)
    if (tab_[i].Operat & kOwnsParameterBlock) ++blocks;
  if (!parms.resize(param::HostSettings + 30 * blocks)) return false;
  parms[param::ExternalTimeBase] = 1e-3;
  parms[param::CurrentFactor] = 1.0;
  parms[param::NewtonIterations] = 50;
  parms[param::MaxSubSteps] = 64;
  parms[param::VPci] = 0;
  parms[param::Journal] = 1.0;
  parms[param::Auto] = 1;
  parms[param::Mode] = 0;
  parms[param::WindowKind] = 1.0;
  int m = 0;
  for (int64_t i = 0; i < tab_.size() && tab_[i].Handle != 0; ++i) {
    if (!(tab_[i].Operat & kOwnsParameterBlock)) continue;
    ++m;
    // Blocks are numbered from 1 in table order, so the first owner's block starts at element 30
    // and a second one's at 60. recordingLimitElement counts the same way, and the two must stay
    // in step.
    if (fieldIsName(tab_[i].Name, kNameUnits, u"bravinel.dll")) parms[30 * m] = 10;  // MiB
  }
  return true;
}

int HostLibraries::recordingLimitElement() const {
  int m = 0;
  for (int64_t i = 0; i < tab_.size() && tab_[i].Handle != 0; ++i) {
    if (!(tab_[i].Operat & kOwnsParameterBlock)) continue;
    ++m;
    if (fieldIsName(tab_[i].Name, kNameUnits, u"bravinel.dll")) return 30 * m;
  }
  return -1;
}

void* HostLibraries::kavorelExport(const char* name) const {
  return kavorel_ ? reinterpret_cast<void*>(GetProcAddress(kavorel_, name)) : nullptr;
}

}  // namespace kv::host
