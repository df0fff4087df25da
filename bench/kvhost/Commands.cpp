// kvhost's commands. Map: common set-up (libraries, windows, records) · texts · the run
// driver (settings, start, wait, read-back, close, verdict) · open · dispatch.
#include "bench/kvhost/Commands.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <tuple>

#include "bench/kvhost/Console.h"
#include "bench/kvhost/ExportCommand.h"
#include "bench/kvhost/HostLibraries.h"
#include "bench/kvhost/KavorelApi.h"
#include "bench/kvhost/Languages.h"
#include "bench/kvhost/MeterDriver.h"
#include "bench/kvhost/OutputFiles.h"
#include "bench/kvhost/PointRows.h"
#include "bench/kvhost/Readout.h"
#include "bench/kvhost/ReasonWords.h"
#include "bench/kvhost/RunOptions.h"
#include "bench/kvhost/RunProgress.h"
#include "bench/kvhost/ScreenDriver.h"
#include "bench/kvhost/Screenshot.h"
#include "bench/kvhost/SystemMessage.h"
#include "bench/kvhost/Usage.h"
#include "bench/kvhost/Utf.h"
#include "bench/netlist/CircuitBuilder.h"
#include "plugin/core/TextFields.h"
#include "screen/core/Engineering.h"
#include "screen/core/RangeChoice.h"
#include "timemeter/core/Recording.h"
#include "ui/ControlIds.h"

namespace kv::host {

namespace {

namespace fs = std::filesystem;
namespace tm = kv::ui::tmesure;
namespace fm = kv::ui::tfmesure;

constexpr ULONGLONG kProgressEveryMs = 250;          // how often a run's progress is looked at
constexpr ULONGLONG kEndNoticeGraceMs = 5000;        // the end notice follows the power button
constexpr ULONGLONG kWindowWaitMs = 5000;
constexpr ULONGLONG kEngineEndMs = 60000;  // a stopped engine ends its solve within this
constexpr const char* kKeptRecording = "recording.Osc";  // the run's recording, as `kvhost export` takes it

// Returns the status it was given, so that a command can report and leave in one statement. Status
// 1 is a failed command; the callers pass 2 for wrong arguments.
int failWith(const std::string& reason, int status = 1) {
  writeErr("kvhost: " + reason + "\n");
  return status;
}

// Goes through UTF-16, so that a name outside the system's code page still reaches the file system
// unchanged.
fs::path pathOf(const std::string& utf8) { return fs::path(fromUtf8(utf8)); }

// The file `name` in the user's folder `dir` as the user would write it: joined with the
// separator their folder uses ('/' unless it has only '\\'), never made absolute.
std::string shownPath(const std::string& dir, const std::string& name) {
  const char sep = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
  return dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + sep + name;
}

// Copies unit by unit, which is exact on Windows: wchar_t is 16 bits there, so surrogate pairs
// stay together.
std::wstring wide(const std::string& utf8) {
  const std::u16string u = fromUtf8(utf8);
  return std::wstring(u.begin(), u.end());
}

std::u16string u16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// Fn is deduced from the caller's variable, so nothing checks that the type matches the export:
// name and type must be kept in step by hand at each call. `error` is touched only when the export
// is missing.
template <class Fn>
bool lookup(const HostLibraries& libs, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(libs.kavorelExport(name));
  if (!fn) error = std::string("Kavorel.dll does not export ") + name;
  return fn != nullptr;
}

// %g gives six significant digits and drops trailing zeros: 64.0 becomes "64", 0.5 stays "0.5".
std::string formatNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The first byte is the length and the text follows without a terminator: 3, 'a', 'b', 'c' gives
// "abc". The length is not checked against a buffer, so the array must hold 256 bytes, as those in
// commandTexts do.
std::string shortString(const uint8_t* s) { return latin1ToUtf8(std::string(reinterpret_cast<const char*>(s + 1), s[0])); }

// Text n of the meter's own string table in `lang` (English when it has none there).
std::u16string meterText(HMODULE kavorel, uint16_t lang, unsigned n, std::u16string_view fallback) {
  wchar_t buf[256];
  for (unsigned id : {lang * 1000u + n, 9000u + n}) {
    const int got = LoadStringW(kavorel, id, buf, 256);
    if (got > 0) return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(got));
  }
  return std::u16string(fallback);
}

// The reason of a normal end.
std::u16string timeReachedText(HMODULE kavorel, uint16_t lang) { return meterText(kavorel, lang, 145, u"Time reached"); }

// The bytes of a netlist file; false with the system's reason (or "it is a directory").
bool readNetlistFile(const std::string& file, std::string& out, std::string& error) {
  const std::wstring path = wide(file);
  // "nul.cir" or "con.cir" would open a device, which never ends or reads as nothing.
  const std::u16string leaf = fs::path(path).filename().u16string();
  if (isReservedDeviceName(leaf)) {
    error = "cannot read " + file + ": '" + toUtf8(leaf) + "' names a device of the system (" +
            toUtf8(leaf.substr(0, leaf.find(u'.'))) + "), not a netlist file";
    return false;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "cannot read " + file + ": it is a directory, not a netlist file";
    return false;
  }
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = cannotText("read", file, GetLastError());
    return false;
  }
  out.clear();
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0) out.append(buf, got);
  if (!ok) error = cannotText("read", file, GetLastError());
  CloseHandle(h);
  return ok;
}

// The netlist as the host's records, with every meter placed through MakeCompo. The
// links are the netlist's: they are kept across MakeCompo, which sets the geometry.
struct Placed {
  netlist::Netlist net;
  netlist::PlacedCircuit circuit;
};

// Text, then netlist, then components; the first step that fails ends it. The parser's and the
// builder's errors get the file name in front here, while those of readNetlistFile already carry
// it. After success `meters` has at least one entry.
bool readCircuit(const std::string& file, Placed& p, std::string& error) {
  std::string text;
  if (!readNetlistFile(file, text, error)) return false;
  if (!netlist::parseNetlist(text, p.net, error) || !netlist::buildComponents(p.net, p.circuit, error)) {
    error = file + ": " + error;
    return false;
  }
  if (p.circuit.meters.empty()) { error = file + ": the netlist has no meter (a zero-volt source VINS<rank>)"; return false; }
  return true;
}

