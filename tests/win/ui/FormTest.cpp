// Tests of the form: frame and placement, close sequence, self-release, private
// messages and help; and a screenshot of a form with every control for a manual look.
#include "tests/win/ui/UiTestSupport.h"
#include "ui/App.h"
#include "ui/CheckBox.h"
#include "ui/ControlIds.h"
#include "ui/DialKnob.h"
#include "ui/GroupBox.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Led.h"
#include "ui/MaskedEdit.h"
#include "ui/Panel.h"
#include "ui/ProgressBar.h"
#include "ui/StatusBar.h"
#include "ui/Thread.h"
#include "ui/TransparentButton.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kv::ui;
using kv::uitest::FormTest;
using kv::uitest::boundsInParent;
using kv::uitest::windowText;

// Tests that the form has the dialog frame, the client size asked for, stays on top,
// is owned by the given window and opens centred in the work area.
TEST(FormFrame, DialogBorderClientSizeOwnerAndCentre) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  auto* f = new Form;
  FormArgs a;
  a.owner = owner;
  a.className = kTimeMeterClass;
  a.clientWidth = 581;
  a.clientHeight = 352;
  a.release = Release::ByOwner;
  ASSERT_TRUE(f->create(a));
  HWND h = f->hwnd();
  RECT c;
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 581);
  EXPECT_EQ(c.bottom, 352);
  const LONG style = GetWindowLongW(h, GWL_STYLE), ex = GetWindowLongW(h, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX));
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_EQ(GetWindow(h, GW_OWNER), owner);
  EXPECT_EQ(FindWindowW(kTimeMeterClass, nullptr), h);
  RECT w, work;
  GetWindowRect(h, &w);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((w.left + w.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((w.top + w.bottom) / 2, (work.top + work.bottom) / 2, 1);
  delete f;
  DestroyWindow(owner);
}

class CountingForm : public Form {
 public:
  explicit CountingForm(bool* deleted) : deleted_(deleted) {}
  ~CountingForm() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

// Tests the close sequence: a refusing close query keeps the window; an allowed close
// runs onClose, then onDestroy, and the form deletes itself.
TEST(FormClose, QueryThenCloseThenDestroyThenRelease) {
  bool deleted = false;
  auto* f = new CountingForm(&deleted);
  std::vector<std::string> events;
  bool allow = false;
  f->onCloseQuery = [&] { events.push_back("query"); return allow; };
  f->onClose = [&] { events.push_back("close"); };
  f->onDestroy = [&] { events.push_back("destroy"); };
  ASSERT_TRUE(f->create(FormArgs{}));
  HWND h = f->hwnd();
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(deleted);
  allow = true;
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(events, (std::vector<std::string>{"query", "query", "close", "destroy"}));
}

// Tests that a private message sent from a worker thread runs its handler on the form's
// thread, with the handler's result returned to the sender.
TEST_F(FormTest, PrivateMessageFromAnotherThreadRunsOnTheWindowThread) {
  DWORD handlerThread = 0;
  form_->onMessage(0x400, [&](WPARAM wp, LPARAM) -> LRESULT {
    handlerThread = GetCurrentThreadId();
    return static_cast<LRESULT>(wp * 2);
  });
  LRESULT answer = 0;
  HWND h = form_->hwnd();
  auto link = Thread::launch([&](Thread&) { answer = SendMessageW(h, 0x400, 21, 0); });
  ASSERT_TRUE(link);
  HANDLE th = link->handle();
  ASSERT_TRUE(waitServingSentMessages({&th, 1}, 10000));
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handlerThread, GetCurrentThreadId());
}

// Tests that WM_HELP and F1 on a control reach onHelp.
TEST_F(FormTest, HelpFromTheFormAndFromAControl) {
  int helps = 0;
  form_->onHelp = [&] { ++helps; };
  auto* knob = form_->add<DialKnob>({.id = 5, .x = 10, .y = 10});
  ASSERT_TRUE(knob);
  SendMessageW(form_->hwnd(), WM_HELP, 0, 0);
  SendMessageW(knob->hwnd(), WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(helps, 2);
}

// A form with every control, laid out like the time-domain meter's right-hand panel.
class AllControls : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    HMODULE lib = kv::uitest::libraryBesideSuite();
    image = form_->add<Image>({.id = 100, .x = 0, .y = 1, .width = 370, .height = 328});
    ASSERT_TRUE(image);
    if (lib) image->loadBitmapResource(lib, L"OSCILLO");
    label = form_->add<Label>({.id = 101, .x = 259, .y = 8, .caption = L"5mS", .fontColor = clSilver});
    grey = form_->add<Label>({.id = 102, .x = 260, .y = 23, .caption = L"5 A", .color = clGray, .fontColor = clSilver});
    progress = form_->add<ProgressBar>({.id = 107, .x = 257, .y = 116, .width = 81, .height = 15, .position = 40});
    status = form_->add<StatusBar>({.id = 108, .x = 0, .y = 333, .width = 581, .height = 19});
    panel = form_->add<Panel>({.id = 109, .x = 376, .y = -2, .width = 208, .height = 329});
    group = form_->add<GroupBox>({.parent = panel->hwnd(), .id = 110, .x = 106, .y = 0, .width = 99, .height = 78, .caption = L"Position"});
    led = form_->add<Led>({.parent = group->hwnd(), .id = 116, .x = 16, .y = 19, .lit = true});
    knob = form_->add<DialKnob>({.parent = group->hwnd(), .id = 117, .x = 39, .y = 11, .color = clMaroon, .position = 50, .pointerColor = clLime});
    reset = form_->add<TransparentButton>({.parent = group->hwnd(), .id = 118, .x = 5, .y = 60, .width = 35, .height = 15, .caption = L"Reset", .color = clBlack, .fontColor = clRed});
    box = form_->add<GroupBox>({.parent = panel->hwnd(), .id = 123, .x = 2, .y = 81, .width = 118, .height = 142});
    check = form_->add<CheckBox>({.parent = box->hwnd(), .id = 120, .x = 7, .y = 12, .width = 105, .height = 17, .caption = L"Cyclic", .fontColor = clBlack});
    power = form_->add<TransparentButton>({.parent = box->hwnd(), .id = 112, .x = 44, .y = 40, .width = 35, .height = 25, .caption = L"Off", .color = clBlack, .fontColor = clWhite, .groupIndex = 1, .allowAllUp = true, .borderWidth = 2});
    rec = form_->add<TransparentButton>({.parent = box->hwnd(), .id = 129, .x = 10, .y = 80, .width = 38, .height = 39, .groupIndex = 2, .allowAllUp = true, .glyphModule = lib, .glyphName = L"GlyphRec"});
    play = form_->add<TransparentButton>({.parent = box->hwnd(), .id = 130, .x = 55, .y = 80, .width = 41, .height = 39, .groupIndex = 3, .allowAllUp = true, .glyphModule = lib, .glyphName = L"GlyphPlay"});
    edit = form_->add<MaskedEdit>({.parent = panel->hwnd(), .id = 132, .x = 52, .y = 266, .width = 99, .height = 24, .caption = L"00:00:01:500000", .color = clGreen, .fontColor = clWhite, .fontHeight = -13});
    ASSERT_TRUE(label && grey && progress && status && panel && group && led && knob && reset &&
                box && check && power && rec && play && edit);
    status->setPanelText(0, L"Start");
    status->setPanelText(1, L"engine");
  }

  Image* image = nullptr;
  Label *label = nullptr, *grey = nullptr;
  ProgressBar* progress = nullptr;
  StatusBar* status = nullptr;
  Panel* panel = nullptr;
  GroupBox *group = nullptr, *box = nullptr;
  Led* led = nullptr;
  DialKnob* knob = nullptr;
  TransparentButton *reset = nullptr, *power = nullptr, *rec = nullptr, *play = nullptr;
  CheckBox* check = nullptr;
  MaskedEdit* edit = nullptr;
};

