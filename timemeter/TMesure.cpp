// The time-domain meter window: layout, creation with the settings kept in the host
// record, the knobs, power and pause, closing and help. The engine messages are in
// TMesureTrace.cpp, the recording group in TMesureRecording.cpp.
#include "timemeter/TMesure.h"
#include "timemeter/TMesureScreenTools.h"

#include <memory>
#include <new>
#include <vector>

#include "engine/SehGuard.h"
#include "plugin/HostLink.h"
#include "plugin/Library.h"
#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "plugin/SiblingApi.h"
#include "plugin/Texts.h"
#include "plugin/core/MeterRecords.h"
#include "plugin/core/OwnEntry.h"
#include "plugin/core/TextFields.h"
#include "timemeter/TCalMesure.h"
#include "timemeter/core/Recording.h"
#include "timemeter/core/Scales.h"
#include "ui/App.h"
#include "ui/ControlIds.h"
#include "ui/ImageCanvas.h"
#include "ui/ScreenCursor.h"

// The layout names only the settings that differ from each control's defaults; the
// fields left out keep their default member initialisers, which is all this warning
// reports.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kv {
namespace {

namespace id = ui::tmesure;
using ui::AutoSize;

constexpr int kClientWidth = 581, kClientHeight = 352;
constexpr int kHelpContext = 15;
constexpr int kReadoutUnits = 5000;  // FloatToStrElc's buffer: 10000 bytes
constexpr wchar_t kRangeReadoutError[] = L"0101;Drelix.dll; FloatToStrElc=nil, error = 2";
constexpr wchar_t kPositionReadoutError[] = L"0101;Drelix.dll; FloatToStrElc=nil, error = 5";
constexpr wchar_t kNotice[] = L"0101;Kavorel.dll;";

std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

TMesure::TMesure(TVarDll* APDllF) : PDDllF(APDllF) {}

TMesure::~TMesure() = default;

TMesure* TMesure::fromHwnd(HWND h) { return dynamic_cast<TMesure*>(ui::Form::fromHwnd(h)); }

bool TMesure::open(TVarDll* record) {
  if (record == nullptr) return false;
  auto* w = new (std::nothrow) TMesure(record);
  if (w == nullptr) return false;
  record->PMesure = w;
  w->onCreate = [w] { w->FormCreate(); };
  w->onCloseQuery = [w] { return w->FormCloseQuery(); };
  w->onClose = [w] { w->FormClose(); };
  w->onDestroy = [w] { w->FormDestroy(); };
  w->onHelp = [w] { w->FormHelp(); };
  w->onOwnFault = [w](const std::wstring& text) { w->ownFault(text); };
  w->stopThreads = [w] { return w->stopWorkers(); };
  w->onMessage(kMsgPoint, [w](WPARAM wp, LPARAM lp) { return w->WMAffMesTd(wp, lp); });
  w->onMessage(kMsgTimeBase, [w](WPARAM wp, LPARAM lp) { return w->WMAffLedMe(wp, lp); });
  w->onMessage(ui::kMeterGetRecord, [w](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(w->PDDllF); });

  ui::FormArgs args;
  args.owner = module::applicationWindow();
  args.className = ui::kTimeMeterClass;
  args.clientWidth = kClientWidth;
  args.clientHeight = kClientHeight;
  args.color = ui::clGray;
  args.fontColor = ui::clWhite;
  args.staysOnTop = ui::StaysOnTop::Yes;
  args.iconModule = module::instance();
  args.iconName = L"MAINICON";
  args.helpContext = kHelpContext;
  if (!w->create(args)) {
    record->PMesure = nullptr;
    delete w;  // no window was made: the record stays the caller's
    return false;
  }
  if (!w->created_) {
    // The window exists but its controls could not all be made: it goes again, and
    // destroying it (which deletes the form) leaves the record to the caller.
    record->PMesure = nullptr;
    DestroyWindow(w->hwnd());
    return false;
  }
  w->show();
  return true;
}

// ---- Layout -----------------------------------------------------------------------------

bool TMesure::buildControls() {
  bool ok = true;
  auto need = [&ok](auto* control) {
    if (control == nullptr) ok = false;
    return control;
  };
  const HMODULE res = module::instance();
  using namespace ui;

  // The instrument screen and the read-outs over its upper right corner.
  Image1 = need(add<Image>({.id = id::Image1, .x = 0, .y = 1, .width = 370, .height = 328,
                            .autoSize = AutoSize::Yes}));
  LTemps = need(add<Label>({.id = id::LTemps, .x = 259, .y = 8, .fontColor = clSilver}));
  Volts1 = need(add<Label>({.id = id::Volts1, .x = 260, .y = 23, .color = clGray, .fontColor = clSilver}));
  DPos = need(add<Label>({.id = id::DPos, .x = 260, .y = 41, .caption = L"0 A", .fontColor = clSilver}));
  Edit1 = need(add<Label>({.id = id::Edit1, .x = 260, .y = 60, .fontColor = clYellow}));
  Tps = need(add<Label>({.id = id::Tps, .x = 260, .y = 79, .fontColor = clLime}));
  BEnreg = need(add<Label>({.id = id::BEnreg, .x = 260, .y = 98, .fontColor = clRed}));
  PMo = need(add<ProgressBar>({.id = id::PMo, .x = 257, .y = 116, .width = 81, .height = 15,
                               .color = clBlack, .fontColor = clWhite}));
  Erreur = need(add<StatusBar>({.id = id::Erreur, .x = 0, .y = 333, .width = 581, .height = 19,
                                .panelWidths = {400, 400}}));
  if (!ok) return false;
  setHintBar(Erreur);

  Panel3 = need(add<Panel>({.id = id::Panel3, .x = 376, .y = -2, .width = 208, .height = 329,
                            .color = clGray}));
  if (!ok) return false;
  const HWND panel = Panel3->hwnd();

  // Power and pause.
  GroupBox3 = need(add<GroupBox>({.parent = panel, .id = id::GroupBox3, .x = 3, .y = 0, .width = 102,
                                  .height = 78, .color = clSilver, .fontColor = clWhite}));
  PoVI = need(add<GroupBox>({.parent = panel, .id = id::PoVI, .x = 106, .y = 0, .width = 99,
                             .height = 78, .color = clSilver, .fontColor = clWhite}));
  GroupBox8 = need(add<GroupBox>({.parent = panel, .id = id::GroupBox8, .x = 2, .y = 81, .width = 118,
                                  .height = 142, .color = clSilver, .fontColor = clWhite}));
  GroupBox2 = need(add<GroupBox>({.parent = panel, .id = id::GroupBox2, .x = 120, .y = 78, .width = 84,
                                  .height = 145, .color = clSilver, .fontColor = clWhite}));
  GroupBox1 = need(add<GroupBox>({.parent = panel, .id = id::GroupBox1, .x = 0, .y = 224, .width = 205,
                                  .height = 105, .color = clSilver, .fontColor = clWhite}));
  if (!ok) return false;

  const HWND power = GroupBox3->hwnd();
  Pow1 = need(add<Label>({.parent = power, .id = id::Pow1, .x = 8, .y = 22, .fontColor = clWhite}));
  AM = need(add<TransparentButton>({.parent = power, .id = id::AM, .x = 44, .y = 14, .width = 35,
                                    .height = 25, .color = clBlack, .fontColor = clWhite,
                                    .groupIndex = 1, .allowAllUp = true, .borderWidth = 2}));
  Paus2 = need(add<Label>({.parent = power, .id = id::Paus2, .x = 8, .y = 45, .fontColor = clWhite}));
  // Pause toggles alone in its group; all-up must be allowed or it could never come up.
  Pause = need(add<TransparentButton>({.parent = power, .id = id::Pause, .x = 44, .y = 41, .width = 35,
                                       .height = 25, .caption = L"II", .color = clBlack,
                                       .fontColor = clWhite, .groupIndex = 2, .allowAllUp = true}));

  // Vertical position.
  const HWND position = PoVI->hwnd();
  LED1 = need(add<Led>({.parent = position, .id = id::LED1, .x = 16, .y = 19,
                        .litColor = clLime, .darkColor = clGray}));
  V50A1 = need(add<DialKnob>({.parent = position, .id = id::V50A1, .x = 39, .y = 11, .width = 53,
                              .height = 53, .color = clMaroon, .min = 0, .max = 100, .position = 50,
                              .pointerColor = clLime, .radius = 15, .edge = 5, .ticks = false,
                              .repeatRateMs = 200}));
  Reset = need(add<TransparentButton>({.parent = position, .id = id::Reset, .x = 5, .y = 60,
                                       .width = 35, .height = 15, .color = clBlack,
                                       .fontColor = clRed, .groupIndex = 0}));

  // Time base.
  const HWND timeBase = GroupBox8->hwnd();
  TypeAffi = need(add<CheckBox>({.parent = timeBase, .id = id::TypeAffi, .x = 7, .y = 12,
                                 .width = 105, .height = 17, .color = clSilver,
                                 .fontColor = clWhite}));
  Temps = need(add<DialKnob>({.parent = timeBase, .id = id::Temps, .x = 31, .y = 27, .width = 53,
                              .height = 53, .color = clGreen, .min = 0, .max = 100, .position = 0,
                              .pointerColor = clLime, .radius = 15, .edge = 5, .ticks = false,
                              .repeatRateMs = 200}));
  TosciLED1 = need(add<Led>({.parent = timeBase, .id = id::TosciLED1, .x = 49, .y = 86,
                             .litColor = clAqua, .darkColor = clGray}));

  // Vertical range.
  const HWND range = GroupBox2->hwnd();
  log1 = need(add<CheckBox>({.parent = range, .id = id::log1, .x = 16, .y = 12, .width = 41,
                             .height = 17, .color = clGray, .fontColor = clWhite}));
  CurRotaV1 = need(add<DialKnob>({.parent = range, .id = id::CurRotaV1, .x = 12, .y = 30, .width = 53,
                                  .height = 53, .color = clMaroon, .hint = L"Voie Tension I",
                                  .min = 0, .max = 100, .position = 0, .pointerColor = clLime,
                                  .radius = 15, .edge = 5, .ticks = false, .repeatRateMs = 200}));
  V50LED = need(add<Led>({.parent = range, .id = id::V50LED, .x = 32, .y = 89,
                          .litColor = clLime, .darkColor = clGray}));
  DivW = need(add<TransparentButton>({.parent = range, .id = id::DivW, .x = 17, .y = 112, .width = 49,
                                      .height = 28, .color = clBlack, .fontColor = clWhite,
                                      .groupIndex = 1, .allowAllUp = true, .borderWidth = 2}));

  // Recording group: transport keys and the end-time field.
  const HWND recording = GroupBox1->hwnd();
  Enreg = need(add<TransparentButton>({.parent = recording, .id = id::Enreg, .x = 28, .y = 21,
                                       .width = 38, .height = 39, .groupIndex = 1,
                                       .allowAllUp = true, .glyphModule = res,
                                       .glyphName = L"GlyphRec"}));
  Lecture = need(add<TransparentButton>({.parent = recording, .id = id::Lecture, .x = 80, .y = 21,
                                         .width = 41, .height = 39, .groupIndex = 2,
                                         .allowAllUp = true, .glyphModule = res,
                                         .glyphName = L"GlyphPlay"}));
  Arret = need(add<TransparentButton>({.parent = recording, .id = id::Arret, .x = 137, .y = 20,
                                       .width = 40, .height = 40, .groupIndex = 3,
                                       .allowAllUp = true, .glyphModule = res,
                                       .glyphName = L"GlyphStop"}));
  T2 = need(add<MaskedEdit>({.parent = recording, .id = id::T2, .x = 52, .y = 66, .width = 99,
                             .height = 24, .caption = std::wstring(kClockZero), .color = clGreen,
                             .fontColor = clWhite, .fontHeight = -13}));
  if (!ok) return false;

  Reset->onClick = [this] { ResetClick(); };
  AM->onClick = [this] { AMClick(); };
  Pause->onClick = [this] { PauseClick(); };
  DivW->onClick = [this] { DivWClick(); };
  Temps->onMouseUp = [this] { TempsMouseUp(); };
  Enreg->onClick = [this] { EnregClick(); };
  Lecture->onClick = [this] { LectureClick(); };
  Arret->onClick = [this] { ArretClick(); };
  return true;
}

// ---- Creation ---------------------------------------------------------------------------

AComposant* TMesure::hostRecord() const {
  return DynVar<AComposant>(PDDllF->PA).at(PDDllF->IPosDroit);
}

// The type name is host text: oscFileName turns every character that could leave the
// current directory (separators, drive colon) or name a device (CON, COM1, ...) into a
// harmless one, so the recording is always a plain file in the current directory.
std::wstring TMesure::recordingFileName() const {
  const AComposant* c = hostRecord();
  if (c == nullptr) return {};
  return W(oscFileName(fieldText(c->RTypCompo, kTypeNameUnits), c->RangCompo));
}

void TMesure::storeSlot(int slot, std::u16string_view text) {
  if (AComposant* c = hostRecord()) setFieldText(c->ADonne[slot], kSlotUnits, text);
}

// The settings kept in ADonne 17–19 come back only as the window writes them: an index
// outside its table, or a text that is no number, gives the fresh component's setting
// (a range index of 25 would leave Dy at zero, and so a division by zero on the screen).
void TMesure::restoreSettings() {
  TVarDll& rec = *PDDllF;
  const AComposant* c = hostRecord();
  auto slotText = [c](int slot) {
    return c ? fieldText(c->ADonne[slot], kSlotUnits) : std::u16string();
  };
  int32_t value = 0;
  bool dividerDown = false;
  rec.IDy1 = 0;
  const std::u16string range = slotText(slot::Range);
  if (!range.empty() && parseInt32(range, value) && value >= 0 && value < kCurrentRanges) {
    rec.IDy1 = value;
    int32_t divider = 0;
    dividerDown = parseInt32(slotText(slot::Divider), divider) && divider != 0;
  }
  DivW->setDown(dividerDown);
  const std::u16string timeBase = slotText(slot::TimeBase);
  rec.IDt = parseInt32(timeBase, value) && value >= 0 && value <= kExternalTimeBase ? value : 0;
}

void TMesure::FormCreate() {
  if (!buildControls()) return;
  TVarDll& rec = *PDDllF;

  // A recording is scratch data of one opening of the window: an old file of this name
  // goes, unless another open window of the same meter holds the name (and so the file
  // it is making or playing).
  const std::wstring file = recordingFileName();
  const bool fileInUse = !file.empty() && !holdRecordingName(file);
  if (!file.empty() && !fileInUse) DeleteFileW(file.c_str());

  restoreSettings();

  std::wstring caption = text(tmtxt::Caption) + L" ";
  if (const AComposant* c = hostRecord())
    caption += W(fieldText(c->RTypCompo, kTypeNameUnits)) + W(decimal(c->RangCompo));
  setCaption(caption);

  TypeAffi->setCaption(text(tmtxt::Cyclic));
  GroupBox1->setCaption(text(tmtxt::RecordGroup));
  PoVI->setCaption(text(tmtxt::PositionGroup));
  Reset->setCaption(text(tmtxt::Reset));
  Pow1->setCaption(text(tmtxt::Power));
  Paus2->setCaption(text(tmtxt::PauseLabel));
  log1->setCaption(text(tmtxt::Log));
  DivW->setCaption(text(tmtxt::Divider));

  reloadScreen();
  T2->setText(kClockZero);

  // Index 26 is the external position too: reopened there, the window follows element 1
  // of the parameter vector instead of running on a time per division of zero.
  rec.BoolT = rec.IDt == 0 || rec.IDt == kExternalTimeBase;

  log1->setChecked(false);
  rec.Ipos1 = kCentreRow;

  Edit1->setCaption(L"0 A");
  Tps->setCaption(kClockZero);
  Erreur->setPanelText(0, L"");
  Erreur->setPanelText(1, fileInUse ? recordingInUseText(file) : L"");

  AM->setDown(false);
  AM->setCaption(text(tmtxt::Off));
  AM->setColor(ui::clBlack);
  Allume = true;
  LTemps->setCaption(text(tmtxt::Off));

  Pause->setDown(false);
  Pause->setColor(ui::clBlack);
  Pause->setEnabled(false);
  PMo->setVisible(false);

  CalDt();
  Temps->setPosition(knobOfTimeBase(rec.IDt));

  CalDy1(rec.IDy1, DivW->down(), rec.Dy, rec.sCh);
  Volts1->setCaption(W(fieldText(rec.sCh, kRangeCaptionUnits)));
  rec.Dy1 = rec.Dy;
  CurRotaV1->setPosition(rec.IDy1 * 5);

  // Only now: the positions set above run no handler.
  CurRotaV1->onChange = [this] { DivWClick(); };
  V50A1->onChange = [this] { V50A1Change(); };
  Temps->onChange = [this] { TempsChange(); };
  screenTools_ = std::make_unique<TMesureScreenTools>(*this);
  created_ = true;
}

// ---- Time base --------------------------------------------------------------------------

void TMesure::TempsChange() {
  TVarDll& rec = *PDDllF;
  const std::optional<TimeBaseChoice> choice = timeBaseOfKnob(Temps->position(), rec.IDt);
  if (!choice) return;
  rec.IDt = choice->IDt;
  rec.BoolT = choice->external;
  storeSlot(slot::TimeBase, decimal(rec.IDt));
  CalDt();
}

void TMesure::TempsMouseUp() { TempsChange(); }

void TMesure::CalDt() {
  TVarDll& rec = *PDDllF;
  Allume = false;
  if (const TimeBaseRow* row = timeBaseRow(rec.IDt)) {
    rec.XDt = row->secondsPerDivision;
    LTemps->setCaption(W(row->caption));
  } else if (rec.IDt == kExternalTimeBase) {
    LTemps->setCaption(text(kOffText));
    Allume = true;
  }
}

void TMesure::InvCalDt() {
  if (const auto caption = timeBaseCaption(PDDllF->Dt)) LTemps->setCaption(W(*caption));
}

// ---- Vertical range and position --------------------------------------------------------

void TMesure::DivWClick() {
  TVarDll& rec = *PDDllF;
  const bool divider = DivW->down();
  V50LED->setLit(divider);
  DivW->setColor(divider ? ui::clLime : ui::clBlack);
  rec.IDy1 = rangeOfKnob(CurRotaV1->position());
  CalDy1(rec.IDy1, divider, rec.Dy, rec.sCh);
  Volts1->setCaption(W(fieldText(rec.sCh, kRangeCaptionUnits)));
  rec.Dy1 = rec.Dy;
  storeSlot(slot::Range, decimal(rec.IDy1));
  storeSlot(slot::Divider, divider ? u"-1" : u"0");
  updatePositionReadout(kRangeReadoutError);
}

void TMesure::V50A1Change() {
  TVarDll& rec = *PDDllF;
  rec.Ipos1 = zeroLineOfKnob(V50A1->position());
  LED1->setLit(rec.Ipos1 != kCentreRow);
  updatePositionReadout(kPositionReadoutError);
}

void TMesure::ResetClick() {
  PDDllF->Ipos1 = kCentreRow;
  V50A1->setPosition(knobOfZeroLine(PDDllF->Ipos1));
}

void TMesure::updatePositionReadout(std::wstring_view errorText) {
  // Looked up at every use: the host may have reloaded the library meanwhile.
  const auto format = telquardFunction<api::FloatToStrElcFn>(api::kFloatToStrElc);
  if (format == nullptr) {
    sendTextToHost(errorText, kErrorText);
    return;
  }
  std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[kReadoutUnits]());
  if (!buffer) return;  // the read-out keeps its text
  // A fault inside the formatting library is reported, not raised on the window's thread.
  CallFault fault;
  const double value = zeroLineCurrent(PDDllF->Dy1, PDDllF->Ipos1);
  if (!SehCallGuard().guarded([&] { format(value, buffer.get(), kReadoutUnits); }, fault)) {
    sendTextToHost(W(faultText(api::kFloatToStrElc, fault)), kErrorText);
    return;  // the read-out keeps its text
  }
  DPos->setCaption(W(fieldText(buffer.get(), kReadoutUnits)) + L" A");
}