// Needs the library loaded and the components built. Stops at the first meter refused, with the
// earlier ones already placed.
bool placeMeters(const HostLibraries& libs, Placed& p, uint16_t lang, std::string& error) {
  api::MakeCompoFn makeCompo;
  if (!lookup(libs, "MakeCompo", makeCompo, error)) return false;
  for (int index : p.circuit.meters) {
    AComposant& c = p.circuit.components[index];
    TerminalRecord saved[kMaxTerminals];
    std::copy(std::begin(c.RBorne), std::end(c.RBorne), saved);
    if (!makeCompo(0, static_cast<uint16_t>(index), p.circuit.components.var(), 0, 0, 0, lang)) {
      error = "MakeCompo refused meter " + p.circuit.names[static_cast<std::size_t>(index)];
      return false;
    }
    // Just the three link fields go back. Restoring the whole saved records would also undo the
    // geometry that MakeCompo has just set.
    for (int t = 0; t < kMaxTerminals; ++t) {
      c.RBorne[t].LinkId = saved[t].LinkId;
      c.RBorne[t].LinkRank = saved[t].LinkRank;
      c.RBorne[t].LinkTerminal = saved[t].LinkTerminal;
    }
  }
  return true;
}

// The order of the members counts: C++ destroys them in reverse, so the parameter vector and the
// windows go before the libraries.
struct Session {
  HostLibraries libs;
  HostWindows host;
  DynOwned<double> parms;
};

// The order is fixed by what each step needs: PElectro is looked up in the loaded library and
// takes the handles of windows that must exist by then. Serves texts and open; runMeter does the
// same steps itself, because it puts the --param values into the vector before PElectro is called.
bool startSession(Session& s, Needs needs, bool show, uint16_t lang, std::string& error) {
  if (!s.libs.load(needs, error) || !s.host.create(show, error)) return false;
  if (!s.libs.makeParameters(s.parms)) { error = "out of memory for the parameter vector"; return false; }
  api::PElectroFn pElectro;
  if (!lookup(s.libs, "PElectro", pElectro, error)) return false;
  pElectro(reinterpret_cast<uintptr_t>(s.host.application()), reinterpret_cast<uintptr_t>(s.host.main()), lang,
           s.libs.tabDll());
  s.libs.announce(s.host.application(), s.host.main(), lang);
  return true;
}

// ---- run: one meter through a whole measurement ----

struct RunState {
  std::size_t startIndex = 0;  // journal size when power was switched on
  bool ended = false;
  bool timedOut = false;       // --timeout ended it
  std::string reason;          // why the run did not end normally
};

// What the wait for a run's end watches beside the meter: the time the run may take and
// how far it has come (for the progress report).
struct Watch {
  ULONGLONG deadline = 0;  // a GetTickCount64 value; 0: none
  ULONGLONG started = 0;
  std::function<ProgressSample()> probe;  // empty: no report
  ULONGLONG probeFromMs = 0;              // not looked at before this long
  std::optional<RunProgress> progress;
  ProgressSample last;
};

// Counts from `from` on, so that the notices of an earlier run, such as the reference run, are not
// taken for those of the current one.
int kind3Count(const Journal& j, std::size_t from) {
  int n = 0;
  for (std::size_t i = from; i < j.size(); ++i) n += j.entries()[i].kind == 3;
  return n;
}

// An error text is an entry of kind 0 that begins with "0101;". rfind with position 0 tests the
// beginning alone, so the same characters further on do not match.
bool errorSince(const Journal& j, std::size_t from) {
  for (std::size_t i = from; i < j.size(); ++i)
    if (j.entries()[i].kind == 0 && j.entries()[i].text.rfind(u"0101;", 0) == 0) return true;
  return false;
}

// Waits for the end of the run: the end notice (the second kind-3 text after power-on),
// the power button coming back up (with time for the end notice to follow), or an error
// text that leaves the meter on.
// `w` bounds the wait and reports the progress.
void waitForEnd(Session& s, MeterDriver& d, int amId, bool journalOn, RunState& r, Watch& w) {
  ULONGLONG upSince = 0, errorAt = 0, probedAt = 0;
  struct EndReport {  // the terminal's progress line goes on every way out
    Watch& w;
    ~EndReport() { if (w.progress) writeErr(w.progress->finish()); }
  } endReport{w};
  for (;;) {
    HostWindows::pump(50);
    const ULONGLONG now = GetTickCount64();
    if (!IsWindow(d.window())) { r.reason = "the meter window closed during the run"; return; }
    if (kind3Count(s.host.journal(), r.startIndex) >= 2) { r.ended = true; return; }
    if (!d.isDown(amId)) {
      if (!upSince) upSince = now;
      if (!journalOn) { r.ended = true; return; }
      if (now - upSince > kEndNoticeGraceMs) { r.ended = true; r.reason = "the run stopped without an end notice"; return; }
    }
    if (errorSince(s.host.journal(), r.startIndex)) {
      if (!errorAt) errorAt = now;
      if (now - errorAt > 2000) { r.reason = "the meter reported an error and stayed on"; return; }
    }
    if (w.progress && w.probe && now - probedAt >= kProgressEveryMs && now - w.started >= w.probeFromMs) {
      probedAt = now;
      w.last = w.probe();
      w.last.wall = static_cast<double>(now - w.started) / 1000;
      writeErr(w.progress->update(w.last));
    }
    if (w.deadline && now >= w.deadline) { r.timedOut = true; return; }
  }
}

