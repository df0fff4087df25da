#include "PluginHarness.h"

#include <thread>

#include "plugin/ModuleState.h"

namespace kvtest {
namespace {

std::wstring besideMe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1) + name;
}

constexpr wchar_t kHostClass[] = L"KavorelTestFakeHost";

}  // namespace

HMODULE kavorel() {
  static HMODULE h = LoadLibraryW(besideMe(L"Kavorel.dll").c_str());
  return h;
}

void useKavorelResources() {
  static const bool attached = [] {
    kv::module::attach(kavorel());
    return true;
  }();
  (void)attached;
}

FakeHost::FakeHost() : buffer_(kBufferUnits + kGuardUnits, kGuard) {
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FakeHost::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(registered, 0);
  hwnd_ = CreateWindowExW(0, kHostClass, L"fake host", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(hwnd_, nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeHost::~FakeHost() {
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
}

bool FakeHost::guardIntact() const {
  for (int i = kBufferUnits; i < kBufferUnits + kGuardUnits; ++i)
    if (buffer_[i] != kGuard) return false;
  return true;
}

std::vector<std::wstring> FakeHost::texts() const {
  std::vector<std::wstring> r;
  for (const HostMessage& m : messages)
    if (m.message == 0x404) r.push_back(m.text);
  return r;
}

LRESULT CALLBACK FakeHost::proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<FakeHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || message < 0x400 || message > 0x40A) return DefWindowProcW(hwnd, message, w, l);
  HostMessage m{message, w, l, {}};
  if (message == 0x404 && w != 0) m.text = reinterpret_cast<const wchar_t*>(w);
  self->messages.push_back(m);
  if (self->onMessage) self->onMessage();
  if (message == 0x405) {
    if (!self->lendBuffer) return 0;
    std::fill(self->buffer_.begin(), self->buffer_.begin() + kBufferUnits, L'x');
    return reinterpret_cast<LRESULT>(self->buffer_.data());
  }
  return 0;
}

void probeModuleLock() {
  static const auto supImage = exportOf<SupImageFn>("SupImage");
  std::thread t([] {
    HBITMAP none = nullptr;  // deletes nothing, stores 0: a locking export without effect
    supImage(&none);
  });
  t.join();
}

kv::DynOwned<double> parameterVector(int64_t n, double windowKind) {
  kv::DynOwned<double> p;
  EXPECT_TRUE(p.resize(n));
  if (n > kv::param::WindowKind) p[kv::param::WindowKind] = windowKind;
  return p;
}

std::u16string u16(const wchar_t* s) {
  std::wstring w(s);
  return std::u16string(w.begin(), w.end());
}

}  // namespace kvtest
