/*
 * Plays the host for the meter library: prepares the arrays it is given, opens its window through
 * the library's own exports and works the controls with messages. HostArrays has to outlive the
 * windows opened on it, so its destructor closes them and waits for the library's threads before
 * the arrays go. The window helpers find a meter by its window class and a control by its id, and
 * read most state back by message. One FakeHost is shared by the whole program, and openMeter
 * clears it each time.
 */
#include "MeterHarness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "plugin/core/TextFields.h"
#include "tests/support/Threads.h"
#include "ui/ControlIds.h"

namespace tmtest {
namespace {

using PElectroFn = void (*)(HWND, HWND, uint16_t, kv::TabLibDll* const*);
using MakeCompoFn = uint8_t (*)(uint64_t, uint16_t, kv::AComposant* const*, uint64_t, uint64_t,
                                uint64_t, uint16_t);
using ChangeCompoFn = uint8_t (*)(HWND, uint16_t, uint16_t, kv::AComposant* const*,
                                  kv::TabLibDll* const*, double* const*, uint16_t);
using FloatToStrElcFn = void (*)(double, char16_t*, int32_t);

template <class F>
F exportOf(HMODULE m, const char* name) {
  // A missing export stays null, and callers check for that before the call.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

void setName(kv::TabLibDll& e, const char* name) {
  kv::setFieldText(e.Name, kv::kNameUnits, kv::toU16(name));
}

struct Found {
  int id;
  HWND hwnd;
};

// Returning FALSE ends the search at the first match, so ids must be unique over all boxes of the
// window; without a match hwnd stays null.
BOOL CALLBACK findChild(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  if (GetDlgCtrlID(h) == f->id) {
    f->hwnd = h;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HMODULE formatLibrary() {
  static HMODULE h = [] {
    // telquard.dll is taken only if it has the function; otherwise tmformat.dll serves. The choice
    // is made once and the handle is kept for the whole run.
    HMODULE m = LoadLibraryW(kvsupport::besideMe(L"telquard.dll").c_str());
    if (m && GetProcAddress(m, "FloatToStrElc")) return m;
    return LoadLibraryW(kvsupport::besideMe(L"tmformat.dll").c_str());
  }();
  return h;
}

std::wstring formatted(double v) {
  auto fn = exportOf<FloatToStrElcFn>(formatLibrary(), "FloatToStrElc");
  if (!fn) return L"<no FloatToStrElc>";
  std::vector<char16_t> buf(5000, 0);
  fn(v, buf.data(), 5000);
  return std::wstring(buf.begin(), buf.begin() + kv::fieldText(buf.data(), 5000).size());
}

std::wstring dllText(uint16_t language, uint16_t n) {
  const wchar_t* p = nullptr;
  // With a size of 0, LoadStringW stores a pointer to the resource text instead of copying it.
  // That text need not be terminated, so the returned length bounds it. Number 168 in language 9
  // is string 9168, which leaves each language the numbers below 1000.
  int len = LoadStringW(kavorel(), language * 1000u + n, reinterpret_cast<LPWSTR>(&p), 0);
  return len > 0 ? std::wstring(p, static_cast<size_t>(len)) : std::wstring();
}

// ---- Fake host ----------------------------------------------------------------------------

FakeHost& host() {
  static FakeHost h;
  return h;
}

// ---- Host arrays ------------------------------------------------------------------------

HostArrays::HostArrays(Formatter f, OwnEntry e) {
  components.resize(1);
  table.resize(4);
  parms.resize(40);
  // 0: the host's own entry; Kavorel.dll at 1 (or only at 0, which help does not look at).
  setName(table[0], e == OwnEntry::Present ? "host.dll" : "Kavorel.dll");
  table[0].Handle = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  kavorelEntry = e == OwnEntry::Present ? 1 : 0;
  if (e == OwnEntry::Present) {
    setName(table[1], "KAVOREL.DLL");
    table[1].Handle = reinterpret_cast<uintptr_t>(kavorel());
  } else {
    setName(table[1], "other.dll");
    table[1].Handle = reinterpret_cast<uintptr_t>(GetModuleHandleW(L"kernel32.dll"));
  }
  table[kavorelEntry].Activate = 1;
  table[kavorelEntry].Composant = kv::kMeterElementId;
  setName(table[2], "telquard.dll");
  // kernel32.dll gives a valid module handle that lacks FloatToStrElc, so it is the look-up of the
  // function that fails, not the handle.
  table[2].Handle = f == Formatter::Present
                        ? reinterpret_cast<uintptr_t>(formatLibrary())
                        : reinterpret_cast<uintptr_t>(GetModuleHandleW(L"kernel32.dll"));
  parms[kv::param::WindowKind] = 1.0;
  parms[kv::param::Journal] = 1.0;
  parms[kv::param::ExternalTimeBase] = 1e-3;
}

HostArrays::~HostArrays() {
  for (HWND w : opened) EXPECT_TRUE(closeFully(w));
  // Engines and playback threads told to stop may still finish a step on these arrays.
  if (!opened.empty()) {
    // Only threads of the library started since the first opening are waited for. The arrays are
    // freed after this body, so a thread still working on them would touch freed memory.
    EXPECT_TRUE(kvsupport::settle(kvsupport::threadsOf(kavorel(), kvsupport::threadsSince(threadsBefore))));
  }
  // Every text went through a buffer of its own, and every buffer came back.
  EXPECT_TRUE(host().faults().empty());
  EXPECT_EQ(host().outstanding(), 0);
}

void HostArrays::setSlot(int slot, const wchar_t* text) {
  std::wstring_view t(text);
  kv::setFieldText(meter().ADonne[slot], kv::kSlotUnits, std::u16string(t.begin(), t.end()));
}

std::wstring HostArrays::slot(int slot) {
  std::u16string s = kv::fieldText(meter().ADonne[slot], kv::kSlotUnits);
  return std::wstring(s.begin(), s.end());
}

HWND openMeter(HostArrays& a, uint16_t language) {
  auto pElectro = exportOf<PElectroFn>(kavorel(), "PElectro");
  auto makeCompo = exportOf<MakeCompoFn>(kavorel(), "MakeCompo");
  auto changeCompo = exportOf<ChangeCompoFn>(kavorel(), "ChangeCompo");
  if (!pElectro || !makeCompo || !changeCompo) return nullptr;
  host().clear();
  // Taken once, before the first window, so that the destructor also finds the threads of later
  // ones.
  if (a.opened.empty()) a.threadsBefore = kvsupport::processThreads();
  pElectro(host().app(), host().main(), language, a.table.var());
  // MakeCompo places the component; the ADonne settings a test prepared stay.
  std::u16string slots[3];
  for (int i = 0; i < 3; ++i) slots[i] = kv::fieldText(a.meter().ADonne[17 + i], kv::kSlotUnits);
  makeCompo(0, 0, a.components.var(), 0, 0, 0, language);
  a.meter().RangCompo = 3;
  for (int i = 0; i < 3; ++i) kv::setFieldText(a.meter().ADonne[17 + i], kv::kSlotUnits, slots[i]);
  const std::vector<HWND> before = meterWindows();
  changeCompo(host().app(), 0, 0, a.components.var(), a.table.var(), a.parms.var(), language);
  pump();
  HWND w = nullptr;
  for (HWND m : meterWindows())
    if (std::find(before.begin(), before.end(), m) == before.end()) w = m;
  // Listed before the owner check, so a window with the wrong owner is still closed by the
  // destructor although the test gets null.
  if (w) a.opened.push_back(w);
  if (w && GetWindow(w, GW_OWNER) != host().app()) return nullptr;
  return w;
}

std::vector<HWND> meterWindows() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        wchar_t name[64] = {};
        if (GetClassNameW(h, name, 64) && lstrcmpW(name, kv::ui::kTimeMeterClass) == 0)
          reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

bool closeMeter(HWND meter) {
  SendMessageW(meter, WM_CLOSE, 0, 0);
  pump();
  return !IsWindow(meter);
}

bool closeFully(HWND w) {
  namespace id = kv::ui::tmesure;
  if (!IsWindow(w)) return true;
  // A meter left running, recording or playing by a failed test.
  if (HWND am = control(w, id::AM); am && isDown(am)) click(am);
  // The window may go away while messages are pumped, which is why the steps from here on ask
  // IsWindow again.
  pumpUntil([&] { return !IsWindow(w) || !isDown(control(w, id::AM)); });
  if (IsWindow(w) && (isDown(control(w, id::Enreg)) || isDown(control(w, id::Lecture))))
    click(control(w, id::Arret));
  if (IsWindow(w)) closeMeter(w);
  if (IsWindow(w)) DestroyWindow(w);
  pump();
  return !IsWindow(w);
}

void closeAllMeters() {
  // The bound keeps a window that refuses to close from being found again forever.
  for (int i = 0; i < 8; ++i) {
    HWND w = FindWindowW(kv::ui::kTimeMeterClass, nullptr);
    if (!w) return;
    closeFully(w);
  }
}

// ---- Controls ---------------------------------------------------------------------------

HWND control(HWND meter, int id) {
  Found f{id, nullptr};
  EnumChildWindows(meter, findChild, reinterpret_cast<LPARAM>(&f));
  return f.hwnd;
}

std::wstring textOf(HWND h) {
  wchar_t buf[512] = {};
  int n = GetWindowTextW(h, buf, 512);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

RECT boundsInParent(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  // Two points are mapped because a RECT is its top-left and bottom-right corner; the result can
  // be negative, as for Panel3 at -2.
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void click(HWND button) {
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

bool isDown(HWND button) { return SendMessageW(button, kv::ui::kButtonGetDown, 0, 0) == 1; }

int knobPosition(HWND knob) { return static_cast<int>(SendMessageW(knob, kv::ui::kKnobGetPos, 0, 0)); }

void turnTo(HWND knob, int position) {
  if (position == 0) {
    SendMessageW(knob, WM_KEYDOWN, VK_HOME, 0);
    return;
  }
  // The position is read again after each key, so large steps are followed by single ones: from 0
  // to 48, four Page Ups of ten, then eight Rights. The guard ends the loop for a knob that never
  // gets there.
  for (int guard = 0; guard < 200 && knobPosition(knob) != position; ++guard) {
    const int d = position - knobPosition(knob);
    WPARAM key = d >= 10 ? VK_PRIOR : d <= -10 ? VK_NEXT : d > 0 ? VK_RIGHT : VK_LEFT;
    SendMessageW(knob, WM_KEYDOWN, key, 0);
  }
}

bool isLit(HWND led) { return SendMessageW(led, kv::ui::kLedGetLit, 0, 0) == 1; }

void toggle(HWND checkBox) { SendMessageW(checkBox, BM_CLICK, 0, 0); }

void sendTimeBaseFollowUp(HWND meter) { SendMessageW(meter, 0x401, 0, 0); }

void sendPoint(HWND meter, float current) {
  uint32_t bits;
  // The bits travel unchanged: 1.0f is sent as 0x3F800000, where a conversion would send 1.
  std::memcpy(&bits, &current, sizeof bits);
  SendMessageW(meter, 0x400, bits, 0);
}

}  // namespace tmtest