// Tests that every child window sits where its creation arguments put it, relative to
// its own parent, with its id and caption as window text.
TEST_F(AllControls, ChildWindowsHaveTheirPlacesIdsAndCaptions) {
  struct Row { Control* c; HWND parent; int x, y, w, h; const wchar_t* text; };
  const Row rows[] = {
      {image, form_->hwnd(), 0, 1, 371, 328, L""},  // sized to its picture
      {progress, form_->hwnd(), 257, 116, 81, 15, L""},
      {status, form_->hwnd(), 0, 333, 581, 19, nullptr},
      {panel, form_->hwnd(), 376, -2, 208, 329, L""},
      {group, panel->hwnd(), 106, 0, 99, 78, L"Position"},
      {led, group->hwnd(), 16, 19, 17, 17, L""},
      {knob, group->hwnd(), 39, 11, 53, 53, L""},
      {reset, group->hwnd(), 5, 60, 35, 15, L"Reset"},
      {check, box->hwnd(), 7, 12, 105, 17, L"Cyclic"},
      {power, box->hwnd(), 44, 40, 35, 25, L"Off"},
      {edit, panel->hwnd(), 52, 266, 99, 24, L"00:00:01:500000"},
  };
  ASSERT_TRUE(kv::uitest::libraryBesideSuite()) << "Kavorel.dll not beside the suite";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.c->id());
    ASSERT_TRUE(r.c->hwnd());
    EXPECT_EQ(GetParent(r.c->hwnd()), r.parent);
    EXPECT_EQ(GetDlgCtrlID(r.c->hwnd()), r.c->id());
    RECT b = boundsInParent(r.c->hwnd());
    EXPECT_EQ(b.left, r.x);
    EXPECT_EQ(b.top, r.y);
    EXPECT_EQ(b.right - b.left, r.w);
    EXPECT_EQ(b.bottom - b.top, r.h);
    if (r.text) {
      EXPECT_EQ(windowText(r.c->hwnd()), r.text);
    }
  }
}

