/*
 * Opens a frequency window through the library's exports, using host arrays filled in by hand, and
 * then drives and reads it with messages to its controls. The constructor must fill the arrays
 * before it calls PElectro and ChangeCompo, and it finds the form only after both. The other
 * methods look controls up by id under that form, and those that act on it pump afterwards so that
 * posted follow-up work is done when they return. The arrays and the fake host are members, so
 * they last as long as the FreqWindow.
 */
#include "FreqHarness.h"

#include <atomic>
#include <bit>
#include <thread>

#include "plugin/core/TextFields.h"
#include "ui/ControlIds.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kvtest {
namespace {

using PElectroFn = void (*)(HWND, HWND, uint16_t, kv::TabLibDll* const*);
using ChangeCompoFn = uint8_t (*)(HWND, uint16_t, uint16_t, kv::AComposant* const*, kv::TabLibDll* const*,
                                  double* const*, uint16_t);

template <class F>
F exportOf(const char* name) {
  // A missing export is recorded as a test failure and comes back as a null pointer.
  FARPROC p = GetProcAddress(kavorel(), name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

uint64_t handleOf(HMODULE h) { return reinterpret_cast<uintptr_t>(h); }

void setName(kv::TabLibDll& e, const char16_t* name) { kv::setFieldText(e.Name, kv::kNameUnits, name); }

}  // namespace

HMODULE formatLibrary() {
  static HMODULE h = LoadLibraryW(besideMe(L"kvtest_format.dll").c_str());
  return h;
}

std::wstring dllText(uint16_t language, uint16_t n) {
  const wchar_t* p = nullptr;
  // With a buffer length of 0, LoadStringW stores a pointer to the resource text itself. That text
  // need not end in 0, so the returned length sets its extent. Text 212 in language 9 has id 9212.
  const int length = LoadStringW(kavorel(), language * 1000u + n, reinterpret_cast<LPWSTR>(&p), 0);
  return length > 0 ? std::wstring(p, static_cast<size_t>(length)) : std::wstring();
}

FreqWindow::FreqWindow(uint16_t language, Formatter formatter, double windowKind) {
  EXPECT_NE(kavorel(), nullptr);
  EXPECT_TRUE(table.resize(3));
  setName(table[0], u"host.dll");
  table[0].Handle = handleOf(GetModuleHandleW(nullptr));
  setName(table[1], u"Kavorel.dll");
  table[1].Handle = handleOf(kavorel());
  table[1].Activate = 1;
  setName(table[2], u"telquard.dll");
  // The suite's own program exports no formatting function.
  table[2].Handle = handleOf(formatter == Formatter::Stand_in ? formatLibrary() : GetModuleHandleW(nullptr));
  EXPECT_NE(table[2].Handle, 0u);

  // Two entries, because the component sits at index 1.
  EXPECT_TRUE(components.resize(2));
  kv::setFieldText(components[1].RTypCompo, kv::kTypeNameUnits, u"Ins");
  components[1].RangCompo = 1;
  EXPECT_TRUE(parms.resize(30));
  parms[kv::param::WindowKind] = windowKind;

  // The pointer of the display away from the window, so that it reads out nothing.
  SetCursorPos(0, 0);
  exportOf<PElectroFn>("PElectro")(host.hwnd(), host.hwnd(), language, table.var());
  exportOf<ChangeCompoFn>("ChangeCompo")(host.hwnd(), 1, 1, components.var(), table.var(), parms.var(), language);
  // Looked up by class alone, which presumes that no other window of this class is open.
  form_ = FindWindowW(kv::ui::kFreqMeterClass, nullptr);
  pump();
}

FreqWindow::~FreqWindow() {
  // Every text went through a buffer of its own, and every buffer came back.
  EXPECT_TRUE(host.faults().empty());
  // These checks stand before the early return, so they also cover tests that closed the window
  // themselves.
  EXPECT_EQ(host.outstanding(), 0);
  if (!open()) return;
  // A button still down means the power is on, and closing would be refused.
  if (down(kv::ui::tfmesure::AM)) click(kv::ui::tfmesure::AM);
  // A stopped engine may still be finishing; closing is refused until it has ended.
  for (int i = 0; i < 2000 && open(); ++i) {
    // Each try also pumps, which the engine needs in order to end. The sleeps allow at least 2000
    // × 5 ms = 10 s.
    close();
    if (open()) Sleep(5);
  }
}

HWND FreqWindow::control(int id) const {
  struct Search {
    int id;
    HWND found;
  } s{id, nullptr};
  // The enumeration includes nested children. Returning FALSE stops it at the first match; without
  // a match the result is null.
  EnumChildWindows(
      form_,
      [](HWND h, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetDlgCtrlID(h) != s->id) return TRUE;
        s->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::wstring FreqWindow::textOf(int id) const {
  wchar_t buf[512] = {};
  GetWindowTextW(control(id), buf, 512);
  return buf;
}

std::wstring FreqWindow::panel(int index) const {
  wchar_t buf[512] = {};
  SendMessageW(control(kv::ui::tfmesure::Erreur), SB_GETTEXTW, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

void FreqWindow::click(int id) {
  HWND h = control(id);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  pump();
}

void FreqWindow::clickCheckBox(int id) {
  SendMessageW(control(id), BM_CLICK, 0, 0);
  pump();
}

void FreqWindow::setKnob(int id, int position) {
  HWND h = control(id);
  // Starts from the Home position, then goes up by pages of 10 and single steps: from 0 to 37
  // takes three pages and seven steps. The position is read back at the end, so a knob that moves
  // differently fails the test.
  SendMessageW(h, WM_KEYDOWN, VK_HOME, 0);
  int at = knob(id);
  while (at + 10 <= position) {
    SendMessageW(h, WM_KEYDOWN, VK_PRIOR, 0);
    at += 10;
  }
  while (at < position) {
    SendMessageW(h, WM_KEYDOWN, VK_RIGHT, 0);
    ++at;
  }
  pump();
  EXPECT_EQ(knob(id), position);
}

int FreqWindow::knob(int id) const {
  return static_cast<int>(SendMessageW(control(id), kv::ui::kKnobGetPos, 0, 0));
}
bool FreqWindow::down(int id) const { return SendMessageW(control(id), kv::ui::kButtonGetDown, 0, 0) == 1; }
bool FreqWindow::lit(int id) const { return SendMessageW(control(id), kv::ui::kLedGetLit, 0, 0) == 1; }
bool FreqWindow::blinking(int id) const {
  return SendMessageW(control(id), kv::ui::kLedGetBlinking, 0, 0) == 1;
}

void FreqWindow::mouseOverImage(int x, int y) {
  SendMessageW(control(kv::ui::tfmesure::Image1), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  pump();
}

void FreqWindow::plot(const std::vector<std::pair<float, float>>& points) {
  std::atomic<bool> done{false};
  HWND target = form_;
  std::thread sender([&] {
    for (const auto& [re, im] : points) {
      // The bits of the floats travel, not rounded values: 1.0f goes as 0x3F800000. A negative
      // `im` is sign-extended in a 64-bit LPARAM, which leaves its low 32 bits unchanged.
      const uint32_t r = std::bit_cast<uint32_t>(re);
      const int32_t i = std::bit_cast<int32_t>(im);
      SendMessageW(target, 0x400, static_cast<WPARAM>(r), static_cast<LPARAM>(i));
    }
    done = true;
  });
  // The sender blocks in each send until this thread serves it, so joining before this loop ends
  // would deadlock.
  while (!done) {
    pump();
    // Setting `done` wakes nobody, so the 5 ms limit is what lets the loop notice it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  sender.join();
  pump();
}

uint32_t FreqWindow::pixel(int x, int y) const {
  HWND image = control(kv::ui::tfmesure::Image1);
  const LRESULT size = SendMessageW(image, kv::ui::kImageGetSize, 0, 0);
  const int w = LOWORD(size), h = HIWORD(size);
  // The pointer can be used directly because the window belongs to this same process.
  const auto* bits = reinterpret_cast<const uint32_t*>(SendMessageW(image, kv::ui::kImageGetDib, 0, 0));
  // The mask below leaves 24 bits, so this value cannot be mistaken for a pixel.
  if (!bits || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
  // Rows follow each other from the top without padding: in a picture 100 wide, (3, 2) is element
  // 203.
  return bits[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFFu;
}

void FreqWindow::close() {
  SendMessageW(form_, WM_CLOSE, 0, 0);
  pump();
}

bool screenshot(HWND window, const wchar_t* fileName) {
  ShowWindow(window, SW_SHOW);
  // The pixels are copied from the screen, so the window must lie above the others and be painted
  // before the copy.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump();
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height puts the top row first, the order in which the PNG writer expects rows.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch drawing calls; the flush completes the copy before the bits are read directly.
  GdiFlush();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  const auto* px = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
    // A pixel reads as 0x00RRGGBB, so 0x00123456 gives the bytes 12, 34, 56 in hexadecimal.
    rgb[3 * i] = static_cast<uint8_t>(px[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(px[i]);
  }
  // A bitmap has to be out of its device context before it is deleted. `bits` goes with it, and by
  // now the pixels are in `rgb`.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  std::wstring path = besideMe(fileName);
  std::string narrow(path.begin(), path.end());
  return stbi_write_png(narrow.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

}  // namespace kvtest
