// SpectrumView: map — the worker's job · creation and menu · commands · computing ·
// painting.
#include "timemeter/SpectrumView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "plugin/core/FpuState.h"
#include "screen/core/BidiText.h"
#include "screen/core/ScaleLabels.h"
#include "screen/core/Engineering.h"
#include "ui/App.h"
#include "ui/ControlIds.h"
#include "ui/FaultHook.h"
#include "ui/ScreenTools.h"
#include "ui/WindowGuard.h"

namespace kv {

namespace {

namespace st = ui::screentxt;

constexpr UINT kJobDone = WM_APP + 1;
constexpr UINT_PTR kScreenTimer = 1;
constexpr UINT kScreenTimerMs = 300;    // how soon the spectrum follows a running screen
constexpr size_t kMaxSamples = 1 << 16;  // more are averaged down (uniformSeries)
constexpr int kClientWidth = 640, kClientHeight = 380;
constexpr RECT kPlot{70, 14, 430, 330};
constexpr RECT kFigures{446, 14, 632, 372};
constexpr COLORREF kGrid = RGB(128, 128, 128), kTrace = RGB(255, 255, 255), kPeak = RGB(255, 64, 64);

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

std::wstring amperesText(double a) { return W(engineering(a, u"A", decimalSeparator())); }
std::wstring hertzText(double f) { return W(engineering(f, u"Hz", decimalSeparator())); }
std::wstring fixedText(double v, int decimals) {
  wchar_t buf[48];
  std::swprintf(buf, 48, L"%.*f", decimals, v);
  std::wstring s = buf;
  std::replace(s.begin(), s.end(), L'.', static_cast<wchar_t>(decimalSeparator()));
  return s;
}

uint16_t problemText(SeriesProblem p) {
  return p == SeriesProblem::TooFewPoints ? st::TooFewPoints
         : p == SeriesProblem::TimeNotIncreasing ? st::TimeGoesBack
                                                 : st::StepsTooDifferent;
}

}  // namespace

// ---- The worker's job ---------------------------------------------------------------------

// What the worker reads and computes; the window takes the result when told (kJobDone).
struct SpectrumView::Job {
  std::atomic<bool> cancel{false};
  std::wstring path;
  SpectrumWindow window = SpectrumWindow::Hann;
  HWND target = nullptr;  // not ours: the spectrum window
  WPARAM generation = 0;  // says which job a kJobDone is for
  // Results, written by the worker before it posts kJobDone.
  DWORD error = 0;        // reading failed: the system's code
  SeriesResult series;
  kv::Spectrum spectrum;

