#include "EngineHarness.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "bench/common/BenchComponents.h"
#include "bench/kvhost/KavorelApi.h"
#include "bench/netlist/Netlist.h"
#include "plugin/core/TextFields.h"
#include "timemeter/core/Scales.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace id = kv::ui::tmesure;

// Yields null both for a module that did not load and for a missing export, so a caller needs one
// check. The cast passes through void* because a direct cast between unrelated function pointer
// types draws a warning on some compilers.
template <class F>
F exportOf(HMODULE m, const char* name) {
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// The two names differ when a scripted module stands in: the table still says "telquard.dll" while
// the handle comes from another file.
struct Library {
  const wchar_t* name;  // as TabDll names it
  const wchar_t* file;  // as it lies beside the suite
  uint32_t composant;
};

const wchar_t* solverFile(Solver s) {
  switch (s) {
    case Solver::Bench: return L"telquard.dll";
    case Solver::Scripted: return L"tsolver_full.dll";
    case Solver::NoMathLock: return L"tsolver_nomathlock.dll";
    case Solver::NoNewton: return L"tsolver_nonewton.dll";
    case Solver::NoFuncCompo: return L"tsolver_nofunccompo.dll";
    case Solver::NoCalCirLin: return L"tsolver_nocalcirlin.dll";
    case Solver::NoCycMat: return L"tsolver_nocycmat.dll";
  }
  // Reached only for a value outside the enumeration, since each enumerator returns above.
  return L"";
}

// Index of the telquard entry in HostCircuit's table. It must match the order of the `libraries`
// list in the constructor, because useSolver replaces the handle at this position.
constexpr int kSolverEntry = 1;

// A window procedure receives no object pointer, so the handle is the way back to the tap. The map
// holds one tap per window; a second on the same window would displace the first.
std::map<HWND, PointTap*>& taps() {
  static std::map<HWND, PointTap*> m;
  return m;
}

struct Found {
  int id;
  HWND hwnd;
};

// Returning FALSE stops the enumeration at the first match; with no match, hwnd keeps the null it
// was given.
BOOL CALLBACK findChild(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  if (GetDlgCtrlID(h) == f->id) {
    f->hwnd = h;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collectMeter(HWND h, LPARAM lp) {
  wchar_t name[64] = {};
  if (GetClassNameW(h, name, 64) &&
      (lstrcmpW(name, kv::ui::kTimeMeterClass) == 0 || lstrcmpW(name, kv::ui::kFreqMeterClass) == 0))
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// Lists top-level meter windows of both kinds. open() takes this list before and after ChangeCompo
// and treats the difference as the new window.
std::vector<HWND> meterWindows() {
  std::vector<HWND> out;
  EnumWindows(collectMeter, reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace

// ---- Fake host --------------------------------------------------------------------------

FakeHost& host() {
  static FakeHost h;
  return h;
}

// ---- Scripted solver --------------------------------------------------------------------

Script script(Solver variant) { return Script{besideMe(solverFile(variant))}; }

// Does nothing when the module lacks the export, for example if it failed to load.
void Script::configure(const tscript::Config& c) const {
  if (auto f = exportOf<tscript::ConfigureFn>(module, "ScriptConfigure")) f(&c);
}

std::vector<tscript::Entry> Script::log() const {
  auto f = exportOf<tscript::LogFn>(module, "ScriptLog");
  if (!f) return {};
  // The first call, with no buffer, gives the count to allocate; the second fills the buffer, and
  // its result sets the final length.
  std::vector<tscript::Entry> out(static_cast<size_t>(f(nullptr, 0)));
  out.resize(static_cast<size_t>(f(out.data(), static_cast<int32_t>(out.size()))));
  return out;
}

// Gives −1 when the function cannot be found, which keeps "not measured" apart from a count of
// zero.
int Script::overlaps() const {
  auto f = exportOf<tscript::OverlapsFn>(module, "ScriptOverlaps");
  return f ? f() : -1;
}

int Script::calls(tscript::Fn fn) const {
  auto f = exportOf<tscript::CallsFn>(module, "ScriptCalls");
  return f ? f(static_cast<uint8_t>(fn)) : -1;
}

// ---- Host records -----------------------------------------------------------------------

HostCircuit::HostCircuit(const std::string& text, Solver solver) {
  namespace b = kv::bench;
  const bool scripted = solver != Solver::Bench;
  kv::netlist::Netlist net;
  if (!kv::netlist::parseNetlist(text, net, error) || !kv::netlist::buildComponents(net, placed, error)) return;
  if (scripted) {
    for (int64_t i = 0; i < placed.components.size(); ++i) {
      kv::AComposant& c = placed.components[i];
      if (c.RComposant == b::kResistorType) c.RComposant = tscript::kScriptedType;
      for (kv::TerminalRecord& t : c.RBorne)
        if (t.LinkId == b::kResistorType) t.LinkId = tscript::kScriptedType;
    }
  }
  const std::vector<Library> libraries = {
      {L"Kavorel.dll", kvsupport::kavorelFile(), b::kMeterType},
      {L"telquard.dll", solverFile(solver), 0},
      {L"ground.dll", L"ground.dll", b::kGroundType},
      {scripted ? L"script.dll" : L"resistor.dll", scripted ? solverFile(Solver::Scripted) : L"resistor.dll",
       scripted ? tscript::kScriptedType : b::kResistorType},
      {L"capacitor.dll", L"capacitor.dll", b::kCapacitorType},
      {L"inductor.dll", L"inductor.dll", b::kInductorType},
      {L"vsource.dll", L"vsource.dll", b::kVoltageType},
      {L"isource.dll", L"isource.dll", b::kCurrentType},
      {L"diode.dll", L"diode.dll", b::kDiodeType},
  };
  table.resize(static_cast<int64_t>(libraries.size()) + 1);  // a last entry with Handle 0
  for (size_t i = 0; i < libraries.size(); ++i) {
    kv::TabLibDll& e = table[static_cast<int64_t>(i)];
    std::wstring_view name(libraries[i].name);
    kv::setFieldText(e.Name, kv::kNameUnits, std::u16string(name.begin(), name.end()));
    HMODULE h = besideMe(libraries[i].file);
    if (!h) {
      error = "cannot load a library beside the suite";
      return;
    }
    e.Handle = reinterpret_cast<uintptr_t>(h);
    e.Composant = libraries[i].composant;
    e.RangCp = static_cast<uint16_t>(i);
    e.NbrMaxCompo = 1000;
  }
  parms.resize(kv::param::HostSettings + 10);
  parms[kv::param::ExternalTimeBase] = 1.0;
  parms[kv::param::CurrentFactor] = 1.0;
  parms[kv::param::NewtonIterations] = scripted ? 1 : 50;
  parms[kv::param::MaxSubSteps] = scripted ? 1 : 64;
  parms[kv::param::Journal] = 1.0;
  parms[kv::param::Auto] = 1;
  parms[kv::param::WindowKind] = 1.0;

  useSolver(solver);
  auto makeCompo = exportOf<kv::host::api::MakeCompoFn>(kavorel(), "MakeCompo");
  if (!makeCompo) {
    error = "Kavorel.dll has no MakeCompo";
    return;
  }
  for (int index : placed.meters) {
    kv::AComposant& c = placed.components[index];
    kv::TerminalRecord saved[kv::kMaxTerminals];
    std::copy(std::begin(c.RBorne), std::end(c.RBorne), saved);
    if (!makeCompo(0, static_cast<uint16_t>(index), placed.components.var(), 0, 0, 0, 9)) {
      error = "MakeCompo refused a meter";
      return;
    }
    // MakeCompo places a fresh component; the netlist's wiring stays.
    for (int t = 0; t < kv::kMaxTerminals; ++t) {
      c.RBorne[t].LinkId = saved[t].LinkId;
      c.RBorne[t].LinkRank = saved[t].LinkRank;
      c.RBorne[t].LinkTerminal = saved[t].LinkTerminal;
    }
  }
}

// Runs before the members are destroyed, so the windows go while parms, placed and table still
// exist. Windows a test already closed are skipped.
HostCircuit::~HostCircuit() {
  for (HWND w : opened_) {
    if (!IsWindow(w)) continue;
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (lstrcmpW(name, kv::ui::kFreqMeterClass) == 0) {
      // The frequency meter has its own control identifiers, so closeMeter, which looks up the
      // time meter's power button, is not used for it.
      if (HWND am = control(w, kv::ui::tfmesure::AM); am && isDown(am)) click(am);
      // A stopped engine may still be finishing its point; closing waits for it.
      pumpUntil([&] {
        if (IsWindow(w)) SendMessageW(w, WM_CLOSE, 0, 0);
        return !IsWindow(w);
      });
    } else {
      closeMeter(w);
    }
    // Last resort when the pumping gave up with the window still there: it must not outlive the
    // records it points into.
    if (IsWindow(w)) DestroyWindow(w);
  }
  // Waits for threads of Kavorel.dll that appeared since the first open(), leaving out those that
  // belong to other modules.
  if (!opened_.empty()) settle(kvsupport::threadsOf(kavorel(), threadsSince(threadsBefore_)));
}

void HostCircuit::useSolver(Solver solver) {
  if (table.size() > kSolverEntry) table[kSolverEntry].Handle = reinterpret_cast<uintptr_t>(besideMe(solverFile(solver)));
  if (auto pElectro = exportOf<kv::host::api::PElectroFn>(kavorel(), "PElectro"))
    pElectro(reinterpret_cast<uintptr_t>(host().app()), reinterpret_cast<uintptr_t>(host().main()), 9, table.var());
  // The bench's solver is told the main window too, as kvhost tells it: its messages then
  // reach the host at once, also those of a run that never gets to FuncCompo.
  if (solver == Solver::Bench)
    if (auto pElectro = exportOf<kv::host::api::PElectroFn>(besideMe(solverFile(solver)), "PElectro"))
      pElectro(reinterpret_cast<uintptr_t>(host().app()), reinterpret_cast<uintptr_t>(host().main()), 9, table.var());
}

HWND HostCircuit::open(int ordinal) {
  auto changeCompo = exportOf<kv::host::api::ChangeCompoFn>(kavorel(), "ChangeCompo");
  if (!changeCompo || !error.empty() || ordinal >= static_cast<int>(placed.meters.size())) return nullptr;
  const std::vector<HWND> before = meterWindows();
  // Taken once, before the first window, so that the census in the destructor covers the threads
  // of every meter opened later.
  if (opened_.empty()) threadsBefore_ = processThreads();
  changeCompo(reinterpret_cast<uintptr_t>(host().app()), static_cast<uint16_t>(placed.meters[static_cast<size_t>(ordinal)]),
              static_cast<uint16_t>(placed.components.size() - 1), placed.components.var(), table.var(), parms.var(), 9);
  pump();
  for (HWND w : meterWindows()) {
    if (std::find(before.begin(), before.end(), w) != before.end()) continue;
    opened_.push_back(w);
    return w;
  }
  return nullptr;
}

// ---- Pumping and controls ---------------------------------------------------------------

HWND control(HWND meter, int ctl) {
  Found f{ctl, nullptr};
  EnumChildWindows(meter, findChild, reinterpret_cast<LPARAM>(&f));
  return f.hwnd;
}

std::wstring textOf(HWND h) {
  wchar_t buf[512] = {};
  int n = GetWindowTextW(h, buf, 512);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

std::wstring statusPanel(HWND meter, int statusBarId, int index) {
  wchar_t buf[512] = {};
  SendMessageW(control(meter, statusBarId), SB_GETTEXTW, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

}  // namespace

std::wstring panel(HWND meter, int index) { return statusPanel(meter, id::Erreur, index); }
std::wstring freqPanel(HWND meter, int index) { return statusPanel(meter, kv::ui::tfmesure::Erreur, index); }

// Sends both halves of a click synchronously, so the button has handled them when this returns.
// The point (3, 3) lies just inside its corner.
void click(HWND button) {
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

bool isDown(HWND button) { return SendMessageW(button, kv::ui::kButtonGetDown, 0, 0) == 1; }

void turnTo(HWND knob, int position) {
  auto pos = [&] { return static_cast<int>(SendMessageW(knob, kv::ui::kKnobGetPos, 0, 0)); };
  auto moveTo = [&](int target) {
    // The position is read again after each key, so the loop corrects itself whatever a key moves.
    // With 32 to go it sends VK_PRIOR until fewer than 10 remain, then VK_RIGHT. The guard ends it
    // after 200 keys if the knob never arrives, for example when the target is out of range.
    for (int guard = 0; guard < 200 && pos() != target; ++guard) {
      const int d = target - pos();
      SendMessageW(knob, WM_KEYDOWN, d >= 10 ? VK_PRIOR : d <= -10 ? VK_NEXT : d > 0 ? VK_RIGHT : VK_LEFT, 0);
    }
  };
  if (position == 0) {
    // The external position selects again only when the knob comes to it.
    moveTo(8);
    // Moving to 8 first makes this a real change of position even when the knob already stood at
    // 0.
    SendMessageW(knob, WM_KEYDOWN, VK_HOME, 0);
  } else {
    moveTo(position);
  }
}

void setEndTime(HWND meter, const wchar_t* clock) {
  SendMessageW(control(meter, id::T2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(clock));
}

bool closeMeter(HWND meter) {
  // Every text went through a buffer of its own, and every buffer came back.
  EXPECT_TRUE(host().faults().empty());
  // A window that is already gone counts as closed, so a test may call this twice.
  if (!IsWindow(meter)) return true;
  HWND am = control(meter, id::AM);
  if (am && isDown(am)) click(am);
  return pumpUntil([&] {
    // WM_CLOSE is repeated on each round because a meter whose engine is still stopping may not
    // close at the first request.
    if (IsWindow(meter)) SendMessageW(meter, WM_CLOSE, 0, 0);
    return !IsWindow(meter);
  });
}

// Each thread appears once, in the order of its first call.
std::vector<DWORD> callers(const std::vector<tscript::Entry>& log) {
  std::vector<DWORD> out;
  for (const tscript::Entry& e : log)
    if (std::find(out.begin(), out.end(), e.thread) == out.end()) out.push_back(e.thread);
  return out;
}

bool runToEnd(HWND meter) {
  HWND am = control(meter, id::AM);
  click(am);
  const std::wstring end = L"End ";
  // Both conditions are needed: the button alone could be up before the notice is written, and the
  // notice alone does not show that the power is off.
  return pumpUntil([&] { return !isDown(am) && panel(meter, 0).rfind(end, 0) == 0; });
}

// ---- Point tap --------------------------------------------------------------------------

PointTap::PointTap(HWND meter) : meter_(meter) {
  // Registered before the procedure is replaced, because proc looks the window up with at(), which
  // throws for an unknown handle.
  taps()[meter] = this;
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(meter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PointTap::proc)));
}

PointTap::~PointTap() {
  if (meter_ == nullptr) return;  // the window is gone and took the tap off itself
  // The original procedure goes back first; once the map entry is erased, proc could no longer
  // serve the window.
  SetWindowLongPtrW(meter_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  taps().erase(meter_);
}

LRESULT CALLBACK PointTap::proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  PointTap* self = taps().at(h);
  if (msg == 0x400) {
    float f;
    // The float travels as raw bits in the low half of wParam, so it is copied and not converted:
    // 0x3F800000 becomes 1.0, where a numeric cast would give 1065353216.
    const auto bits = static_cast<uint32_t>(wp);
    std::memcpy(&f, &bits, sizeof f);
    self->points.push_back(f);
    const auto imBits = static_cast<uint32_t>(static_cast<uint64_t>(lp));
    std::memcpy(&f, &imBits, sizeof f);
    // Stored for every point, also from a time meter, so both vectors keep the same length and
    // index.
    self->imaginary.push_back(f);
  } else if (msg == 0x401) {
    ++self->timeBaseChecks;
  }
  const WNDPROC previous = self->previous_;
  // WM_NCDESTROY is the last message a window gets. The tap detaches here and clears meter_, so
  // its destructor will not touch a dead handle, and the message still goes on to the original
  // procedure below.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    taps().erase(h);
    self->meter_ = nullptr;
  }
  return CallWindowProcW(previous, h, msg, wp, lp);
}

// ---- Texts ------------------------------------------------------------------------------

std::wstring clockText(double seconds) {
  // MmSs splits the seconds and calls back for the formatting, which follows the user's locale;
  // expected texts therefore match on any regional setting.
  const std::u16string s = kv::MmSs(seconds, [](int32_t H, int32_t M, int32_t S, int32_t Ms) {
    SYSTEMTIME t{};
    t.wYear = 2000;
    t.wMonth = 1;
    t.wDay = 1;
    t.wHour = static_cast<WORD>(H);
    t.wMinute = static_cast<WORD>(M);
    t.wSecond = static_cast<WORD>(S);
    t.wMilliseconds = static_cast<WORD>(Ms);
    wchar_t buf[128];
    int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, buf, 128);
    // The returned length includes the terminating null, hence n − 1; zero means failure and gives
    // an empty text.
    return n > 0 ? std::u16string(buf, buf + n - 1) : std::u16string();
  });
  return std::wstring(s.begin(), s.end());
}

std::wstring journalHead(HWND meter, double dxt, const std::wstring& message) {
  // For the message "Time reached" the head ends in ":Time reached ", with the caption read from
  // the window at the time of the call.
  return kJournal + clockText(dxt) + L"*" + textOf(meter) + L":" + message + L" ";
}

::testing::AssertionResult isJournalLine(const std::wstring& line, const std::wstring& head) {
  // Strictly longer than the head, so a line that stops before the time of day fails.
  if (line.size() > head.size() && line.compare(0, head.size(), head) == 0) return ::testing::AssertionSuccess();
  // Narrowed character by character for the failure message; the comparison above used the wide
  // text.
  std::string a(line.begin(), line.end()), b(head.begin(), head.end());
  return ::testing::AssertionFailure() << "line \"" << a << "\" is not \"" << b << "\" + a time of day";
}

}  // namespace tengine