// Tests that a label sizes itself to its text and follows a new caption.
TEST_F(AllControls, LabelAutoSizesToItsText) {
  SIZE before = label->textExtent();
  EXPECT_GT(before.cx, 0);
  EXPECT_EQ(label->width(), before.cx);
  EXPECT_EQ(label->height(), before.cy);
  label->setCaption(L"500mS per division");
  RECT b = boundsInParent(label->hwnd());
  EXPECT_GT(b.right - b.left, before.cx);
  EXPECT_EQ(b.right - b.left, label->textExtent().cx);
  EXPECT_EQ(windowText(label->hwnd()), L"500mS per division");
}

// Tests the status bar panels through SB_GETTEXTW, also while a hint shows over them,
// and the progress bar's clamped position.
TEST_F(AllControls, StatusPanelsAndProgress) {
  wchar_t buf[64] = {};
  SendMessageW(status->hwnd(), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, L"engine");
  status->setHintText(L"Voie Tension I");
  status->setPanelText(0, L"Stop");  // set while the hint covers the panels
  status->setHintText(L"");
  SendMessageW(status->hwnd(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, L"Stop");
  EXPECT_EQ(status->panelText(0), L"Stop");
  EXPECT_EQ(SendMessageW(progress->hwnd(), kProgressGetPos, 0, 0), 40);
  progress->setPosition(250);
  EXPECT_EQ(SendMessageW(progress->hwnd(), kProgressGetPos, 0, 0), 100);
  progress->setPosition(-3);
  EXPECT_EQ(SendMessageW(progress->hwnd(), kProgressGetPos, 0, 0), 0);
  EXPECT_EQ(ProgressBar::barColor(0), RGB(0, 255, 0));
  EXPECT_EQ(ProgressBar::barColor(100), RGB(255, 0, 0));
}

// Tests that a check box is a real BUTTON: BM_CLICK toggles it and runs onClick once.
TEST_F(AllControls, CheckBoxAnswersStandardButtonMessages) {
  int clicks = 0;
  check->onClick = [&] { ++clicks; };
  EXPECT_EQ(SendMessageW(check->hwnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageW(check->hwnd(), BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(check->hwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(check->checked());
  EXPECT_EQ(clicks, 1);
  check->setChecked(false);
  EXPECT_EQ(SendMessageW(check->hwnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(clicks, 1) << "the program's change runs no click";
}

// Writes a screenshot of the form for a look by eye (run with
// --gtest_also_run_disabled_tests; the file goes to KV_UI_SHOT or ui-form.bmp).
TEST_F(AllControls, DISABLED_Screenshot) {
  form_->show();
  power->setDown(true);
  power->setColor(clLime);
  progress->setPosition(70);
  image->setPenColor(clWhite);
  image->moveTo(0, 150);
  for (int x = 1; x < 360; ++x) image->lineTo(x, 150 - static_cast<int>(100 * std::sin(x / 30.0)));
  RedrawWindow(form_->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  processMessages();
  HWND h = form_->hwnd();
  RECT c;
  GetClientRect(h, &c);
  HDC dc = GetDC(h);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.right, c.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
  GdiFlush();
  const char* path = std::getenv("KV_UI_SHOT") ? std::getenv("KV_UI_SHOT") : "ui-form.bmp";
  if (FILE* f = std::fopen(path, "wb")) {
    const DWORD size = static_cast<DWORD>(c.right * c.bottom * 4);
    BITMAPFILEHEADER fh{0x4D42, 14 + 40 + size, 0, 0, 14 + 40};
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&bi.bmiHeader, 40, 1, f);
    std::fwrite(bits, size, 1, f);
    std::fclose(f);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(h, dc);
}

}  // namespace