// ---- Power and pause --------------------------------------------------------------------

void TMesure::AMClick() {
  if (!AM->down()) {
    powerOff();
    return;
  }
  if (engineRunning()) {
    // Switched off and on again while the previous engine finishes its step: two engines
    // would share this window and its record, so the new one starts once the old one has
    // ended (engineFinished), without blocking the window meanwhile.
    startPending_ = true;
    AM->setCaption(text(tmtxt::On));
    AM->setColor(ui::clLime);
    return;
  }
  powerOn();
}

bool TMesure::engineRunning() const { return engine && !engine->ended(); }

// Posted after an engine's thread ended. A waiting power-on is withdrawn by whatever put
// the power controls off or started a run meanwhile (the old engine's end-of-run routine,
// a playback, another power-on), so one that still stands starts now, unless a playback
// holds the screen.
void TMesure::engineFinished() {
  if (!startPending_ && engine && engine->ended() && engine->failed() && AM->down()) {
    // The run ended on a fault of ours (the window could not serve its engine): off, as
    // the user's click would put it; the reason is in status panel 1.
    AM->setDown(false);
    powerOff();
    return;
  }
  if (!startPending_ || engineRunning()) return;
  startPending_ = false;
  if (playbackRunning()) return;
  AM->setDown(true);
  powerOn();
}

