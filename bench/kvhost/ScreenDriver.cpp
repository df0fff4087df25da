#include "bench/kvhost/ScreenDriver.h"

#include <cstdio>
#include <cstring>

#include "bench/kvhost/HostWindows.h"
#include "bench/kvhost/OutputFiles.h"
#include "bench/kvhost/Screenshot.h"
#include "bench/kvhost/Utf.h"
#include "ui/ControlIds.h"

namespace kv::host {

namespace {

// The window answers 1 for success; any other answer counts as failure.
bool screenCommand(HWND meter, unsigned command, LPARAM arg = 0) {
  return SendMessageW(meter, ui::kMeterScreenCommand, command, arg) == 1;
}

// The cast relies on wchar_t being 16 bits wide, as it is on Windows. Null gives an empty string.
std::string fromWide(const wchar_t* w) {
  return w ? toUtf8(std::u16string(reinterpret_cast<const char16_t*>(w))) : std::string();
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

bool placeMarkers(HWND meter, const std::vector<double>& at, std::string& error) {
  for (size_t i = 0; i < at.size() && i < 2; ++i) {
    const double v = at[i];
    // The message carries the address of the local `v`, which is valid because SendMessageW
    // returns only after the window has handled it.
    if (!screenCommand(meter, i == 0 ? ui::kCmdMarkerA : ui::kCmdMarkerB, reinterpret_cast<LPARAM>(&v))) {
      error = std::string("--markers: no point on the screen for marker ") + (i == 0 ? "A" : "B") + " at " + number(v);
      return false;
    }
  }
  return true;
}

bool holdReference(HWND meter, std::string& error) {
  if (screenCommand(meter, ui::kCmdHoldReference)) return true;
  error = "--reference: the reference run left no trace on the screen to hold";
  return false;
}

std::string measurements(HWND meter) {
  return fromWide(reinterpret_cast<const wchar_t*>(SendMessageW(meter, ui::kMeterScreenText, 1, 0)));
}

std::string markerReadings(HWND meter) {
  return fromWide(reinterpret_cast<const wchar_t*>(SendMessageW(meter, ui::kMeterScreenText, 2, 0)));
}

bool applyScreenOptions(HWND meter, const RunOptions& o, std::string& error) {
  if (o.triggerEdge != 0) {
    const double level = o.triggerLevel;
    if (!screenCommand(meter, o.triggerEdge > 0 ? ui::kCmdTriggerRising : ui::kCmdTriggerFalling) ||
        !screenCommand(meter, ui::kCmdTriggerLevel, reinterpret_cast<LPARAM>(&level))) {
      error = "--trigger: the meter refused the trigger";
      return false;
    }
  }
  if (o.labels && !screenCommand(meter, ui::kCmdLabels)) {
    error = "--labels: the meter refused the scale labels";
    return false;
  }
  return true;
}

bool writeSpectrum(HWND meter, const std::filesystem::path& recording, const std::filesystem::path& out,
                   std::string& figures, std::string& error) {
  const std::wstring file = recording.wstring();
  if (!screenCommand(meter, ui::kCmdSpectrumRecording, reinterpret_cast<LPARAM>(file.c_str()))) {
    error = "--spectrum: the meter could not open its spectrum window";
    return false;
  }
  // A long recording is computed off the window's thread: its figures appear when done.
  for (int waited = 0; figures.empty() && waited < 120000; waited += 50) {
    figures = fromWide(reinterpret_cast<const wchar_t*>(SendMessageW(meter, ui::kMeterScreenText, 3, 0)));
    if (figures.empty()) HostWindows::pump(50);
  }
  const std::string csv = fromWide(reinterpret_cast<const wchar_t*>(SendMessageW(meter, ui::kMeterScreenText, 4, 0)));
  if (csv.empty()) {
    error = "--spectrum: " + (figures.empty() ? std::string("no spectrum after two minutes") : figures);
    return false;
  }
  if (!writeOutputFile(out / "spectrum.csv", csv, "spectrum.csv", error)) return false;
  HWND window = FindWindowW(ui::kSpectrumClass, nullptr);
  HostWindows::pump(100);  // the window paints its figures
  std::string shotError;
  if (!window || !saveWindowPng(window, (out / "spectrum.png").wstring(), shotError)) {
    error = "spectrum.png: " + (window ? shotError : std::string("the spectrum window is not there"));
    return false;
  }
  return true;
}

bool screenCsv(HWND meter, std::string& csv, std::string& error) {
  if (!screenCommand(meter, ui::kCmdCopyData)) { error = "Copy data failed: the clipboard could not be written"; return false; }
  // Opened only after the copy command has returned, since a clipboard held open here would keep
  // the meter from writing to it.
  if (!OpenClipboard(nullptr)) { error = "cannot open the clipboard to read screen.csv"; return false; }
  csv.clear();
  bool ok = false;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      // The handle still belongs to the clipboard: the text is copied before CloseClipboard, and
      // the handle is unlocked but not freed.
      csv = fromWide(p);
      GlobalUnlock(h);
      ok = true;
    }
  CloseClipboard();
  if (!ok) error = "the clipboard holds no text after Copy data";
  return ok;
}

// Has to succeed before a ReferenceCircuit is built, because the constructor reads and writes as
// many records of the array as the reference has, without checking.
bool ReferenceCircuit::fits(std::span<const AComposant> run, std::span<const AComposant> reference, int meterIndex,
                            std::string& error) {
  if (run.size() != reference.size()) {
    error = "--reference: the reference circuit has " + std::to_string(reference.size()) +
            " components, the circuit run has " + std::to_string(run.size()) + "; only values may differ";
    return false;
  }
  for (size_t i = 0; i < run.size(); ++i) {
    const AComposant &a = run[i], &b = reference[i];
    const bool same = a.RComposant == b.RComposant && a.RNumCompo == b.RNumCompo && a.RangCompo == b.RangCompo &&
                      std::memcmp(a.RTypCompo, b.RTypCompo, sizeof a.RTypCompo) == 0 && a.RNbBorn == b.RNbBorn &&
                      std::memcmp(a.RBorne, b.RBorne, sizeof a.RBorne) == 0;
    if (!same) {
      error = "--reference: component " + std::to_string(i) + " differs in kind, name or wiring; only values may differ";
      return false;
    }
  }
  if (meterIndex < 0 || static_cast<size_t>(meterIndex) >= run.size()) {
    error = "--reference: no meter";
    return false;
  }
  return true;
}

// saved_ is filled from the array before the body overwrites it. The array must outlive this
// object, whose destructor writes to it.
ReferenceCircuit::ReferenceCircuit(AComposant* array, std::span<const AComposant> reference, int meterIndex)
    : array_(array), saved_(array, array + reference.size()), meterIndex_(meterIndex) {
  for (size_t i = 0; i < reference.size(); ++i)
    if (static_cast<int>(i) != meterIndex_) array_[i] = reference[i];
  swapped_ = true;
}

void ReferenceCircuit::restore() {
  // Makes a second call harmless, so an explicit restore() can be followed by the destructor's.
  if (!swapped_) return;
  for (size_t i = 0; i < saved_.size(); ++i)
    if (static_cast<int>(i) != meterIndex_) array_[i] = saved_[i];
  swapped_ = false;
}

}  // namespace kv::host