// The threads of this process, by id.
std::set<DWORD> processThreads() {
  std::set<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
    if (t.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(t.th32ThreadID);
  CloseHandle(snap);
  return ids;
}

// Powers off a run stopped before its end and waits, serving the engine's calls, until
// the threads started since `before` (the engine's) have ended: the engine sees the
// power-off only when its current solve returns, and nothing may be closed or freed
// under it. False when they did not end within kEngineEndMs.
bool stopEngine(MeterDriver& d, int amId, const std::set<DWORD>& before) {
  std::string ignored;
  if (d.isDown(amId)) d.click(amId, "AM", ignored);
  const ULONGLONG since = GetTickCount64();
  while (GetTickCount64() - since < kEngineEndMs) {
    const std::set<DWORD> now = processThreads();
    if (std::includes(before.begin(), before.end(), now.begin(), now.end())) return true;
    HostWindows::pump(50);
  }
  return false;
}

// The meter's recording file: in the current directory, named after the meter.
fs::path recordingFile(const AComposant& meter) { return fs::current_path() / fromUtf8(netlist::hostName(meter) + ".Osc"); }

// Why the recording did not start: the file is held by another program, or cannot be
// created here. `name` is the file as the user knows it (under --out).
std::string recordingRefused(const fs::path& osc, const std::string& name) {
  // A trial open with the access a recording needs. OPEN_ALWAYS keeps the content of an existing
  // file and creates an empty one if there is none. Write sharing is not granted, so a program
  // that has the file open for writing shows up as a sharing violation.
  HANDLE h = CreateFileW(osc.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION)
      return "the recording file " + name + " is in use by another program (another kvhost run with the same --out?)";
    return "the meter cannot record into " + name + ": " + systemMessage(code);
  }
  CloseHandle(h);
  // The file could be opened, so it does not explain the refusal and the message names just the
  // button.
  return "the button Enreg did not go down (recording file " + name + ")";
}

// The text of a status-bar panel of the meter, UTF-8.
std::string statusPanel(MeterDriver& d, int statusBar, int panel) {
  HWND bar = d.control(statusBar);
  if (!bar) return {};
  const auto length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return toUtf8(std::u16string(text.begin(), text.end()));
}

struct ReadBack {
  std::string csv;
  std::size_t points = 0;
  double peak = 0;  // largest |current| or amplitude
  std::vector<double> at, values;  // every point: time or frequency, current or amplitude
  std::string recording;           // time meter: the recording's bytes as the run left them
};