bool TMesure::playbackRunning() const { return Lecture->down() && !Enreg->down(); }

bool TMesure::runIsCurrent(const ui::ThreadControl* run) const {
  return created_ && engine.get() == run && !playbackRunning();
}

double TMesure::endTimeFromField() const {
  const double seconds = FMmSs(U(T2->text())).value_or(0.0);
  return seconds == 0.0 ? kNoEndTime : seconds;
}

void TMesure::announceStart() {
  const std::wstring notice =
      text(tmtxt::Start) + shortDateText() + text(tmtxt::DateTime) + longTimeText();
  Erreur->setPanelText(0, notice);
  sendTextToHost(kNotice + notice, kRunNotice);
  Erreur->setPanelText(1, L"");
}

void TMesure::powerOn() {
  TVarDll& rec = *PDDllF;
  startPending_ = false;  // this is the run it waited for, or one that replaces it
  if (Allume) hostExternalTimeBase(true);
  AM->setCaption(text(tmtxt::On));
  AM->setColor(ui::clLime);
  Pause->setEnabled(true);
  Edit1->setCaption(L"");
  Tps->setCaption(kClockZero);
  rec.Dft = endTimeFromField();
  reloadScreen();
  announceStart();
  ui::setScreenCursor(ui::Cursor::AppStart);
  paused.reset();
  const HWND self = hwnd();
  engine = TCalMesure::startEngine(PDDllF, self, [self] {
    if (TMesure* w = fromHwnd(self)) w->engineFinished();
  });
  track(engine);
  if (!engine) {
    // No thread: the run cannot start, so the window goes back to off and says why.
    const std::wstring reason = L"! Error CreateThread TCalMesure";
    AM->setDown(false);
    powerOff();
    Erreur->setPanelText(1, reason);
    sendTextToHost(kNotice + reason, kErrorText);
  }
}

