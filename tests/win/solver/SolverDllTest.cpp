// Tests that telquard.dll and the bench's component libraries, loaded with LoadLibraryW
// from beside the suite as a host loads them, keep their export contracts: the number
// texts, the one solver lock, the component elements, and a circuit solved through the
// exports alone (CalCompo reached through TAdr, Kavorel's meter included).
#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "bench/common/BenchComponents.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "plugin/SiblingApi.h"
#include "plugin/core/TextFields.h"

namespace {

using namespace kv;

std::wstring besideMe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1) + name;
}

// A library loaded for the whole suite; freed at exit.
class Library {
 public:
  explicit Library(const wchar_t* name) : name_(name), h_(LoadLibraryW(besideMe(name).c_str())) {}
  ~Library() {
    if (h_) FreeLibrary(h_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  template <class F>
  F get(const char* fn) const {
    return h_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h_, fn))) : nullptr;
  }
  bool loaded() const { return h_ != nullptr; }
  const wchar_t* name() const { return name_; }

 private:
  const wchar_t* name_;
  HMODULE h_;
};

Library& telquard() {
  static Library l(L"telquard.dll");
  return l;
}

struct ComponentLib {
  const wchar_t* file;
  uint32_t type;
  const char16_t* typeName;
};
const ComponentLib kLibs[] = {
    {L"ground.dll", bench::kGroundType, u"GND"},   {L"resistor.dll", bench::kResistorType, u"R"},
    {L"capacitor.dll", bench::kCapacitorType, u"C"}, {L"inductor.dll", bench::kInductorType, u"L"},
    {L"vsource.dll", bench::kVoltageType, u"V"},   {L"isource.dll", bench::kCurrentType, u"I"},
    {L"diode.dll", bench::kDiodeType, u"D"},       {L"coupling.dll", bench::kCouplingType, u"K"},
    {L"bravinel.dll", bench::kBravinelType, u"BRV"},
};

Library& component(const wchar_t* file) {
  static std::vector<std::unique_ptr<Library>> libs;
  for (auto& l : libs)
    if (std::wstring(l->name()) == file) return *l;
  libs.push_back(std::make_unique<Library>(file));
  return *libs.back();
}

TEST(FloatToStrElc, WritesGeneralFormatTexts) {
  auto fn = telquard().get<api::FloatToStrElcFn>(api::kFloatToStrElc);
  ASSERT_NE(fn, nullptr);
  struct Row {
    double value;
    int32_t capacity;
    const char16_t* text;
  };
  const Row rows[] = {
      {25, 5000, u"25"},   {-0.5, 5000, u"-0.5"}, {1.5e-9, 5000, u"1.5E-9"}, {5.0 * 150 / 30, 5000, u"25"},
      {0.1 + 0.2, 5000, u"0.3"},
      {1.5e-9, 3, u"1."},  // at most capacity − 1 characters
      {25, 1, u""},
  };
  for (const Row& r : rows) {
    char16_t buffer[5000];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    fn(r.value, buffer, r.capacity);
    EXPECT_EQ(std::u16string(buffer), r.text) << r.value << " capacity " << r.capacity;
  }
}