bool timePoints(const AComposant& meter, ReadBack& rb, std::string& error) {
  std::string& csv = rb.csv;
  const fs::path osc = recordingFile(meter);
  std::string& bytes = rb.recording;
  if (!readFile(osc, bytes)) { error = "the meter left no recording " + netlist::hostName(meter) + ".Osc"; return false; }
  const std::vector<OscPoint> pts = parseOsc(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  csv = "time_s,current_A\n";
  for (const OscPoint& p : pts) {
    const double point[] = {p.time, static_cast<double>(p.current)};
    csv += pointsRow(point);
    rb.peak = std::max(rb.peak, std::fabs(static_cast<double>(p.current)));
    rb.at.push_back(p.time);
    rb.values.push_back(p.current);
  }
  rb.points = pts.size();
  return true;
}

// The sweep's points from the meter's own data, as its Copy data gives them (the cursor
// read-out labels carry four digits).
bool freqPoints(MeterDriver& d, ReadBack& rb, std::string& error) {
  std::string copied;
  if (!screenCsv(d.window(), copied, error)) return false;
  rb.at.clear();
  rb.values.clear();
  if (!freqPointsCsv(copied, rb.csv, rb.at, rb.values, error)) return false;
  rb.points = rb.at.size();
  for (double amp : rb.values) rb.peak = std::max(rb.peak, std::fabs(amp));
  return true;
}

// How far a time-meter run has come: the simulated time on the meter's clock, the points
// in its recording file (which the meter shares for reading); a run that does not record
// (the reference run) counts its points from the clock, `step` seconds each.
ProgressSample timeProgress(MeterDriver& d, const fs::path* osc, double step) {
  ProgressSample p;
  if (const std::optional<double> t = parseClock(toUtf8(u16(d.text(tm::Tps))))) p.reached = *t;
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (osc && GetFileAttributesExW(osc->wstring().c_str(), GetFileExInfoStandard, &a))
    p.points = static_cast<std::size_t>(((uint64_t{a.nFileSizeHigh} << 32) | a.nFileSizeLow) / kOscRecordBytes);
  else if (!osc && step > 0)
    p.points = static_cast<std::size_t>(std::llround(p.reached / step));
  return p;
}

// How far a sweep has come: the screen's own Copy data holds the points drawn so far,
// one CSV row each after the header, the last one's frequency first. (Through the
// clipboard, which runs on the same wine server share: a sweep is looked at only once it
// has taken a second, so that the usual short one never touches it while it runs.)
ProgressSample sweepProgress(MeterDriver& d) {
  ProgressSample p;
  std::string csv, ignored;
  if (!screenCsv(d.window(), csv, ignored)) return p;
  std::size_t rows = 0, last = std::string::npos;
  for (std::size_t at = csv.find('\n'); at != std::string::npos && at + 1 < csv.size(); at = csv.find('\n', at + 1)) {
    ++rows;
    last = at + 1;
  }
  p.points = rows;
  if (last != std::string::npos) p.reached = std::strtod(csv.c_str() + last, nullptr);
  return p;
}

constexpr int kPointsPerDivision = 30;  // the time meter's points a division

// The progress report of a run (or, with `what`, of the reference run) of the meter as
// `o` sets it; `osc` is the recording file of a time-meter run that records.
void watchProgress(Watch& w, MeterDriver& d, const RunOptions& o, const DynOwned<double>& parms, const fs::path* osc,
                   const std::string& what) {
  if (o.meter == MeterKind::Time) {
    const std::optional<double> end = parseClock(toUtf8(u16(d.text(tm::T2))));
    const double perDiv = o.timeBase == kExternalTimeBase ? parms[param::ExternalTimeBase] : timeBaseSeconds(o.timeBase);
    w.progress.emplace(0.0, end.value_or(0.0), "s", false, errIsTerminal(), what);
    w.probe = [&d, osc, step = perDiv / kPointsPerDivision] { return timeProgress(d, osc, step); };
  } else {
    w.progress.emplace(1.0, std::pow(10.0, 3 * o.freqRange), "Hz", !o.linear, errIsTerminal(), what);
    w.probe = [&d] { return sweepProgress(d); };
    w.probeFromMs = 1000;
  }
  w.started = GetTickCount64();
}

// Sets the controls as a user would and stops at the first that fails. The two meters number their
// controls differently, so the ids of the shared ones are chosen first. What follows them is for
// one kind alone: the end time for the time meter, the scale and frequency range for the other.
bool applySettings(MeterDriver& d, const RunOptions& o, const DynOwned<double>& parms, std::string& error) {
  const bool time = o.meter == MeterKind::Time;
  const int curRota = time ? int(tm::CurRotaV1) : int(fm::CurRotaV1);
  const int divW = time ? int(tm::DivW) : int(fm::DivW);
  const int log1 = time ? int(tm::log1) : int(fm::log1);
  if (time && !d.setKnob(tm::Temps, "Temps", timeBaseKnobPosition(o.timeBase), 0, error)) return false;
  if (!d.setKnob(curRota, "CurRotaV1", rangeKnobPosition(o.range), 0, error)) return false;
  // A click toggles the button, so it is made only when the state differs from the one wanted, and
  // the state is read again to see that it took effect.
  if (d.isDown(divW) != o.divider) {
    if (!d.click(divW, "DivW", error)) return false;
    if (d.isDown(divW) != o.divider) { error = "the button DivW did not change"; return false; }
  }
  if (!d.setCheck(log1, "log1", o.log, error)) return false;
  if (time) {
    if (!d.setCheck(tm::TypeAffi, "TypeAffi", o.cyclic, error)) return false;
    // Still empty here when neither --end nor a .tran line gave an end time.
    std::string end = o.end;
    if (end.empty()) {
      // One screen: twelve divisions of the time base in force.
      const double perDiv = o.timeBase == kExternalTimeBase ? parms[param::ExternalTimeBase] : timeBaseSeconds(o.timeBase);
      const std::optional<std::string> t = clockText(12 * perDiv);
      // A time base of 1 ms gives 12 * 0.001 = 0.012 s, or 00:00:00:012000. A product that comes
      // out as zero at this resolution is refused, since the run would have no length.
      if (!t || *t == "00:00:00:000000") { error = "no end time can be derived from the time base; give --end"; return false; }
      end = *t;
    }
    return d.typeClock(tm::T2, "T2", end, error);
  }
  if (!d.setCheck(fm::Lineaire, "Lineaire", o.linear, error)) return false;
  // The range takes effect only through a change of the knob: from the top down to it.
  HWND knob = d.control(fm::BoutOperat);
  // A missing knob is passed over here, because setKnob below reports it.
  if (knob) SendMessageW(knob, WM_KEYDOWN, VK_END, 0);
  return d.setKnob(fm::BoutOperat, "BoutOperat", o.freqRange, 1, error);
}

void closeMeter(MeterDriver& d, bool time) {
  std::string ignored;
  const int am = time ? int(tm::AM) : int(fm::AM);
  if (!IsWindow(d.window())) return;
  if (d.isDown(am)) d.click(am, "AM", ignored);
  if (time && (d.isDown(tm::Enreg) || d.isDown(tm::Lecture))) d.click(tm::Arret, "Arret", ignored);
  // A meter refuses to close while its engine is still running: an engine stopped in the
  // middle of a long solve (--timeout) sees the power-off only when that solve returns. Ask
  // again for a while, serving the engine's calls in between.
  const ULONGLONG since = GetTickCount64();
  while (IsWindow(d.window()) && GetTickCount64() - since < kEngineEndMs) {
    SendMessageW(d.window(), WM_CLOSE, 0, 0);
    for (int i = 0; i < 5 && IsWindow(d.window()); ++i) HostWindows::pump(20);
  }
}

// --reference: the reference circuit run in the meter window first, in the host's
// component array in place of the run's (the same components, other values), and its
// screen held as the reference.
bool runReference(Session& s, MeterDriver& d, const RunOptions& o, Placed& placed, Placed& ref, int meterIndex,
                  uint16_t lang, ULONGLONG deadline, std::string& error) {
  if (!placeMeters(s.libs, ref, lang, error)) {
    error = "--reference: " + error;
    return false;
  }
  const std::span<const AComposant> run(&placed.circuit.components[0], placed.circuit.components.size());
  const std::span<const AComposant> refs(&ref.circuit.components[0], ref.circuit.components.size());
  if (!ReferenceCircuit::fits(run, refs, meterIndex, error)) return false;
  ReferenceCircuit swap(&placed.circuit.components[0], refs, meterIndex);
  const int am = o.meter == MeterKind::Time ? int(tm::AM) : int(fm::AM);
  RunState r;
  r.startIndex = s.host.journal().size();
  Watch w;
  w.deadline = deadline;
  watchProgress(w, d, o, s.parms, nullptr, "the reference run: ");
  if (!d.click(am, "AM", error)) return false;
  waitForEnd(s, d, am, s.parms[param::Journal] == 1.0, r, w);
  if (r.timedOut) r.reason = "stopped by --timeout " + durationText(o.timeout) + " before its end";
  std::string ignored;
  if (d.isDown(am)) d.click(am, "AM", ignored);
  HostWindows::pump(20);
  swap.restore();
  if (!r.reason.empty()) {
    error = "--reference run: " + r.reason;
    return false;
  }
  return holdReference(d.window(), error);
}

// Where the markers may go: within the run, and on its last screen. The spans are the
// first column of the run's points and of the screen's CSV.
bool markersFit(const RunOptions& o, const ReadBack& rb, const std::string& screen, std::string& error) {
  const bool time = o.meter == MeterKind::Time;
  const char* unit = time ? "s" : "Hz";
  std::vector<double> shown;
  std::istringstream in(screen);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    if (end != line.c_str()) shown.push_back(v);
  }
  if (rb.at.empty() || shown.empty()) { error = "--markers: no point on the screen to put a marker on"; return false; }
  auto span = [&](double lo, double hi) { return engineeringUtf8(lo, unit) + " … " + engineeringUtf8(hi, unit); };
  const auto [runLo, runHi] = std::minmax_element(rb.at.begin(), rb.at.end());
  const auto [shownLo, shownHi] = std::minmax_element(shown.begin(), shown.end());
  // A time meter's run starts at 0, its first point one column later; a sweep's points
  // carry single-precision frequencies.
  const double first = time ? 0.0 : *runLo * (1 - 1e-6), last = *runHi * (1 + 1e-6);
  const double step = shown.size() > 1 ? (*shownHi - *shownLo) / static_cast<double>(shown.size() - 1) : 0;
  const double shownFirst = time ? *shownLo - step * (1 + 1e-6) : *shownLo * (1 - 1e-6);
  for (size_t i = 0; i < o.markers.size(); ++i) {
    const double m = o.markers[i];
    const std::string name = std::string("--markers: ") + (i == 0 ? "A" : "B") + " at " + engineeringUtf8(m, unit);
    if (m < first || m > last) {
      error = name + " lies outside the run, which spans " + span(time ? 0.0 : *runLo, *runHi);
      return false;
    }
    if (m < shownFirst || m > *shownHi * (1 + 1e-6)) {
      error = name + " is not on the last screen, which shows " + span(*shownLo, *shownHi) + " of the run (" +
              span(time ? 0.0 : *runLo, *runHi) + ")";
      return false;
    }
  }
  return true;
}

