// Label: a custom-drawn text that sizes itself to its caption and may be transparent.
#include "ui/Label.h"

namespace kv::ui {

bool Label::create(const Args& a) {
  args_ = commonArgs(a);
  autoSize_ = a.autoSize;
  if (autoSize_ == AutoSize::Yes) {
    SIZE s = textExtent();
    args_.width = s.cx;
    args_.height = s.cy;
  }
  return createCustom(L"KvUiLabel");
}

namespace {

// A memory DC for text measures; a screen DC would cost round trips to the window server
// on every caption change. One for the module, under a lock, as labels of any thread
// measure; released with the module.
struct MeasureDC {
  MeasureDC() : dc(CreateCompatibleDC(nullptr)) {}
  ~MeasureDC() {
    if (dc) DeleteDC(dc);
  }
  HDC dc;
  SRWLOCK lock = SRWLOCK_INIT;
};

MeasureDC& measureDC() {
  static MeasureDC m;
  return m;
}

}  // namespace

SIZE Label::textExtent() const {
  MeasureDC& m = measureDC();
  AcquireSRWLockExclusive(&m.lock);
  HDC dc = m.dc;
  HGDIOBJ old = SelectObject(dc, font());
  RECT r{0, 0, 0, 0};
  // An empty caption keeps the height of one line, as the auto size of a label does.
  const wchar_t* text = args_.caption.empty() ? L" " : args_.caption.c_str();
  DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseSRWLockExclusive(&m.lock);
  SIZE s{r.right - r.left, r.bottom - r.top};
  if (args_.caption.empty()) s.cx = 0;
  return s;
}

void Label::onAppearanceChanged() {
  if (autoSize_ != AutoSize::Yes) return;
  SIZE s = textExtent();
  setSize(s.cx, s.cy);
}

void Label::paint(HDC dc, const RECT& client) {
  if (transparent()) {
    paintBackdrop(dc, client);
  } else {
    HBRUSH b = CreateSolidBrush(args_.color);
    FillRect(dc, &client, b);
    DeleteObject(b);
  }
  HGDIOBJ old = SelectObject(dc, font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, args_.enabled ? args_.fontColor : clGray);
  RECT r = client;
  DrawTextW(dc, args_.caption.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

}  // namespace kv::ui