void TMesure::powerOff() {
  startPending_ = false;
  if (engine) engine->terminate();  // only a request: the engine ends after its step
  if (Allume) hostExternalTimeBase(false);
  ui::setScreenCursor(ui::Cursor::Default);
  AM->setCaption(text(tmtxt::Off));
  AM->setColor(ui::clBlack);
  Pause->setDown(false);
  Pause->setColor(ui::clBlack);
  Pause->setEnabled(false);
  TosciLED1->setLit(false);
  paused.reset();
}

void TMesure::powerControlsOff() {
  startPending_ = false;  // the window now says off: nothing may start by itself
  AM->setCaption(text(tmtxt::Off));
  AM->setDown(false);
  AM->setColor(ui::clBlack);
  Pause->setDown(false);
  Pause->setColor(ui::clBlack);
  Pause->setEnabled(false);
  paused.reset();
}

std::wstring TMesure::panelText(int panel) const { return Erreur ? Erreur->panelText(panel) : std::wstring(); }

void TMesure::setPanelText(int panel, std::wstring_view text) {
  if (Erreur) Erreur->setPanelText(panel, text);
}

void TMesure::PauseClick() {
  if (Pause->down()) {
    Pause->setColor(ui::clLime);
    paused = AM->down() ? engine : playback;
    if (paused) paused->pause();
  } else {
    Pause->setColor(ui::clBlack);
    const ui::Thread::Link thread = paused ? paused : (AM->down() ? engine : playback);
    if (thread) thread->resume();
    paused.reset();
  }
}