// The screen tools after the run: markers, the measurements on stdout, screen.csv.
bool useScreenTools(HWND meter, const RunOptions& o, const ReadBack& rb, const fs::path& out, std::string& error) {
  std::string csv;
  if (!screenCsv(meter, csv, error)) return false;
  if (!o.markers.empty() && (!markersFit(o, rb, csv, error) || !placeMarkers(meter, o.markers, error))) return false;
  if (o.measure) {
    writeOut(measurements(meter));
    if (!o.markers.empty()) writeOut(markerReadings(meter));
  }
  return writeOutputFile(out / "screen.csv", csv, "screen.csv", error);
}

// --range auto: the meter's own Auto range on the points of its last screen, through its
// knobs; then the last screen drawn again on the new range: the time meter plays a copy of
// its recording cut to the last screen's records, the frequency meter sweeps again.
// `note` says what was taken.
bool rangeForTheUser(Session& s, MeterDriver& d, const RunOptions& o, const AComposant& meterRecord, ReadBack& rb,
                     std::string& note, std::string& error) {
  const bool time = o.meter == MeterKind::Time;
  const int rangeKnob = time ? int(tm::CurRotaV1) : int(fm::CurRotaV1), divW = time ? int(tm::DivW) : int(fm::DivW);
  auto knob = [&](int id) { return static_cast<int>(SendMessageW(d.control(id), ui::kKnobGetPos, 0, 0)); };
  auto setting = [&] {
    return std::tuple{std::min(knob(rangeKnob) / 5, 17), d.isDown(divW), time ? 300 - knob(tm::V50A1) / 10 * 30 : 150};
  };
  const auto before = setting();
  // The points on the last screen: a scrolling screen holds 360 columns, a cyclic one 300.
  const size_t onScreen = std::min(rb.values.size(), size_t(time && o.cyclic ? 300 : 360));
  const std::span<const double> last(rb.values.data() + rb.values.size() - onScreen, onScreen);
  const std::optional<RangeChoice> c =
      chooseRange(last, o.log ? RangeDisplay::Logarithmic : RangeDisplay::Linear, time ? ZeroLineChoice::Free : ZeroLineChoice::Keep);
  const bool chosen = SendMessageW(d.window(), ui::kMeterScreenCommand, ui::kCmdAutoRange, 0) == 1;
  const auto [range, divider, zeroRow] = setting();
  const std::string what = time ? "the last screen" : "the sweep";
  note = rangeTakenText(chosen, range, divider, zeroRow, c ? c->peak : 0.0, o.log, c && c->holds, what);
  if (!chosen || setting() == before) return true;
  if (time) {
    // Every column of a screen that has scrolled is drawn again by 360 records that all
    // scroll; a run of up to 720 records is played whole, from its first column.
    const size_t records = rb.recording.size() / kOscRecordBytes;
    const size_t keep = records <= 720 ? records : 360;
    const std::string cut = rb.recording.substr((records - keep) * kOscRecordBytes, keep * kOscRecordBytes);
    const std::string name = netlist::hostName(meterRecord) + ".Osc";
    if (!writeOutputFile(recordingFile(meterRecord), cut, name, error)) return false;
    if (!d.click(tm::Lecture, "Lecture", error)) return false;
    const ULONGLONG start = GetTickCount64();
    while (d.isDown(tm::Lecture)) {
      HostWindows::pump(20);
      if (!IsWindow(d.window()) || GetTickCount64() - start > 120000) {
        error = "the playback of the last screen on the range chosen did not end";
        return false;
      }
    }
    HostWindows::pump(20);
    return true;
  }
  RunState r;
  r.startIndex = s.host.journal().size();
  if (!d.click(fm::AM, "AM", error)) return false;
  Watch w;
  waitForEnd(s, d, fm::AM, s.parms[param::Journal] == 1.0, r, w);
  if (!r.reason.empty()) { error = "the sweep on the range chosen: " + r.reason; return false; }
  ReadBack again;
  if (!freqPoints(d, again, error)) return false;
  rb = std::move(again);
  return true;
}

// One source with a magnitude other than 0, of voltage or current, is enough; a negative one
// counts too.
bool hasAcSource(const netlist::Netlist& net) {
  for (const netlist::Element& e : net.elements)
    if ((e.kind == netlist::Kind::Voltage || e.kind == netlist::Kind::Current) && e.acMag != 0) return true;
  return false;
}

