// Tests of Kavorel.dll on a host thread whose floating-point exceptions trap, as in a
// Delphi-built application (MXCSR 0x1920, x87 control word 0x1332). One tour drives every
// export, both windows, every knob, check box and button, recording and playback, the
// screen tools (markers on one point, measurements of an empty screen, the log display of
// zero, a reference held and cleared) and points that are not finite, huge or zero, as the
// engines deliver them. The tour runs twice, with the exceptions masked and with the
// traps enabled: nothing may trap, the caller's state must be exactly its own after every
// call and every message our windows handled, and what the tour saw must be the same.
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "FreqHarness.h"
#include "ScreenSupport.h"
#include "TraceSupport.h"
#include "plugin/core/FpuState.h"
#include "plugin/core/TextFields.h"

namespace {

namespace tm = kv::ui::tmesure;
namespace fm = kv::ui::tfmesure;
using screentest::command;
using screentest::measureText;
using tmtest::Engine;

constexpr uint32_t kDelphiMxcsr = 0x1920;
constexpr uint16_t kDelphiX87 = 0x1332;

// The caller's state for a tour, and what went wrong with it.
// The suite's own arithmetic between the calls raises the inexact flag (PE, 0x20), so both
// tours start with it raised, as a Delphi application's state has it.
struct Watch {
  uint32_t mxcsr = kv::kMaskedMxcsr | 0x20;
  uint16_t x87 = kv::kMaskedX87;
  uint16_t x87Read = 0;  // as the processor reads it back (its reserved bit 6 set)
  std::vector<std::string> changes;  // "<step>: MXCSR 1920 → 1921"
  void enter() {
    kv::writeX87Control(x87);
    kv::writeMxcsr(mxcsr);
    x87Read = kv::readX87Control();
  }
  void leave() {
    kv::writeMxcsr(kv::kMaskedMxcsr);
    kv::writeX87Control(kv::kMaskedX87);
  }
  // The state after `step`: exactly the caller's, no x87 flag raised.
  void check(const std::string& step) {
    const uint32_t m = kv::readMxcsr();
    const uint16_t c = kv::readX87Control(), s = kv::readX87Status() & 0x3F;
    if (m == mxcsr && c == x87Read && s == 0) return;
    std::ostringstream o;
    o << step << std::hex << ": MXCSR " << m << ", x87 control " << c << ", x87 flags " << s;
    changes.push_back(o.str());
    enter();  // the next step starts from the caller's state again
  }
};

Watch* watch = nullptr;

// Floating-point traps seen on any thread. Each is noted and the faulting instruction run
// again with the exceptions masked, so that the tour goes on and the test reports them
// (the process would go down with the first otherwise).
std::vector<std::string> traps;
LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  const bool fp = (code >= 0xC000008D && code <= 0xC0000093) || code == 0xC00002B4 || code == 0xC00002B5;
  if (!fp) return EXCEPTION_CONTINUE_SEARCH;
  std::ostringstream o;
  o << std::hex << "exception " << code << " at " << info->ExceptionRecord->ExceptionAddress;
  traps.push_back(o.str());
  CONTEXT& c = *info->ContextRecord;
  c.MxCsr = (c.MxCsr | 0x1F80) & ~0x3Fu;
  c.FltSave.MxCsr = c.MxCsr;
  c.FltSave.ControlWord |= 0x3F;
  c.FltSave.StatusWord &= ~0xFF;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// What a tour saw, step by step; the masked and the trapping tour must see the same.
struct Seen {
  std::vector<std::string> lines;
  void add(const std::string& what, const std::wstring& value) { lines.push_back(what + ": " + screentest::narrow(value)); }
  void add(const std::string& what, const std::string& value) { lines.push_back(what + ": " + value); }
};

uint64_t hashPixels(const screentest::Pixels& p) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : p.px) h = (h ^ (v & 0xFFFFFF)) * 1099511628211ull;
  return h;
}

std::string clip() { return screentest::narrow(screentest::clipboardText().value_or(L"(no text)")); }

