/*
 * Probes the DLL from a second thread and builds argument values for the plug-in suites.
 */
#include "PluginHarness.h"

#include <thread>


namespace kvtest {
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
  // A vector too short to have this element comes back all zero, without the window kind.
  if (n > kv::param::WindowKind) p[kv::param::WindowKind] = windowKind;
  return p;
}

std::u16string u16(const wchar_t* s) {
  std::wstring w(s);
  return std::u16string(w.begin(), w.end());
}

}  // namespace kvtest
