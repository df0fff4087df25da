/*
 * Runs engine steps on a second thread while the calling thread serves the meter window, then
 * copies the screen for pixel checks.
 */
#include "TraceSupport.h"

#include <atomic>
#include <thread>

namespace tmtest {

void asEngine(const std::function<void()>& body) {
  std::atomic<bool> done{false};
  std::thread engine([&] {
    body();
    done = true;
  });
  // A cross-thread SendMessage returns only once this thread handles it, so joining before the
  // body has ended would deadlock.
  pumpUntil([&] { return done.load(); });
  engine.join();
  pump();
}

int Screen::whiteCount() const {
  int n = 0;
  for (int y = 0; y <= 300; ++y)
    for (int x = 0; x < 360; ++x) n += white(x, y) ? 1 : 0;
  return n;
}

Screen screenOf(HWND meter) {
  Screen s;
  HWND image = control(meter, id::Image1);
  const LRESULT size = SendMessageW(image, kv::ui::kImageGetSize, 0, 0);
  s.width = LOWORD(size);
  s.height = HIWORD(size);
  const auto* bits = reinterpret_cast<const uint32_t*>(SendMessageW(image, kv::ui::kImageGetDib, 0, 0));
  // The pixels are copied, so later drawing leaves this Screen unchanged; a null bitmap leaves px
  // empty.
  if (bits) s.px.assign(bits, bits + static_cast<size_t>(s.width) * s.height);
  return s;
}

void restartTimeBase(HostArrays& arrays, HWND meter, double Dt) {
  kv::TVarDll& rec = recordOf(meter);
  arrays.parms[kv::param::ExternalTimeBase] = Dt;
  rec.Dt = 0;  // differs from the new one, so the follow-up clears the screen
  asEngine([&] { Engine{meter, rec}.followUp(); });
}

HWND openOnTimeBase(HostArrays& arrays, double Dt) {
  HWND w = openMeter(arrays, 9);
  if (w) restartTimeBase(arrays, w, Dt);
  return w;
}

}  // namespace tmtest