void TMesure::reloadScreen() {
  screen().reloadScreen();
  if (screenTools_) screenTools_->screenCleared();
}

// ---- Closing, destruction, help ---------------------------------------------------------

// A worker told to stop may still be inside a solver call that reads the host's records:
// the close waits for it to end, since the host may free them once the window is closed.
// Inside the call of a worker (a close from the point handler's message pump) the wait
// could never end: the close is refused then, as while the power is on, and as when a
// worker has not ended within the wait's bound.
bool TMesure::FormCloseQuery() {
  return !AM->down() && !Lecture->down() && !Enreg->down() &&
         ui::Thread::awaitEnd(stopWorkers());
}

void TMesure::FormClose() {
  dropRecordingName();
  if (AComposant* c = hostRecord()) c->RInterdit = kPlacedFlags;
  hostWindowClosed();
}

void TMesure::FormDestroy() {
  if (!created_) return;  // a window that never opened owns nothing
  releaseActivation(DynVar<TabLibDll>(PDDllF->PD));
  closeRecordingFile();
  // Destroyed without a close while its engine or a playback runs (its owner went first):
  // without a stop request the engine would go on for ever, and a paused playback would
  // wait for a resume that never comes; either way the record would never be released.
  // terminate() also wakes a paused thread. The host may free its records once the
  // window is gone, so the destruction waits for the threads (their calls to this window
  // are answered as by a window that is gone), unless one of them waits for this window:
  // then it sees the stop as that call returns, and the record goes when it has ended (so
  // too for a thread that has not ended within the wait's bound).
  ui::Thread::awaitEnd(stopWorkers());
  dropRecordingName();
  releaseRecord();
}

