#include "MeterHarness.h"

#include <cstring>
#include <memory>

#include "plugin/core/TextFields.h"
#include "ui/ControlIds.h"

namespace tmtest {
namespace {

std::wstring besideMe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1) + name;
}

using PElectroFn = void (*)(HWND, HWND, uint16_t, kv::TabLibDll* const*);
using MakeCompoFn = uint8_t (*)(uint64_t, uint16_t, kv::AComposant* const*, uint64_t, uint64_t,
                                uint64_t, uint16_t);
using ChangeCompoFn = uint8_t (*)(HWND, uint16_t, uint16_t, kv::AComposant* const*,
                                  kv::TabLibDll* const*, double* const*, uint16_t);
using FloatToStrElcFn = void (*)(double, char16_t*, int32_t);

template <class F>
F exportOf(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

void setName(kv::TabLibDll& e, const char* name) {
  kv::setFieldText(e.Name, kv::kNameUnits, kv::toU16(name));
}

struct Found {
  int id;
  HWND hwnd;
};

BOOL CALLBACK findChild(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  if (GetDlgCtrlID(h) == f->id) {
    f->hwnd = h;
    return FALSE;
  }
  return TRUE;
}

constexpr int kPumpRounds = 4000;  // × up to 5 ms: a bail-out for a broken run only

}  // namespace

HMODULE kavorel() {
  static HMODULE h = LoadLibraryW(besideMe(L"Kavorel.dll").c_str());
  return h;
}

HMODULE formatLibrary() {
  static HMODULE h = [] {
    HMODULE m = LoadLibraryW(besideMe(L"telquard.dll").c_str());
    if (m && GetProcAddress(m, "FloatToStrElc")) return m;
    return LoadLibraryW(besideMe(L"tmformat.dll").c_str());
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
  int len = LoadStringW(kavorel(), language * 1000u + n, reinterpret_cast<LPWSTR>(&p), 0);
  return len > 0 ? std::wstring(p, static_cast<size_t>(len)) : std::wstring();
}

// ---- Fake host --------------------------------------------------------------------------

FakeHost::FakeHost() : buffer_(5000, 0) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TmTestHost";
  RegisterClassW(&wc);
  app_ = CreateWindowExW(0, L"TmTestHost", L"application", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                         nullptr, wc.hInstance, this);
  main_ = CreateWindowExW(0, L"TmTestHost", L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                          nullptr, wc.hInstance, this);
  SetWindowLongPtrW(app_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeHost::~FakeHost() {
  DestroyWindow(app_);
  DestroyWindow(main_);
}

LRESULT CALLBACK FakeHost::proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<FakeHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && h == self->main_ && msg >= 0x400 && msg <= 0x40A) {
    HostMessage m{msg, wp, lp, {}};
    if (msg == 0x405) {
      self->messages.push_back(m);
      std::fill(self->buffer_.begin(), self->buffer_.end(), L'\0');
      return reinterpret_cast<LRESULT>(self->buffer_.data());
    }
    if (msg == 0x404) m.text = reinterpret_cast<const wchar_t*>(wp);
    self->messages.push_back(m);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

std::vector<HostMessage> FakeHost::of(UINT message) const {
  std::vector<HostMessage> out;
  for (const auto& m : messages)
    if (m.message == message) out.push_back(m);
  return out;
}

std::vector<std::wstring> FakeHost::texts(int kind) const {
  std::vector<std::wstring> out;
  for (const auto& m : messages)
    if (m.message == 0x404 && m.l == kind) out.push_back(m.text);
  return out;
}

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
  table[2].Handle = f == Formatter::Present
                        ? reinterpret_cast<uintptr_t>(formatLibrary())
                        : reinterpret_cast<uintptr_t>(GetModuleHandleW(L"kernel32.dll"));
  parms[kv::param::WindowKind] = 1.0;
  parms[kv::param::Journal] = 1.0;
  parms[kv::param::ExternalTimeBase] = 1e-3;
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
  pElectro(host().app(), host().main(), language, a.table.var());
  // MakeCompo places the component; the ADonne settings a test prepared stay.
  std::u16string slots[3];
  for (int i = 0; i < 3; ++i) slots[i] = kv::fieldText(a.meter().ADonne[17 + i], kv::kSlotUnits);
  makeCompo(0, 0, a.components.var(), 0, 0, 0, language);
  a.meter().RangCompo = 3;
  for (int i = 0; i < 3; ++i) kv::setFieldText(a.meter().ADonne[17 + i], kv::kSlotUnits, slots[i]);
  changeCompo(host().app(), 0, 0, a.components.var(), a.table.var(), a.parms.var(), language);
  pump();
  HWND w = FindWindowW(kv::ui::kTimeMeterClass, nullptr);
  if (w && GetWindow(w, GW_OWNER) != host().app()) return nullptr;
  return w;
}

bool closeMeter(HWND meter) {
  SendMessageW(meter, WM_CLOSE, 0, 0);
  pump();
  return !IsWindow(meter);
}

void closeAllMeters() {
  for (int i = 0; i < 8; ++i) {
    HWND w = FindWindowW(kv::ui::kTimeMeterClass, nullptr);
    if (!w) return;
    // A meter left running by a failed test: power off first, then close.
    if (HWND am = control(w, kv::ui::tmesure::AM); am && isDown(am)) click(am);
    pumpUntil([&] { return !isDown(control(w, kv::ui::tmesure::AM)); });
    closeMeter(w);
  }
}

// ---- Pumping ----------------------------------------------------------------------------

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool pumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < kPumpRounds; ++i) {
    pump();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  pump();
  return done();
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
  std::memcpy(&bits, &current, sizeof bits);
  SendMessageW(meter, 0x400, bits, 0);
}

}  // namespace tmtest