int runMeter(const RunOptions& given) {
  const ULONGLONG deadline = given.timeout > 0 ? GetTickCount64() + static_cast<ULONGLONG>(given.timeout * 1000) : 0;
  Placed placed;
  std::string error;
  if (!readCircuit(given.netlist, placed, error)) return failWith(error);
  int meterIndex = -1;
  for (int index : placed.circuit.meters)
    if (meterIndex < 0 && (given.rank < 0 || placed.circuit.components[index].RangCompo == given.rank)) meterIndex = index;
  if (meterIndex < 0) return failWith(given.netlist + ": the netlist has no meter VINS" + std::to_string(given.rank));

  RunOptions o = given;
  // The run works in its output directory (below): the reference netlist is read from here.
  Placed ref;
  if (!o.reference.empty() && !readCircuit(o.reference, ref, error)) return failWith("--reference: " + error);
  const std::string taken = takeAnalysisDefaults(o, placed.net.tran, placed.net.ac);
  if (!taken.empty()) {
    const int line = o.meter == MeterKind::Time ? placed.net.tran.line : placed.net.ac.line;
    writeErr("kvhost: from " + std::string(o.meter == MeterKind::Time ? ".tran" : ".ac") + " on line " +
             std::to_string(line) + " of " + o.netlist + ": " + taken + "\n");
  }
  if (o.meter == MeterKind::Freq && !hasAcSource(placed.net))
    writeErr("kvhost: warning: no source of " + o.netlist +
             " has an AC magnitude, so every amplitude will be 0 (give one, as in 'V1 in 0 AC 1')\n");

  // The run works in its output directory: the meter keeps its recording file in the
  // current directory, so runs into different directories never share one.
  std::error_code ec;
  const fs::path out = fs::absolute(pathOf(o.out), ec);
  if (!ec) fs::create_directories(out, ec);
  if (ec) return failWith("cannot create " + o.out + " (" + ec.message() + ")");
  fs::current_path(out, ec);
  if (ec) return failWith("cannot work in " + o.out + " (" + ec.message() + ")");

  Session s;
  const auto lang = static_cast<uint16_t>(o.lang);
  if (!o.components.empty()) {
    const std::wstring folder = wide(o.components);
    if (GetFileAttributesW(HostLibraries::besideMe(folder).c_str()) == INVALID_FILE_ATTRIBUTES)
      return failWith("--components " + o.components + ": there is no such folder beside kvhost.exe");
    s.libs.useComponentFolder(folder);
  }
  if (!s.libs.load(Needs::Circuit, error) || !s.host.create(true, error)) return failWith(error);
  if (!s.libs.makeParameters(s.parms)) return failWith("out of memory for the parameter vector");
  for (const auto& [k, v] : o.params) {
    if (k >= s.parms.size()) return failWith("--param " + std::to_string(k) + ": the parameter vector has " + std::to_string(s.parms.size()) + " elements");
    s.parms[k] = v;
  }
  const bool time = o.meter == MeterKind::Time;
  s.parms[param::WindowKind] = time ? 1.0 : 0.0;

  HWND meter = nullptr;
  bool engineLeft = false;  // a stopped engine that did not end
  // From here on the journal is written whatever happens.
  auto finish = [&](int status, const std::string& reason) {
    std::string journalError;
    if (!writeOutputFile(out / "journal.txt", s.host.journal().fileText(), "journal.txt", journalError)) {
      if (status == 0) return failWith(journalError);
      writeErr("kvhost: " + journalError + "\n");
    }
    const int result = status == 0 ? 0 : failWith(reason, status);
    // A meter whose engine did not end is left as it is: unloading the libraries and freeing
    // the circuit under its running thread would fault. The process ends here instead.
    if (engineLeft || (meter && IsWindow(meter))) {
      std::fflush(nullptr);
      TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    }
    return result;
  };
  api::PElectroFn pElectro;
  api::ChangeCompoFn changeCompo;
  if (!lookup(s.libs, "PElectro", pElectro, error) || !lookup(s.libs, "ChangeCompo", changeCompo, error)) return finish(1, error);
  const auto app = reinterpret_cast<uintptr_t>(s.host.application());
  pElectro(app, reinterpret_cast<uintptr_t>(s.host.main()), lang, s.libs.tabDll());
  s.libs.announce(s.host.application(), s.host.main(), lang);
  if (!placeMeters(s.libs, placed, lang, error)) return finish(1, error);

  AComposant* const* comps = placed.circuit.components.var();
  const auto highest = static_cast<uint16_t>(placed.circuit.components.size() - 1);
  if (!openMeterWindow(s.host, [&] { changeCompo(app, static_cast<uint16_t>(meterIndex), highest, comps, s.libs.tabDll(), s.parms.var(), lang); },
                       time ? ui::kTimeMeterClass : ui::kFreqMeterClass, meter, error))
    return finish(1, error);
  MeterDriver d(meter);
  const int am = time ? int(tm::AM) : int(fm::AM);
  if (!applySettings(d, o, s.parms, error) || !applyScreenOptions(meter, o, error)) {
    closeMeter(d, time);
    return finish(1, error);
  }
  if (!o.reference.empty() && !runReference(s, d, o, placed, ref, meterIndex, lang, deadline, error)) {
    closeMeter(d, time);
    return finish(1, error);
  }
  if (time) {
    if (!d.click(tm::Enreg, "Enreg", error)) { closeMeter(d, time); return finish(1, error); }
    if (!d.isDown(tm::Enreg)) {
      closeMeter(d, time);
      const AComposant& m = placed.circuit.components[meterIndex];
      return finish(1, recordingRefused(recordingFile(m), shownPath(o.out, netlist::hostName(m) + ".Osc")));
    }
  }
  RunState r;
  r.startIndex = s.host.journal().size();
  Watch w;
  w.deadline = deadline;
  const fs::path osc = recordingFile(placed.circuit.components[meterIndex]);
  watchProgress(w, d, o, s.parms, &osc, "");
  const std::set<DWORD> threadsBefore = processThreads();
  if (!d.click(am, "AM", error)) { closeMeter(d, time); return finish(1, error); }
  waitForEnd(s, d, am, s.parms[param::Journal] == 1.0, r, w);
  if (r.timedOut) engineLeft = !stopEngine(d, am, threadsBefore);

  ReadBack rb;
  std::string readError;
  bool readOk;
  // The meter puts Enreg up itself only when the recording reached its size limit or a
  // write stored less than asked (a full disk), which it says in status panel 1.
  const bool cut = time && !d.isDown(tm::Enreg);
  const std::string stopped = cut ? statusPanel(d, tm::Erreur, 1) : std::string();
  const bool shortWrite = stopped.rfind("recording stopped after ", 0) == 0;
  if (time) {
    std::string ignored;
    if (d.isDown(am)) d.click(am, "AM", ignored);
    d.click(tm::Arret, "Arret", ignored);  // ends the recording; the file is read before closing deletes it
    HostWindows::pump(20);
    readOk = timePoints(placed.circuit.components[meterIndex], rb, readError);
    // The run's recording stays in --out: the window deletes its own file when it closes.
    if (readOk) readOk = writeOutputFile(out / kKeptRecording, rb.recording, kKeptRecording, readError);
  } else {
    readOk = freqPoints(d, rb, readError);
  }
  std::string rangeNote;
  if (readOk && o.rangeAuto && rb.points > 0 && !r.timedOut && r.reason.empty())
    readOk = rangeForTheUser(s, d, o, placed.circuit.components[meterIndex], rb, rangeNote, readError);
  const std::size_t points = rb.points;
  if (readOk) readOk = writeOutputFile(out / "points.csv", rb.csv, "points.csv", readError);
  std::string screenError;
  bool screenOk = readOk && useScreenTools(meter, o, rb, out, screenError);
  if (screenOk && o.spectrum) {
    std::string figures;
    screenOk = writeSpectrum(meter, out / kKeptRecording, out, figures, screenError);  // the whole run's
    if (screenOk && o.measure) writeOut(figures);
  }
  std::string shotError;
  const bool shot = saveWindowPng(meter, (out / "meter.png").wstring(), shotError);
  closeMeter(d, time);
  const bool stillOpen = IsWindow(meter) != 0;

  if (r.timedOut) {
    const char* unit = time ? "s" : "Hz";
    const std::string span = " at " + engineeringUtf8(w.last.reached, unit) + " of " + engineeringUtf8(w.progress->span(), unit);
    return finish(1, "the run was stopped by --timeout " + durationText(o.timeout) + span + " before its end; " +
                         std::to_string(points) + (points == 1 ? " point" : " points") + " in " + o.out);
  }
  // A full disk is named before the texts it caused, and no --accept-cut takes it.
  if (shortWrite)
    return finish(1, "the " + stopped + (readOk ? "; the points written are in points.csv and " + std::string(kKeptRecording)
                                                : "; " + readError));
  const std::optional<std::u16string> bad = firstError(s.host.journal().entries(), 0, timeReachedText(s.libs.kavorel(), lang));
  if (bad) {
    const HostFacts facts{placed.net, meterIndex, meterText(s.libs.kavorel(), lang, 4, u"Miss at least ground")};
    return finish(1, "the run reported an error: " + toUtf8(readableText(withHostWords(*bad, facts))));
  }
  if (!r.reason.empty()) return finish(1, r.reason + " (journal: " + s.host.journal().tail(3) + ")");
  if (!readOk) return finish(1, readError);
  if (points == 0) return finish(1, "the run recorded no points");
  if (cut) {
    const int element = s.libs.recordingLimitElement();
    const std::string limit = element >= 0 ? " (" + formatNumber(s.parms[element]) + " MiB, parameter " + std::to_string(element) + ")" : "";
    const std::string what = "the recording was cut at its size limit" + limit + " after " + std::to_string(points) +
                             (points == 1 ? " point" : " points") + ", before the end of the run";
    if (!o.acceptCut) {
      const std::string raise = element >= 0 ? "raise it with --param " + std::to_string(element) + "=MiB" : "raise it";
      return finish(1, what + ": " + raise + ", or take the points with --accept-cut");
    }
    writeErr("kvhost: " + what + " (accepted with --accept-cut)\n");
  }
  if (!screenOk) return finish(1, screenError);
  if (!shot) return finish(1, "meter.png: " + shotError);
  if (stillOpen) return finish(1, "the meter window refused to close");
  writeOut(std::to_string(points) + (points == 1 ? " point in " : " points in ") + o.out + "\n");
  if (o.rangeAuto) {
    writeErr("kvhost: " + rangeNote + "\n");
  } else {
    const std::string hint = rangeHint(rb.peak, o.range, o.divider, o.log);
    if (!hint.empty()) writeErr("kvhost: " + hint + "\n");
  }
  return finish(0, "");
}

}  // namespace