  void run() {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      error = GetLastError();
    } else {
      std::vector<uint8_t> bytes;
      std::vector<uint8_t> chunk(1 << 20);
      DWORD got = 0;
      while (!cancel && ReadFile(f, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
      CloseHandle(f);
      if (!cancel) {
        series = uniformSeries(lastRunOfRecording(bytes), kMaxSamples);
        if (series.problem == SeriesProblem::None) spectrum = computeSpectrum(series.series, window);
      }
    }
    if (!cancel) PostMessageW(target, kJobDone, generation, 0);
  }
};

// ---- Creation and menu --------------------------------------------------------------------

SpectrumView::SpectrumView(HWND owner, TextLookup text, ScreenSamples screen, std::function<std::wstring()> recording)
    : owner_(owner), text_(std::move(text)), screen_(std::move(screen)), recording_(std::move(recording)) {}

SpectrumView::~SpectrumView() {
  stopJob();
  if (hwnd_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void SpectrumView::stopJob() {
  if (job_) job_->cancel = true;
  if (worker_.joinable()) worker_.join();  // it stops at its next chunk
  job_.reset();
}

bool SpectrumView::create() {
  if (hwnd_) return true;
  if (!ui::registerFrameworkClass(ui::kSpectrumClass, &SpectrumView::proc)) return false;
  const bool rtl = rightToLeftLanguage(module::language());
  // Right to left: the caption, the menu bar and the figures read right to left; the
  // layout is not mirrored, since the plot's frequency rises to the right as on the
  // meters' screens (a mirrored window would mirror its picture too).
  const DWORD ex = rtl ? WS_EX_RTLREADING : 0;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  menu_ = CreateMenu();
  RECT wr{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&wr, style, TRUE, ex);
  std::wstring caption(256, L'\0');
  caption.resize(static_cast<size_t>(GetWindowTextW(owner_, caption.data(), 256)));
  caption = W(withoutAccessKey(U(text_(st::Spectrum)))) + L" - " + caption;
  RECT owner{};
  GetWindowRect(owner_, &owner);
  hwnd_ = CreateWindowExW(ex, ui::kSpectrumClass, caption.c_str(), style, owner.left + 40, owner.top + 40,
                          wr.right - wr.left, wr.bottom - wr.top, owner_, menu_, ui::frameworkModule(), nullptr);
  if (!hwnd_) {
    ui::logError("SpectrumView::create", "cannot create the spectrum window", GetLastError());
    DestroyMenu(menu_);
    menu_ = nullptr;
    return false;
  }
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  updateMenu();
  return true;
}

void SpectrumView::updateMenu() {
  if (!menu_) return;
  while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
  const UINT order = rightToLeftLanguage(module::language()) ? MFT_RIGHTORDER : 0;
  // The bar's own items take their order from the window's right-to-left reading (with
  // MFT_RIGHTORDER as well, wine's menu bar stays blank); the menus' items carry it.
  auto sub = [&](uint16_t title, std::initializer_list<std::pair<unsigned, uint16_t>> items, unsigned checked) {
    HMENU m = CreatePopupMenu();
    for (const auto& [id, t] : items)
      AppendMenuW(m, MF_STRING | order | (id == checked ? MF_CHECKED : 0), id, text_(t).c_str());
    AppendMenuW(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(m), text_(title).c_str());
    return m;
  };
  using namespace ui;
  sub(st::WindowFunction,
      {{kCmdSpectrumHann, st::Hann}, {kCmdSpectrumFlatTop, st::FlatTop}, {kCmdSpectrumRectangular, st::Rectangular}},
      window_ == SpectrumWindow::Hann ? kCmdSpectrumHann : window_ == SpectrumWindow::FlatTop ? kCmdSpectrumFlatTop
                                                                                             : kCmdSpectrumRectangular);
  sub(st::Amplitude, {{kCmdSpectrumAmperes, st::InAmperes}, {kCmdSpectrumDb, st::InDb}},
      db_ ? kCmdSpectrumDb : kCmdSpectrumAmperes);
  sub(st::FrequencyAxis, {{kCmdSpectrumLogAxis, st::Logarithmic}, {kCmdSpectrumLinearAxis, st::Linear}},
      logAxis_ ? kCmdSpectrumLogAxis : kCmdSpectrumLinearAxis);
  HMENU data = sub(st::Data, {{kCmdSpectrumScreen, st::OnScreen}, {kCmdSpectrumRecording, st::WholeRecording}},
                   wholeRecording_ ? kCmdSpectrumRecording : kCmdSpectrumScreen);
  AppendMenuW(data, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(data, MF_STRING | order, kCmdSpectrumSave, text_(st::SaveData).c_str());
  if (hwnd_) DrawMenuBar(hwnd_);
}

// ---- Commands -----------------------------------------------------------------------------

bool SpectrumView::run(unsigned command, const wchar_t* path) {
  using namespace ui;
  if (command < kCmdSpectrum || command > kCmdSpectrumSave) return false;
  if (!create()) return false;
  switch (command) {
    case kCmdSpectrumHann: window_ = SpectrumWindow::Hann; break;
    case kCmdSpectrumFlatTop: window_ = SpectrumWindow::FlatTop; break;
    case kCmdSpectrumRectangular: window_ = SpectrumWindow::Rectangular; break;
    case kCmdSpectrumAmperes: db_ = false; break;
    case kCmdSpectrumDb: db_ = true; break;
    case kCmdSpectrumLogAxis: logAxis_ = true; break;
    case kCmdSpectrumLinearAxis: logAxis_ = false; break;
    case kCmdSpectrumScreen: wholeRecording_ = false; break;
    case kCmdSpectrumRecording:
      wholeRecording_ = true;
      recordingPath_ = path ? path : L"";
      break;
    case kCmdSpectrumSave: return save(path);
    default: break;
  }
  updateMenu();
  const bool display = command == kCmdSpectrumAmperes || command == kCmdSpectrumDb || command == kCmdSpectrumLogAxis ||
                       command == kCmdSpectrumLinearAxis;
  if (display) InvalidateRect(hwnd_, nullptr, FALSE);  // the same figures, drawn otherwise
  else recompute();
  if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  if (!wholeRecording_) SetTimer(hwnd_, kScreenTimer, kScreenTimerMs, nullptr);
  else KillTimer(hwnd_, kScreenTimer);
  return true;
}

bool SpectrumView::save(const wchar_t* given) {
  if (csv_.empty()) return false;
  std::wstring path;
  if (given) {
    path = given;
  } else {
    const auto chosen = ui::askSavePath(hwnd_, L"spectrum.csv", text_(st::CsvFiles));
    if (!chosen) return false;
    path = *chosen;
  }
  const std::string data(csv_.begin(), csv_.end());  // numbers: ASCII
  if (const DWORD code = ui::saveFileWhole(path, data)) {
    if (!given)
      MessageBoxW(hwnd_, (text_(st::CannotSave) + path + L": " + ui::systemErrorText(code)).c_str(), nullptr,
                  MB_OK | MB_ICONWARNING | (rightToLeftLanguage(module::language()) ? MB_RTLREADING | MB_RIGHT : 0));
    return false;
  }
  return true;
}

// ---- Computing ----------------------------------------------------------------------------

void SpectrumView::recompute() {
  stopJob();
  screenDirty_ = false;
  figures_.clear();
  csv_.clear();
  problem_.clear();
  if (wholeRecording_) {
    startRecordingJob();
  } else {
    const SeriesResult series = uniformSeries(screen_(), kMaxSamples);
    if (series.problem != SeriesProblem::None) {
      showProblem(text_(problemText(series.problem)));
    } else {
      show(series, computeSpectrum(series.series, window_));
    }
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void SpectrumView::startRecordingJob() {
  const std::wstring path = recordingPath_.empty() ? recording_() : recordingPath_;
  if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    showProblem(text_(st::NoRecording));
    return;
  }
  job_ = std::make_shared<Job>();
  job_->path = path;
  job_->window = window_;
  job_->target = hwnd_;
  job_->generation = ++generation_;
  problem_ = text_(st::Computing);
  worker_ = std::thread([job = job_] { job->run(); });
}

void SpectrumView::showProblem(const std::wstring& t) {
  spectrum_ = kv::Spectrum{};
  problem_ = t;
  figures_ = t;  // what kMeterScreenText 3 answers: the reason, and no CSV
}

void SpectrumView::show(const SeriesResult& series, const kv::Spectrum& s) {
  spectrum_ = s;
  problem_.clear();
  std::wstring f = text_(st::Points) + L": " + std::to_wstring(s.samples) + L"\r\n";
  if (series.resampled || series.averaged > 1)
    f += text_(st::Resampled) + L": " + W(engineering(series.series.step, u"s", decimalSeparator())) + L"\r\n";
  f += text_(st::Dc) + L": " + amperesText(s.dc) + L"\r\n";
  const uint16_t noThd = s.fundamentalInDcLobe ? st::FundamentalInDcLobe : st::NotOnScreen;
  f += text_(st::Thd) + L": " + (s.thd ? fixedText(*s.thd * 100, 2) + L" %" : text_(noThd)) + L"\r\n";
  f += text_(st::Peaks) + L":\r\n";
  for (const SpectrumPeak& p : s.peaks)
    f += hertzText(p.frequency) + L"  " + amperesText(p.amplitude) + L"  " + fixedText(amperesToDb(p.amplitude), 1) +
         L" dB\r\n";
  figures_ = f;
  const std::string csv = spectrumCsv(s);
  csv_.assign(csv.begin(), csv.end());
}

// A fault of ours in here reaches the meter that owns the window (ui/WindowGuard.h).
LRESULT CALLBACK SpectrumView::proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const MaskedFpu fpu;
  auto* self = reinterpret_cast<SpectrumView*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!self) return DefWindowProcW(h, msg, wp, lp);
  return ui::guardedWindowProc("SpectrumView::proc", h, msg, [&] { return self->handle(h, msg, wp, lp); });
}

LRESULT SpectrumView::handle(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  KV_FAULT_POINT("SpectrumView::proc", msg);
  switch (msg) {
    case WM_CLOSE:  // closing only hides it: the menu shows it again
      stopJob();
      KillTimer(h, kScreenTimer);
      ShowWindow(h, SW_HIDE);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == 0) run(LOWORD(wp), nullptr);
      return 0;
    case WM_TIMER:
      if (wp == kScreenTimer && screenDirty_ && !wholeRecording_ && IsWindowVisible(h)) recompute();
      return 0;
    case kJobDone:
      // A job stopped just as it finished may still have posted: only the running one counts.
      if (job_ && job_->generation == wp) {
        if (worker_.joinable()) worker_.join();
        const std::shared_ptr<Job> job = std::move(job_);
        if (job->error) showProblem(text_(st::CannotRead) + L": " + ui::systemErrorText(job->error));
        else if (job->series.problem != SeriesProblem::None)
          showProblem(text_(problemText(job->series.problem)));
        else show(job->series, job->spectrum);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      paint(dc);
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

// ---- Painting -----------------------------------------------------------------------------

void SpectrumView::paint(HDC windowDc) {
  HDC dc = CreateCompatibleDC(windowDc);
  HBITMAP bmp = CreateCompatibleBitmap(windowDc, kClientWidth, kClientHeight);
  if (!dc || !bmp) {
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
    return;
  }
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const RECT all{0, 0, kClientWidth, kClientHeight};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  drawPlot(dc, kPlot);
  const bool rtl = rightToLeftLanguage(module::language());
  const std::wstring shown = problem_.empty() ? figures_ : problem_;
  const std::wstring lines = rtl ? W(rightToLeftLines(U(shown))) : shown;
  RECT fr = kFigures;
  DrawTextW(dc, lines.c_str(), static_cast<int>(lines.size()), &fr,
            DT_NOPREFIX | DT_WORDBREAK | (rtl ? DT_RIGHT : DT_LEFT));  // the marks give the reading order
  BitBlt(windowDc, 0, 0, kClientWidth, kClientHeight, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
}

void SpectrumView::drawPlot(HDC dc, const RECT& r) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &r, black);
  const std::vector<double>& a = spectrum_.amplitude;
  if (a.size() < 3 || !(spectrum_.binWidth > 0)) return;
  const double fTop = static_cast<double>(a.size() - 1) * spectrum_.binWidth, fLow = spectrum_.binWidth;
  const double w = r.right - r.left - 1, h = r.bottom - r.top - 1;
  auto xOf = [&](double f) {
    const double u = logAxis_ ? (std::log10(std::max(f, fLow)) - std::log10(fLow)) / (std::log10(fTop) - std::log10(fLow))
                              : f / fTop;
    return r.left + static_cast<int>(std::lround(std::clamp(u, 0.0, 1.0) * w));
  };
  // The amplitude axis: 0 … a round top in A, or ten 10 dB divisions under a round top.
  double top = 0;
  for (size_t k = logAxis_ ? 1 : 0; k < a.size(); ++k) top = std::max(top, a[k]);
  if (!(top > 0)) top = 1e-15;
  std::vector<double> ticks;
  double lo, hi;
  if (db_) {
    hi = std::ceil(amperesToDb(top) / 10) * 10;
    lo = hi - 100;
    ticks = linearTicks(lo, hi, 10);
  } else {
    ticks = linearTicks(0, top * 1.05, 5);
    lo = 0;
    hi = ticks.empty() ? top : std::max(ticks.back(), top);
    if (hi < top * 1.0001) hi = top * 1.05;
  }
  auto yOf = [&](double amp) {
    const double v = db_ ? amperesToDb(amp) : amp;
    return r.bottom - 1 - static_cast<int>(std::lround(std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * h));
  };
  HPEN grid = CreatePen(PS_SOLID, 1, kGrid), trace = CreatePen(PS_SOLID, 1, kTrace), peak = CreatePen(PS_SOLID, 1, kPeak);
  HGDIOBJ oldPen = SelectObject(dc, grid);
  const wchar_t sep = static_cast<wchar_t>(decimalSeparator());
  for (double t : ticks) {
    const int y = r.bottom - 1 - static_cast<int>(std::lround((t - lo) / (hi - lo) * h));
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, r.right, y);
    const std::wstring label = db_ ? fixedText(t, 0) + L" dB" : W(compactLabel(engineering(t, u"", sep), u"A", t == 0));
    RECT lr{0, y - 7, r.left - 4, y + 7};
    DrawTextW(dc, label.c_str(), -1, &lr, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  std::vector<double> fTicks;
  if (logAxis_) {
    for (double d = std::ceil(std::log10(fLow)); d <= std::floor(std::log10(fTop)) + 1e-9; ++d) fTicks.push_back(std::pow(10.0, d));
  } else {
    fTicks = linearTicks(0, fTop, 6);
  }
  for (double f : fTicks) {
    const int x = xOf(f);
    MoveToEx(dc, x, r.top, nullptr);
    LineTo(dc, x, r.bottom);
    const std::wstring label = W(compactLabel(engineering(f, u"", sep), u"Hz", f == 0));
    RECT lr{x - 40, r.bottom + 3, x + 40, r.bottom + 19};
    DrawTextW(dc, label.c_str(), -1, &lr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  const std::wstring axis = W(withoutAccessKey(U(text_(st::Frequency))));
  RECT ar{r.left, r.bottom + 20, r.right, r.bottom + 40};
  DrawTextW(dc, axis.c_str(), -1, &ar, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);

  SelectObject(dc, trace);
  bool first = true;
  for (size_t k = logAxis_ ? 1 : 0; k < a.size(); ++k) {
    const int x = xOf(static_cast<double>(k) * spectrum_.binWidth), y = yOf(a[k]);
    if (first) MoveToEx(dc, x, y, nullptr);
    else LineTo(dc, x, y);
    first = false;
  }
  SelectObject(dc, peak);
  for (const SpectrumPeak& p : spectrum_.peaks) {  // a small caret over each peak
    const int x = xOf(p.frequency), y = yOf(p.amplitude) - 3;
    MoveToEx(dc, x - 3, y - 4, nullptr);
    LineTo(dc, x, y);
    LineTo(dc, x + 4, y - 5);
  }
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(trace);
  DeleteObject(peak);
}

}  // namespace kv