// The values an engine may deliver that a careless line would trap on: quiet NaN,
// infinities, a float's largest values (whose squares overflow), a denormal, zero (the
// logarithm of zero on the log display) and a plain value.
const float kHostile[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, 1e30f,
                          1e-45f, 0.0f, -0.0f, 0.002f};

// Children of `parent` whose window class is `cls`, in z order.
std::vector<HWND> childrenOfClass(HWND parent, const wchar_t* cls) {
  struct Find {
    const wchar_t* cls;
    std::vector<HWND> found;
  } f{cls, {}};
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM l) -> BOOL {
        auto* f = reinterpret_cast<Find*>(l);
        wchar_t name[64];
        if (GetClassNameW(h, name, 64) && lstrcmpW(name, f->cls) == 0) f->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// Every knob from its lowest position to its highest and back to where it stood.
void turnEveryKnob(HWND form, Seen& seen) {
  for (HWND knob : childrenOfClass(form, L"KvUiDialKnob")) {
    const int id = GetDlgCtrlID(knob);
    const int start = static_cast<int>(SendMessageW(knob, kv::ui::kKnobGetPos, 0, 0));
    SendMessageW(knob, WM_KEYDOWN, VK_HOME, 0);
    int last = -1, pos = static_cast<int>(SendMessageW(knob, kv::ui::kKnobGetPos, 0, 0));
    for (int i = 0; i < 400 && pos != last; ++i) {
      last = pos;
      SendMessageW(knob, WM_KEYDOWN, VK_RIGHT, 0);
      SendMessageW(knob, WM_LBUTTONUP, 0, 0);
      pos = static_cast<int>(SendMessageW(knob, kv::ui::kKnobGetPos, 0, 0));
      kvsupport::pump();
    }
    watch->check("knob " + std::to_string(id));
    seen.add("knob " + std::to_string(id) + " range", std::to_string(pos));
    SendMessageW(knob, WM_KEYDOWN, VK_HOME, 0);
    for (int p = 0; p < start; ++p) SendMessageW(knob, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(knob, WM_LBUTTONUP, 0, 0);
    kvsupport::pump();
    watch->check("knob " + std::to_string(id) + " back");
  }
}

// Every check box clicked twice: each state once, back where it was.
void toggleEveryCheckBox(HWND form, Seen& seen, const std::function<void()>& between) {
  for (HWND box : childrenOfClass(form, L"Button")) {
    const int id = GetDlgCtrlID(box);
    SendMessageW(box, BM_CLICK, 0, 0);
    kvsupport::pump();
    between();
    watch->check("check box " + std::to_string(id));
    seen.add("check box " + std::to_string(id), std::to_string(SendMessageW(box, BM_GETCHECK, 0, 0)));
    SendMessageW(box, BM_CLICK, 0, 0);
    kvsupport::pump();
    watch->check("check box " + std::to_string(id) + " back");
  }
}

// The menu's other tools on the screen as it is: the saved data, the picture, the scale
// labels on and off, the range chosen for the points (put back afterwards by the knobs'
// tour, which ends where each knob stood).
void otherTools(HWND meter, Seen& seen, const std::string& when) {
  const std::wstring file = L"traps-saved.csv";
  DeleteFileW(file.c_str());
  command(meter, kv::ui::kCmdSaveData, file.c_str());
  {
    std::ifstream f(std::filesystem::path(file), std::ios::binary);
    seen.add(when + " saved", std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  }
  DeleteFileW(file.c_str());
  for (unsigned c : {kv::ui::kCmdCopyPicture, kv::ui::kCmdLabels, kv::ui::kCmdLabels}) {
    command(meter, c);
    kvsupport::pump();
    watch->check(when + " command " + std::to_string(c));
  }
}

// The time meter's trigger (a level that is NaN, and the menu's own) and its spectrum of
// the hostile points, with every setting of the spectrum window.
void timeOnlyTools(HWND meter, Seen& seen) {
  const double nanLevel = std::numeric_limits<double>::quiet_NaN();
  for (unsigned c : {kv::ui::kCmdTriggerRising, kv::ui::kCmdTriggerFalling, kv::ui::kCmdTriggerAuto,
                     kv::ui::kCmdTriggerNormal, kv::ui::kCmdTriggerLevel, kv::ui::kCmdTriggerOff}) {
    command(meter, c);
    if (c == kv::ui::kCmdTriggerLevel)
      SendMessageW(meter, kv::ui::kMeterScreenCommand, c, reinterpret_cast<LPARAM>(&nanLevel));
    kvsupport::pump();
    watch->check("trigger command " + std::to_string(c));
  }
  auto figures = [&] { return reinterpret_cast<const wchar_t*>(SendMessageW(meter, kv::ui::kMeterScreenText, 3, 0)); };
  for (unsigned c : {kv::ui::kCmdSpectrum, kv::ui::kCmdSpectrumHann, kv::ui::kCmdSpectrumFlatTop,
                     kv::ui::kCmdSpectrumRectangular, kv::ui::kCmdSpectrumAmperes, kv::ui::kCmdSpectrumDb,
                     kv::ui::kCmdSpectrumLogAxis, kv::ui::kCmdSpectrumLinearAxis, kv::ui::kCmdSpectrumScreen}) {
    command(meter, c);
    kvsupport::pumpUntil([&] { const wchar_t* t = figures(); return t && *t; }, 5000);
    const wchar_t* t = figures();
    seen.add("spectrum " + std::to_string(c), t ? std::wstring(t) : L"(none)");
    watch->check("spectrum command " + std::to_string(c));
  }
  const wchar_t* csv = reinterpret_cast<const wchar_t*>(SendMessageW(meter, kv::ui::kMeterScreenText, 4, 0));
  seen.add("spectrum csv", csv ? std::wstring(csv) : L"(none)");
  if (HWND spectrum = FindWindowW(kv::ui::kSpectrumClass, nullptr)) SendMessageW(spectrum, WM_CLOSE, 0, 0);
  kvsupport::pump();
  watch->check("spectrum closed");
}

// ---- The time-domain meter ----

void timeTour(Seen& seen) {
  tmtest::HostArrays arrays;
  HWND meter = tmtest::openOnTimeBase(arrays, 1e-3);
  watch->check("PElectro, MakeCompo, ChangeCompo");
  ASSERT_NE(meter, nullptr);
  kv::TVarDll& rec = tmtest::recordOf(meter);
  HWND image = tmtest::control(meter, tm::Image1);
  auto sweep = [&](int from, const std::vector<float>& currents) {
    tmtest::asEngine([&] {
      Engine e{meter, rec};
      int c = from;
      for (float v : currents) {
        e.followUp();
        e.pointAt(c++, v);
      }
    });
    watch->check("points from column " + std::to_string(from));
  };
  auto labels = [&](const std::string& when) {
    for (int id : {int(tm::Edit1), int(tm::Tps), int(tm::Volts1), int(tm::LTemps)})
      seen.add(when + " label " + std::to_string(id), tmtest::textOf(tmtest::control(meter, id)));
    seen.add(when + " screen", std::to_string(hashPixels(screentest::pixelsOf(image, screentest::Copy::Shown))));
  };

  // An empty screen: measurements, a copy, a click that finds no point.
  command(meter, kv::ui::kCmdMeasurements);
  seen.add("empty measurements", measureText(meter));
  command(meter, kv::ui::kCmdCopyData);
  seen.add("empty copy", clip());
  screentest::clickAt(image, 100, 100);
  watch->check("tools on an empty screen");

  // Markers A and B on one point: no time between them.
  sweep(1, {0.25f});
  screentest::clickAt(image, 1, 100);
  screentest::clickAt(image, 1, 100, true);
  screentest::mouseAt(image, 1, 100);
  seen.add("one point tip", screentest::tipText(meter));
  command(meter, kv::ui::kCmdMeasurements);
  seen.add("one point measurements", measureText(meter));
  watch->check("markers on one point");

  // The hostile values on the linear and on the log display (the logarithm of zero).
  tmtest::restartTimeBase(arrays, meter, 1e-3);
  std::vector<float> hostile(std::begin(kHostile), std::end(kHostile));
  sweep(1, hostile);
  labels("hostile linear");
  for (int c = 1; c <= static_cast<int>(hostile.size()); ++c) {
    screentest::mouseAt(image, c, 150);
    seen.add("tip " + std::to_string(c), screentest::tipText(meter));
  }
  screentest::clickAt(image, 1, 150);
  screentest::clickAt(image, 8, 150, true);  // A on the NaN, B on zero
  command(meter, kv::ui::kCmdMeasurements);
  seen.add("hostile measurements", measureText(meter));
  command(meter, kv::ui::kCmdCopyData);
  seen.add("hostile copy", clip());
  otherTools(meter, seen, "hostile");
  timeOnlyTools(meter, seen);
  command(meter, kv::ui::kCmdHoldReference);
  tmtest::toggle(tmtest::control(meter, tm::log1));
  tmtest::restartTimeBase(arrays, meter, 1e-3);
  sweep(1, hostile);
  labels("hostile log");
  command(meter, kv::ui::kCmdClearReference);
  tmtest::toggle(tmtest::control(meter, tm::log1));
  watch->check("reference held and cleared");

  // Recording the hostile values and playing them back.
  tmtest::click(tmtest::control(meter, tm::Enreg));
  sweep(20, hostile);
  tmtest::click(tmtest::control(meter, tm::Arret));
  tmtest::click(tmtest::control(meter, tm::Lecture));
  kvsupport::pumpUntil([&] { return !tmtest::isDown(tmtest::control(meter, tm::Lecture)); }, 10000);
  tmtest::click(tmtest::control(meter, tm::Arret));
  labels("played back");
  watch->check("recording and playback");

  turnEveryKnob(meter, seen);
  toggleEveryCheckBox(meter, seen, [&] { sweep(40, {0.0f, 0.001f}); });
  // Every button down and up again, power last: the engine really runs, on a circuit of
  // the meter alone, and ends on its error.
  for (HWND b : childrenOfClass(meter, L"KvUiTransparentButton")) {
    const int id = GetDlgCtrlID(b);
    if (id == tm::AM || !IsWindowEnabled(b)) continue;
    tmtest::click(b);
    kvsupport::pump();
    if (tmtest::isDown(b)) tmtest::click(b);
    if (tmtest::isDown(tmtest::control(meter, tm::Enreg)) || tmtest::isDown(tmtest::control(meter, tm::Lecture)))
      tmtest::click(tmtest::control(meter, tm::Arret));
    kvsupport::pump();
    watch->check("button " + std::to_string(id));
  }
  HWND power = tmtest::control(meter, tm::AM);
  tmtest::click(power);
  kvsupport::pumpUntil([&] { return !tmtest::isDown(power); }, 5000);
  if (tmtest::isDown(power)) tmtest::click(power);
  watch->check("power");
  EXPECT_TRUE(tmtest::closeFully(meter));
  watch->check("closing the time meter");
}

// ---- The frequency-response meter ----

void freqTour(Seen& seen) {
  kvtest::FreqWindow w(9, kvtest::Formatter::Stand_in);
  watch->check("PElectro, ChangeCompo of the frequency meter");
  ASSERT_TRUE(w.open());
  HWND image = w.control(fm::Image1);
  auto readOut = [&](const std::string& when) {
    for (int x : {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31}) {
      w.mouseOverImage(x, 100);
      seen.add(when + " read-out " + std::to_string(x), w.textOf(fm::Amp) + L" " + w.textOf(fm::Fre) + L" " + w.textOf(fm::Ang));
    }
    seen.add(when + " screen", std::to_string(hashPixels(screentest::pixelsOf(image, screentest::Copy::Shown))));
    watch->check(when + " read-out");
  };
  command(w.form(), kv::ui::kCmdMeasurements);
  seen.add("empty measurements", measureText(w.form()));
  command(w.form(), kv::ui::kCmdCopyData);
  seen.add("empty copy", clip());
  watch->check("tools on an empty screen");

  w.plot({{0.5f, 0.0f}});
  screentest::clickAt(image, 1, 100);
  screentest::clickAt(image, 1, 100, true);
  command(w.form(), kv::ui::kCmdMeasurements);
  seen.add("one point measurements", measureText(w.form()));
  watch->check("markers on one point");

  // Each hostile value as the real and as the imaginary part, and zero against them.
  std::vector<std::pair<float, float>> points;
  for (float v : kHostile) {
    points.emplace_back(v, 0.0f);
    points.emplace_back(0.0f, v);
    points.emplace_back(v, v);
  }
  w.plot(points);
  readOut("hostile linear");
  command(w.form(), kv::ui::kCmdMeasurements);
  seen.add("hostile measurements", measureText(w.form()));
  command(w.form(), kv::ui::kCmdCopyData);
  seen.add("hostile copy", clip());
  otherTools(w.form(), seen, "hostile");
  command(w.form(), kv::ui::kCmdHoldReference);
  w.clickCheckBox(fm::log1);
  w.plot(points);
  readOut("hostile log");
  command(w.form(), kv::ui::kCmdClearReference);
  w.clickCheckBox(fm::log1);
  watch->check("reference held and cleared");

  turnEveryKnob(w.form(), seen);
  toggleEveryCheckBox(w.form(), seen, [&] { w.plot({{0.0f, 0.0f}, {1e-3f, 0.0f}}); });
  for (HWND b : childrenOfClass(w.form(), L"KvUiTransparentButton")) {
    const int id = GetDlgCtrlID(b);
    if (!IsWindowEnabled(b)) continue;
    tmtest::click(b);
    kvsupport::pumpUntil([&] { return !tmtest::isDown(b); }, id == fm::AM ? 5000 : 50);
    if (tmtest::isDown(b)) tmtest::click(b);
    kvsupport::pump();
    watch->check("button " + std::to_string(id));
  }
}

// ---- The exports ----

void exportTour(Seen& seen) {
  HMODULE lib = kvsupport::kavorel();
  ASSERT_NE(lib, nullptr);
  auto fn = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); };
  kv::DynOwned<kv::AComposant> comps;
  ASSERT_TRUE(comps.resize(1));
  using GetTypOpFn = uint16_t (*)();
  using RecordFn = void (*)(kv::AComposant*);
  using GetCompoFn = void (*)(char16_t*, int32_t, uint16_t, uint16_t);
  using BitmapFn = void (*)(HBITMAP*, kv::AComposant*, uint8_t);
  using ImagFn = void (*)(int32_t, HBITMAP*, uint16_t);
  using SupFn = void (*)(HBITMAP*);
  using PrintFn = uint8_t (*)(uint64_t, char16_t*, int32_t, int32_t, uint16_t, uint64_t, uint64_t*, double*, uint8_t*);
  using IdentityFn = void (*)(uint8_t*, uint8_t, uint8_t*, uint8_t, uint8_t*, uint8_t, uint8_t*, uint8_t, uint8_t*, uint8_t);
  using CtlFn = void (*)(void*, int32_t, int32_t, uint16_t);
  using CalFn = uint8_t (*)(uint16_t, void*, void*, uint16_t);
  using RInFn = int32_t (*)(uint64_t, kv::AComposant*, void*, void*);
  seen.add("GetTypOp", std::to_string(reinterpret_cast<GetTypOpFn>(fn("GetTypOp"))()));
  reinterpret_cast<RecordFn>(fn("InitFlag"))(&comps[0]);
  reinterpret_cast<RecordFn>(fn("PointCompo"))(&comps[0]);
  char16_t name[64] = {};
  reinterpret_cast<GetCompoFn>(fn("GetCompo"))(name, 64, 12, 0);
  seen.add("GetCompo", kv::narrow(name));
  HBITMAP bmp = nullptr;
  reinterpret_cast<BitmapFn>(fn("DonneCompo"))(&bmp, &comps[0], 1);
  reinterpret_cast<SupFn>(fn("SupImage"))(&bmp);
  reinterpret_cast<ImagFn>(fn("ImagCompo"))(0, &bmp, 0);
  reinterpret_cast<SupFn>(fn("SupImage"))(&bmp);
  for (int32_t line = 0; line < 3; ++line) {
    char16_t text[256] = {};
    uint64_t v8 = 0;
    double d = 0;
    uint8_t end = 0;
    reinterpret_cast<PrintFn>(fn("PrintCompo"))(0, text, 256, line, 9, 0, &v8, &d, &end);
    seen.add("PrintCompo " + std::to_string(line), kv::narrow(text) + (end ? " (end)" : ""));
  }
  uint8_t id[5][32] = {};
  reinterpret_cast<IdentityFn>(fn("Identity"))(id[0], 31, id[1], 31, id[2], 31, id[3], 31, id[4], 31);
  seen.add("Identity", std::string(reinterpret_cast<char*>(id[0] + 1), id[0][0]));
  reinterpret_cast<CtlFn>(fn("CtlValCompo"))(nullptr, 0, 0, 9);
  seen.add("CalCompo", std::to_string(reinterpret_cast<CalFn>(fn("CalCompo"))(1, nullptr, nullptr, 0)));
  seen.add("RInCompo", std::to_string(reinterpret_cast<RInFn>(fn("RInCompo"))(0, &comps[0], nullptr, nullptr)));
  watch->check("the exports");
}

Seen tour(Watch& w) {
  Seen seen;
  watch = &w;
  w.enter();
  exportTour(seen);
  timeTour(seen);
  freqTour(seen);
  w.check("the end of the tour");
  w.leave();
  watch = nullptr;
  return seen;
}

// Tests that with the traps of a Delphi-built host enabled nothing of ours traps, the
// caller's floating-point state comes back exactly after every call and message, and the
// tour sees what it sees with the exceptions masked; and that the hostile values really
// reached the paths.
TEST(Traps, TheHostsStateAndTheMaskedRunsResults) {
  PVOID handler = AddVectoredExceptionHandler(1, onException);
  Watch masked;
  const Seen a = tour(masked);
  Watch delphi;
  delphi.mxcsr = kDelphiMxcsr;
  delphi.x87 = kDelphiX87;
  const Seen b = tour(delphi);
  RemoveVectoredExceptionHandler(handler);

  EXPECT_TRUE(traps.empty()) << traps.size() << " traps, the first: " << traps.front();
  EXPECT_TRUE(masked.changes.empty()) << masked.changes.front();
  EXPECT_TRUE(delphi.changes.empty()) << delphi.changes.size() << " changes, the first: " << delphi.changes.front();
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (std::size_t i = 0; i < a.lines.size(); ++i) EXPECT_EQ(b.lines[i], a.lines[i]) << "step " << i;

  // The values reached the paths: the copies and the read-outs show them.
  auto line = [&](const std::string& prefix) {
    for (const std::string& l : a.lines)
      if (l.rfind(prefix, 0) == 0) return l;
    return std::string();
  };
  EXPECT_NE(line("hostile copy"), line("empty copy"));
  EXPECT_NE(line("tip 1:").find("I = NAN"), std::string::npos) << line("tip 1:");
  EXPECT_NE(line("tip 2:").find("I = INF"), std::string::npos) << line("tip 2:");
  EXPECT_NE(line("tip 3:").find("I = -INF"), std::string::npos) << line("tip 3:");
  EXPECT_NE(line("tip 4:").find("I = 340282346638528860000000000000000000000"), std::string::npos) << line("tip 4:");
  EXPECT_NE(line("hostile measurements").find("Mean: NaN A"), std::string::npos) << line("hostile measurements");
  EXPECT_NE(line("played back label 104").find("NAN"), std::string::npos) << line("played back label 104");
  EXPECT_NE(line("one point measurements: Points: 1"), "");
}

}  // namespace