bool openMeterWindow(HostWindows& host, const std::function<void()>& changeCompo, const wchar_t* cls, HWND& meter,
                     std::string& error) {
  // A window of this class that is already open must not pass for the new one.
  const HWND before = findOwnedWindow(host.application(), cls);
  changeCompo();
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    meter = findOwnedWindow(host.application(), cls);
    // Looked for before the first pump, since ChangeCompo may have created the window before it
    // returned.
    if (meter && meter != before) return true;
    if (GetTickCount64() - start > kWindowWaitMs) break;
    HostWindows::pump(20);
  }
  // The last search may have found the old window; the caller must not receive it.
  meter = nullptr;
  error = "no meter window opened (journal: " + host.journal().tail(3) + ")";
  return false;
}

// Places the same single component anew in each language and asks the library for its texts. Rows
// are gathered and written together at the end, so a failure halfway prints no partial table.
int commandTexts() {
  Session s;
  std::string error;
  if (!startSession(s, Needs::TextsOnly, false, 9, error)) return failWith(error);
  api::MakeCompoFn makeCompo;
  api::GetCompoFn getCompo;
  api::PrintCompoFn printCompo;
  api::IdentityFn identity;
  if (!lookup(s.libs, "MakeCompo", makeCompo, error) || !lookup(s.libs, "GetCompo", getCompo, error) ||
      !lookup(s.libs, "PrintCompo", printCompo, error) || !lookup(s.libs, "Identity", identity, error))
    return failWith(error);
  DynOwned<AComposant> comps;
  if (!comps.resize(1)) return failWith("out of memory for the component array");
  std::string out = "lang\tlanguage\tname\tprinted lines\tidentity\ttitle|author|version|web|module\n";
  std::vector<char16_t> buf(5000);
  for (const auto& [lang, languageName] : kLanguages) {
    if (!makeCompo(0, 0, comps.var(), 0, 0, 0, lang)) return failWith("MakeCompo failed in language " + std::to_string(lang));
    // Cleared before the call, so that a short text is not followed by the rest of a longer one
    // from the language before.
    std::fill(buf.begin(), buf.end(), 0);
    getCompo(buf.data(), static_cast<int32_t>(buf.size()), lang, 0);
    std::string row = std::to_string(lang) + "\t" + languageName + "\t" + toUtf8(fieldText(buf.data(), static_cast<int>(buf.size())));
    for (int32_t line = 0; line < 16; ++line) {  // the library ends the lines; 16 bounds a fault
      uint64_t v8 = 0;
      double d = 0;
      uint8_t end = 0;
      std::fill(buf.begin(), buf.end(), 0);
      printCompo(0, buf.data(), static_cast<int32_t>(buf.size()), line, lang, 0, &v8, &d, &end);
      // `end` is set by the call that finds no further line, so nothing of that call is added to
      // the row.
      if (end) break;
      row += "\t" + toUtf8(fieldText(buf.data(), static_cast<int>(buf.size())));
    }
    // 256 bytes each: the length byte and up to the 255 characters allowed in the call below.
    uint8_t id[5][256] = {};
    identity(id[0], 255, id[1], 255, id[2], 255, id[3], 255, id[4], 255);
    row += "\t" + shortString(id[0]);
    for (int i = 1; i < 5; ++i) row += "|" + shortString(id[i]);
    out += row + "\n";
  }
  for (const JournalEntry& e : s.host.journal().entries()) out += "journal\t" + toUtf8(Journal::line(e)) + "\n";
  writeOut(out);
  return 0;
}