void TMesure::ownFault(const std::wstring& text) {
  sendTextToHost(text, kErrorText);
  setPanelText(1, std::wstring_view(text).substr(std::size(kNotice) - 1));
}

std::vector<ui::Thread::Link> TMesure::stopWorkers() {
  std::vector<ui::Thread::Link> running;
  for (const Worker& w : workers_) {
    if (w.link->ended()) continue;
    w.link->terminate();
    running.push_back(w.link);
  }
  return running;
}

void TMesure::FormHelp() {
  if (const auto index = helpEntryIndex(DynVar<TabLibDll>(PDDllF->PD)))
    hostHelp(hostmsg::kTimeMeterHelp, static_cast<LPARAM>(*index));
}

void TMesure::closeRecordingFile() {
  if (PDDllF->F != nullptr) {
    CloseHandle(static_cast<HANDLE>(PDDllF->F));
    PDDllF->F = nullptr;
  }
}

void TMesure::track(const ui::Thread::Link& link, PlaybackAsking asking) {
  if (!link) return;
  std::erase_if(workers_, [](const Worker& w) { return w.link->ended(); });
  workers_.push_back({link, std::move(asking)});
}

bool TMesure::latePlaybackRequest() {
  for (Worker& w : workers_) {
    if (!w.asking || (w.link == playback && !w.link->terminated())) continue;
    // A stopped playback waits in its last send: this request is most likely it. Should
    // it have been the current playback's after all, that one simply asks again.
    if (w.asking->exchange(false)) return true;
  }
  return false;
}

void TMesure::releaseRecord() {
  TVarDll* record = PDDllF;
  record->PMesure = nullptr;
  std::vector<ui::Thread::Link> running;
  for (const Worker& w : workers_)
    if (!w.link->ended()) running.push_back(w.link);
  workers_.clear();
  if (running.empty()) {
    delete record;
    return;
  }
  // A terminated worker may still finish its step and read or write the record: it goes
  // when the last of them has ended.
  auto waiter = ui::Thread::launch([running, record](ui::Thread&) {
    std::vector<HANDLE> handles;
    for (const ui::Thread::Link& link : running)
      if (link->handle()) handles.push_back(link->handle());
    if (!handles.empty())
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
    delete record;
  });
  if (!waiter) ui::logError("TMesure::releaseRecord", "no waiter thread: the record is kept", 0);
}

}  // namespace kv