// Tests that MathLock hands every caller the same mutex, and that it works as one.
TEST(MathLock, OneMutexForAllEngines) {
  auto fn = telquard().get<api::MathLockFn>(api::kMathLock);
  ASSERT_NE(fn, nullptr);
  const uint64_t a = fn(), b = fn();
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  HANDLE h = reinterpret_cast<HANDLE>(a);
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  // Another thread cannot take it while this one holds it.
  HANDLE t = CreateThread(
      nullptr, 0, [](void* p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, h, 0, nullptr);
  ASSERT_NE(t, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(code, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(h));
}

// Tests that every component library exports its three functions, answers RInCompo with
// one element, and writes that element with its identifier and the next rank.
TEST(ComponentLibraries, ExportTheirContracts) {
  for (const ComponentLib& c : kLibs) {
    SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
    Library& lib = component(c.file);
    ASSERT_TRUE(lib.loaded());
    auto rin = lib.get<api::RInCompoFn>(api::kRInCompo);
    auto init = lib.get<api::InitParCompoFn>(api::kInitParCompo);
    auto cal = lib.get<api::CalCompoFn>(api::kCalCompo);
    ASSERT_NE(rin, nullptr);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(cal, nullptr);
    DynOwned<AComposant> comps;
    DynOwned<RComposant> elems;
    ASSERT_TRUE(comps.resize(2));
    ASSERT_TRUE(elems.resize(3));
    comps[1].RComposant = c.type;
    bench::values(comps[1])[0] = 0.5;
    bench::values(comps[1])[1] = 1;
    EXPECT_EQ(rin(0, &comps[1], nullptr, nullptr), 1);
    uint16_t index = 2, rank = 9;
    ASSERT_EQ(init(0, 1, &index, comps.var(), elems.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(rank, 10);
    EXPECT_EQ(elems[2].RangCompo, 10);
    EXPECT_EQ(elems[2].AffiCompo, 1);
    EXPECT_EQ(elems[2].RComposant, c.type == bench::kGroundType ? kMeterElementId : c.type);
    // The rank counter is full: refused, nothing changes.
    rank = 65535;
    index = 0;
    EXPECT_EQ(init(0, 1, &index, comps.var(), elems.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 0);
    EXPECT_EQ(rank, 65535);
    EXPECT_EQ(elems[0].RComposant, 0u);
    // Outside its arrays: refused.
    rank = 0;
    index = 3;
    EXPECT_EQ(init(0, 1, &index, comps.var(), elems.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 0);
    // CalCompo with no stamp record refuses rather than reading through nil.
    EXPECT_NE(cal(1, nullptr, nullptr, 0), 1);
  }
}

// A circuit built through the libraries' own InitParCompo, with nodes, branches, TA and
// TAdr as the assembly leaves them and the engines' arrays in a block.
struct DllCircuit {
  struct Part {
    const ComponentLib* lib;  // nullptr: the meter (Kavorel.dll)
    int a, b;
    std::vector<double> values;
  };
  std::vector<Part> parts;
  TBlockPar block{};
  DynOwned<AComposant> PA;
  DynOwned<RComposant> PR;
  DynOwned<TGest> Gest;
  DynOwned<uint64_t> TAdr;
  DynMatrix TA;
  DynOwned<double> TV, TVj, AV, AVj, TP, TP2;
  int b = 0;

  int add(int lib, int a, int bNode, std::vector<double> v) {
    parts.push_back({&kLibs[lib], a, bNode, std::move(v)});
    return static_cast<int>(parts.size()) - 1;
  }
  int addMeter(int a, int bNode) {
    parts.push_back({nullptr, a, bNode, {}});
    return static_cast<int>(parts.size()) - 1;
  }
  void finish() {
    static Library kavorel(L"Kavorel.dll");
    ASSERT_TRUE(kavorel.loaded());
    const int64_t n = static_cast<int64_t>(parts.size());
    ASSERT_TRUE(PA.resize(n) && PR.resize(n) && Gest.resize(n));
    uint16_t rank = 0;
    int l = 0;
    for (int64_t k = 0; k < n; ++k) {
      const Part& p = parts[static_cast<std::size_t>(k)];
      PA[k].RComposant = p.lib ? p.lib->type : kMeterElementId;
      PA[k].RangCompo = static_cast<uint16_t>(k + 1);
      setFieldText(PA[k].RTypCompo, kTypeNameUnits, p.lib ? p.lib->typeName : u"Ins");
      for (std::size_t i = 0; i < p.values.size(); ++i) bench::values(PA[k])[i] = p.values[i];
      auto init = p.lib ? component(p.lib->file).get<api::InitParCompoFn>(api::kInitParCompo)
                        : kavorel.get<api::InitParCompoFn>(api::kInitParCompo);
      ASSERT_NE(init, nullptr);
      uint16_t index = static_cast<uint16_t>(k);
      ASSERT_EQ(init(0, static_cast<uint16_t>(k), &index, PA.var(), PR.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 1);
      Gest[k].Circuit = 1;
      Gest[k].Sommet[0] = static_cast<uint16_t>(p.a);
      Gest[k].Sommet[1] = static_cast<uint16_t>(p.b);
      Gest[k].ZeroPot = p.a == p.b;
      PR[k].Indice = static_cast<int16_t>(Gest[k].ZeroPot ? -1 : b++);
      l = std::max({l, p.a, p.b});
    }
    ASSERT_TRUE(TA.allocate(b, l + 1) && TAdr.resize(b));
    for (int64_t k = 0; k < n; ++k) {
      const Part& p = parts[static_cast<std::size_t>(k)];
      if (PR[k].Indice < 0) continue;
      TA.row(PR[k].Indice)[p.a] -= 1;
      TA.row(PR[k].Indice)[p.b] += 1;
      auto cal = p.lib ? component(p.lib->file).get<api::CalCompoFn>(api::kCalCompo)
                       : kavorel.get<api::CalCompoFn>(api::kCalCompo);
      TAdr[PR[k].Indice] = reinterpret_cast<uintptr_t>(cal);
    }
    for (DynOwned<double>* a : {&TV, &TVj, &AV, &AVj, &TP}) ASSERT_TRUE(a->resize(b));
    ASSERT_TRUE(TP2.resize(n));
    block.j = b - 1;
    block.l = l;
    block.JNbrComposant = static_cast<uint16_t>(n - 1);
    block.iB = 1;
    block.Pa = PA.address();
    block.PR = PR.address();
    block.A = TA.address();
    block.Par = TP.firstAddress();
    block.Par2 = TP2.firstAddress();
    block.Vm = TV.firstAddress();
    block.Vj = TVj.firstAddress();
    block.Am = AV.firstAddress();
    block.Aj = AVj.firstAddress();
    block.TAdr = TAdr.firstAddress();
    block.Gest = Gest.firstAddress();
  }
};

constexpr int kResistor = 1, kCapacitor = 2, kInductor = 3, kVoltage = 4;

// Tests CalCirLin on a series RLC across its resonance, through the exports only.
TEST(CalCirLin, SeriesRlcThroughTheExports) {
  auto calCirLin = telquard().get<api::CalCirLinFn>(api::kCalCirLin);
  ASSERT_NE(calCirLin, nullptr);
  constexpr double R = 50, L = 10e-3, Cap = 1e-6, Rm = 0.01;
  DllCircuit c;
  c.add(kVoltage, 1, 0, {0, 1, 0, 0});
  c.add(kResistor, 1, 2, {R});
  c.add(kInductor, 2, 3, {L, 0, 0});
  c.add(kCapacitor, 3, 4, {Cap, 0, 0});
  const int m = c.addMeter(4, 0);
  ASSERT_NO_FATAL_FAILURE(c.finish());
  const int branch = c.PR[m].Indice;
  const double f0 = 1 / (2 * std::numbers::pi * std::sqrt(L * Cap));
  for (double f : {f0 / 3, f0, 3 * f0}) {
    SCOPED_TRACE(f);
    const double w = 2 * std::numbers::pi * f;
    const std::complex<double> expected = 1.0 / std::complex<double>(R + Rm, w * L - 1 / (w * Cap));
    c.block.T = 0;
    ASSERT_EQ(calCirLin(&c.block, -1, f), 0);
    EXPECT_NEAR(c.AV[branch], expected.real(), 1e-9);
    EXPECT_NEAR(c.AVj[branch], expected.imag(), 1e-9);
  }
  EXPECT_NE(calCirLin(&c.block, 5, f0), 0) << "only mode -1 is a linear solve";
}

// Tests a few points of an RC step through Newton and the ten-argument FuncCompo, with
// the update codes applied as the engine applies them.
TEST(NewtonFuncCompo, RcStepThroughTheExports) {
  auto newton = telquard().get<api::NewtonFn>(api::kNewton);
  auto funcCompo = telquard().get<api::FuncCompoFn>(api::kFuncCompo);
  ASSERT_NE(newton, nullptr);
  ASSERT_NE(funcCompo, nullptr);
  constexpr double R = 1000, Cap = 1e-6, Rm = 0.01, V = 2;
  DllCircuit c;
  c.add(kVoltage, 1, 0, {V, 0, 0, 0});
  c.add(kResistor, 1, 2, {R});
  c.add(kCapacitor, 2, 3, {Cap, 0, 0});
  const int m = c.addMeter(3, 0);
  ASSERT_NO_FATAL_FAILURE(c.finish());
  const double h = 1e-3 / 30;
  double worst = 0;
  for (int p = 1; p <= 60; ++p) {
    c.block.T = h;
    c.block.Dxt = h * p;
    c.block.Err = 0;
    bool converged = false;
    for (int k = 1; k <= 50 && !converged; ++k) {
      c.block.Ni = k;
      converged = newton(&c.block) == 0 && c.block.Err == 0;
    }
    ASSERT_TRUE(converged) << "point " << p;
    for (uint16_t op : {uint16_t{5}, uint16_t{6}}) {
      for (int e = 0, n = 0; e < 4; ++e, ++n) {
        TBlockPar copy = c.block;
        char16_t text[5000] = {};
        int16_t code = 0;
        double iq = 0;
        ASSERT_EQ(funcCompo(&copy, op, e, c.AV.var(), &iq, n, 1, text, 5000, &code), 0) << kv::narrow(text);
        if (code == 1) c.AV[n] = c.TV[n];
        if (code == 2) c.TP[n] = c.AV[n];
        if (code == 3) c.TP[n] = c.TV[n];
        ASSERT_TRUE(code >= 1 && code <= 4);
      }
    }
    const double exact = V / (R + Rm) * std::exp(-h * p / ((R + Rm) * Cap));
    worst = std::max(worst, std::fabs(c.AV[c.PR[m].Indice] - exact));
  }
  EXPECT_LT(worst, 0.002 * V / (R + Rm));
}

// A host main window that lends buffers and keeps every text delivered to it.
class NoticeHost {
 public:
  NoticeHost() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvSolverNoticeHost";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~NoticeHost() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  std::vector<std::u16string> texts;

 private:
  static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<NoticeHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self && m == 0x405) return reinterpret_cast<LRESULT>(self->buffer_);
    if (self && m == 0x404) self->texts.emplace_back(reinterpret_cast<const char16_t*>(w));
    if (self && (m == 0x404 || m == 0x406)) return 0;
    return DefWindowProcW(h, m, w, l);
  }
  HWND hwnd_ = nullptr;
  char16_t buffer_[5000] = {};
};

bool anyContains(const std::vector<std::u16string>& texts, const char16_t* part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) { return t.find(part) != t.npos; });
}

using PElectroFn = void (*)(uint64_t, uint64_t, uint16_t, TabLibDll* const*);

// Tests that once the host has announced its main window, a circuit the solver refuses
// reaches the host at once, without a FuncCompo call to carry it (the frequency sweep
// makes none), and that a component library's refusal names the element and the value.
TEST(Notices, RefusalsReachTheHostDirectly) {
  NoticeHost host;
  auto pElectro = telquard().get<PElectroFn>("PElectro");
  auto calCirLin = telquard().get<api::CalCirLinFn>(api::kCalCirLin);
  ASSERT_NE(pElectro, nullptr);
  ASSERT_NE(calCirLin, nullptr);
  pElectro(0, reinterpret_cast<uintptr_t>(host.hwnd()), 9, nullptr);
  DllCircuit c;
  c.add(kVoltage, 1, 0, {0, 1, 0, 0});
  c.add(kVoltage, 1, 0, {0, 1, 0, 0});
  c.add(kResistor, 1, 2, {100});
  c.addMeter(2, 0);
  ASSERT_NO_FATAL_FAILURE(c.finish());
  c.block.T = 0;
  EXPECT_NE(calCirLin(&c.block, -1, 50.0), 0);
  EXPECT_TRUE(anyContains(host.texts, u"0101;telquard.dll;CalCirLin at 50 Hz: V2 and V1 form a loop of voltage sources"))
      << (host.texts.empty() ? std::string("no text") : kv::narrow(host.texts.back()));
  EXPECT_NE(calCirLin(&c.block, -1, 50.0), 0);
  EXPECT_EQ(host.texts.size(), 2u) << "a sweep ends at its first refusal: each one is delivered";

  // The time path: Newton refuses, with no FuncCompo after it; the engine's retries of the
  // sub-step (more calls, then shorter sub-steps) do not repeat the notice.
  auto newton = telquard().get<api::NewtonFn>(api::kNewton);
  ASSERT_NE(newton, nullptr);
  host.texts.clear();
  for (int iB : {1, 2, 4}) {
    const double T = 1e-3 / 30 / iB;
    for (int k = 1; k <= 3; ++k) {
      c.block.iB = iB;
      c.block.Ni = k;
      c.block.T = T;
      c.block.Dxt = T;
      c.block.Err = 0;
      EXPECT_NE(newton(&c.block), 0);
      EXPECT_EQ(c.block.Err, 1);
    }
  }
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_TRUE(anyContains(host.texts, u"0101;telquard.dll;Newton at t = 0.0000333333333333333 s: V2 and V1 form a loop"))
      << kv::narrow(host.texts.front());

  Library& cap = component(L"capacitor.dll");
  auto capElectro = cap.get<PElectroFn>("PElectro");
  auto init = cap.get<api::InitParCompoFn>(api::kInitParCompo);
  ASSERT_NE(capElectro, nullptr);
  capElectro(0, reinterpret_cast<uintptr_t>(host.hwnd()), 9, nullptr);
  DynOwned<AComposant> comps;
  DynOwned<RComposant> elems;
  ASSERT_TRUE(comps.resize(1) && elems.resize(1));
  comps[0].RComposant = bench::kCapacitorType;
  setFieldText(comps[0].ADonne[bench::name::ElementSlot], kSlotUnits, u"C7");
  bench::values(comps[0])[0] = -1e-6;
  uint16_t index = 0, rank = 0;
  EXPECT_EQ(init(0, 0, &index, comps.var(), elems.var(), nullptr, &rank, nullptr, 9, nullptr, 0), 0);
  EXPECT_TRUE(anyContains(host.texts, u"0101;capacitor.dll;C7: the capacitance -1E-6 F is negative"))
      << kv::narrow(host.texts.back());
  capElectro(0, 0, 9, nullptr);
  pElectro(0, 0, 9, nullptr);
}

}  // namespace