int commandRun(const std::vector<std::string>& args) {
  RunOptions o;
  std::string error;
  if (!parseRunOptions(args, o, error)) return failWith(error, 2);
  return runMeter(o);
}

// Everything is prepared before the message loop; meters are opened later, by the buttons, and
// several can be opened in turn from the same components.
int commandOpen(const std::vector<std::string>& args) {
  if (args.size() != 1) return failWith("open needs exactly one NETLIST", 2);
  // Declared before the session, so destroyed after it: the windows and libraries go first, then
  // the components they were given.
  Placed placed;
  Session s;
  std::string error;
  if (!readCircuit(args[0], placed, error)) return failWith(error);
  if (!startSession(s, Needs::Circuit, true, 9, error)) return failWith(error);
  if (!placeMeters(s.libs, placed, 9, error)) return failWith(error);
  api::ChangeCompoFn changeCompo;
  if (!lookup(s.libs, "ChangeCompo", changeCompo, error)) return failWith(error);
  std::vector<MeterButton> buttons;
  for (std::size_t i = 0; i < placed.circuit.meters.size(); ++i) {
    const int index = placed.circuit.meters[i];
    // The id is the position in `meters`, not the component index. With meters at components 2 and
    // 5 the second button has id 1, which the handler turns back into 5.
    buttons.push_back({static_cast<int>(i), wide(netlist::hostName(placed.circuit.components[index]))});
  }
  SetWindowTextW(s.host.main(), (L"kvhost - " + wide(args[0])).c_str());
  // Captures the locals by reference, which holds because the message loop below keeps this
  // function running while buttons can be pressed. The window kind is set at each press, so one
  // meter can be opened either way.
  s.host.addMeterButtons(buttons, [&](int id, bool time) {
    s.parms[param::WindowKind] = time ? 1.0 : 0.0;
    const int index = placed.circuit.meters[static_cast<std::size_t>(id)];
    changeCompo(reinterpret_cast<uintptr_t>(s.host.application()), static_cast<uint16_t>(index),
                static_cast<uint16_t>(placed.circuit.components.size() - 1), placed.circuit.components.var(),
                s.libs.tabDll(), s.parms.var(), 9);
  });
  MSG m;
  // GetMessageW returns 0 for WM_QUIT and -1 for an error; "> 0" ends the loop on both, where a
  // plain truth test would go on after an error.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  writeOut(s.host.journal().fileText());
  return 0;
}

int commandMain(const std::vector<std::string>& args) {
  if (args.empty()) { writeErr(usageText()); return 2; }
  if (isHelpWord(args[0]) || args[0] == "help") {
    writeOut(args.size() > 1 && !commandUsage(args[1]).empty() ? commandUsage(args[1]) : usageText());
    return 0;
  }
  const std::string usage = commandUsage(args[0]);
  if (usage.empty()) {
    writeErr("kvhost: unknown command '" + args[0] + "'\n" + usageText());
    return 2;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& a : rest)
    if (isHelpWord(a)) { writeOut(usage); return 0; }
  if (args[0] == "run" && rest.empty()) { writeErr(usage); return 2; }
  if (args[0] == "texts") {
    if (!rest.empty()) return failWith("texts takes no arguments", 2);
    return commandTexts();
  }
  if (args[0] == "run") return commandRun(rest);
  if (args[0] == "open") return commandOpen(rest);
  return commandExport(rest);
}

}  // namespace kv::host
