// TFMesure: layout, creation, knobs and switches, power, closing and help.
// The response plot and the cursor read-out are in TFMesurePlot.cpp.
#include "freqmeter/TFMesure.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/SehGuard.h"
#include "freqmeter/TFCalMesure.h"
#include "freqmeter/TFMesureScreenTools.h"
#include "plugin/DynArray.h"
#include "plugin/HostLink.h"
#include "plugin/Library.h"
#include "plugin/LocaleTexts.h"
#include "plugin/MeterWindows.h"
#include "plugin/ModuleState.h"
#include "plugin/SiblingApi.h"
#include "plugin/Texts.h"
#include "plugin/core/OwnEntry.h"
#include "plugin/core/TextFields.h"
#include "timemeter/core/Scales.h"
#include "ui/App.h"
#include "ui/ControlIds.h"
#include "ui/ImageCanvas.h"
#include "ui/ScreenCursor.h"

// The layout names only the fields that differ from each control's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kv {
namespace {

namespace id = ui::tfmesure;

constexpr int kClientWidth = 503;
constexpr int kClientHeight = 352;
constexpr int kHelpContext = 15;
constexpr int kKnobSize = 53;
constexpr int kLedSize = 17;

// Frequency ranges of the range knob, positions 1 … 5: unit caption, upper bound in
// hertz, decades.
struct FrequencyRange {
  const wchar_t* caption;
  double Fq;
  int32_t iHaut;
};
constexpr FrequencyRange kRanges[] = {
    {L"hz", 1e3, 3}, {L"Khz", 1e6, 6}, {L"Mhz", 1e9, 9}, {L"Ghz", 1e12, 12}, {L"Thz", 1e15, 15},
};

constexpr wchar_t kNoticePrefix[] = L"0101;Kavorel.dll;";
constexpr wchar_t kMissingFormatDivider[] = L"0101;Kavorel.dll;FloatToStrElc=nil, error = 11";
constexpr wchar_t kMissingFormatRange[] = L"0101;Kavorel.dll;FloatToStrElc=nil, error = 12";
constexpr wchar_t kMissingFormatPosition[] = L"0101;Kavorel.dll;FloatToStrElc=nil, error = 13";
constexpr wchar_t kNoEngine[] = L"0101;Kavorel.dll;TFMesure: the sweep thread could not be started";

std::wstring wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
std::u16string u16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

// Construction values: the point records (in plot_) are zeroed, IDy1 0, Dy1 and Dy 5 A.
TFMesure::TFMesure(TFVarDll* record) : PDDllF(record) {}

TFMesure::~TFMesure() = default;

bool TFMesure::build() {
  ui::FormArgs args;
  args.owner = module::applicationWindow();
  args.className = ui::kFreqMeterClass;
  args.clientWidth = kClientWidth;
  args.clientHeight = kClientHeight;
  args.color = ui::clGray;
  args.fontColor = ui::clBlack;
  args.staysOnTop = ui::StaysOnTop::Yes;
  args.iconModule = module::instance();
  args.iconName = L"MAINICON";
  args.helpContext = kHelpContext;
  onCreate = [this] { FormCreate(); };
  onCloseQuery = [this] { return FormCloseQuery(); };
  onClose = [this] { FormClose(); };
  onDestroy = [this] { FormDestroy(); };
  onHelp = [this] { FormHelp(); };
  // Our own faults in this window are its own messages: status panel 1 shows them, as
  // the time window does (the engine's texts stay out of it).
  onOwnFault = [this](const std::wstring& text) {
    sendTextToHost(text, kErrorText);
    setPanel1(u16(text).substr(std::size(kNoticePrefix) - 1));
  };
  stopThreads = [this]() -> std::vector<ui::Thread::Link> {
    if (!engineRunning()) return {};
    engine_->terminate();
    return {engine_};
  };
  onMessage(0x400, [this](WPARAM wp, LPARAM lp) { return WMAffMesTd(wp, lp); });
  onMessage(ui::kMeterGetRecord, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(PDDllF); });
  return create(args);
}

// --- Layout and creation -------------------------------------------------------------------

void TFMesure::FormCreate() {
  Image1 = add<ui::Image>({.id = id::Image1, .x = 0, .y = -1, .width = 371, .height = 328,
                           .autoSize = ui::AutoSize::Yes, .cursor = ui::Cursor::Cross});
  Volts1 = add<ui::Label>({.id = id::Volts1, .x = 273, .y = 23, .caption = L"5 A", .color = ui::clGray,
                           .fontColor = ui::clSilver});
  DPos = add<ui::Label>({.id = id::DPos, .x = 273, .y = 36, .caption = L"0 A", .fontColor = ui::clSilver});
  Amp = add<ui::Label>({.id = id::Amp, .x = 273, .y = 51, .caption = L"5 A", .color = ui::clGray,
                        .fontColor = ui::clRed});
  Fre = add<ui::Label>({.id = id::Fre, .x = 273, .y = 65, .caption = L"0000000.0 Mhz", .fontColor = ui::clRed});
  Ang = add<ui::Label>({.id = id::Ang, .x = 273, .y = 80, .caption = L"90.0\u00B0", .fontColor = ui::clRed});
  Erreur = add<ui::StatusBar>({.id = id::Erreur, .x = 0, .y = 333, .width = 503, .height = 19,
                               .panelWidths = {400, 400}});
  if (Erreur) setHintBar(Erreur);

  GroupBox3 = add<ui::GroupBox>({.id = id::GroupBox3, .x = 376, .y = 1, .width = 123, .height = 66,
                                 .color = ui::clSilver});
  HWND g3 = GroupBox3 ? GroupBox3->hwnd() : hwnd();
  Pow1 = add<ui::Label>({.parent = g3, .id = id::Pow1, .x = 7, .y = 27, .caption = text(167),
                         .fontColor = ui::clWhite});
  AM = add<ui::TransparentButton>({.parent = g3, .id = id::AM, .x = 53, .y = 23, .width = 35, .height = 25,
                                   .caption = text(168), .color = ui::clBlack, .fontColor = ui::clWhite,
                                   .groupIndex = 2, .allowAllUp = true, .borderWidth = 2});

  GroupBox2 = add<ui::GroupBox>({.id = id::GroupBox2, .x = 376, .y = 73, .width = 123, .height = 95,
                                 .color = ui::clSilver});
  HWND g2 = GroupBox2 ? GroupBox2->hwnd() : hwnd();
  log1 = add<ui::CheckBox>({.parent = g2, .id = id::log1, .x = 8, .y = 15, .width = 43, .height = 17,
                            .caption = text(177), .color = ui::clGray, .fontColor = ui::clWhite});
  DivW = add<ui::TransparentButton>({.parent = g2, .id = id::DivW, .x = 65, .y = 12, .width = 49, .height = 25,
                                     .caption = text(178), .color = ui::clBlack, .fontColor = ui::clWhite,
                                     .groupIndex = 1, .allowAllUp = true, .borderWidth = 2});
  CurRotaV1 = add<ui::DialKnob>({.parent = g2, .id = id::CurRotaV1, .x = 6, .y = 35, .width = kKnobSize,
                                 .height = kKnobSize, .color = ui::clMaroon, .min = 0, .max = 100,
                                 .position = 0, .pointerColor = ui::clLime, .radius = 15, .edge = 5,
                                 .ticks = false, .repeatRateMs = 200});
  V50LED = add<ui::Led>({.parent = g2, .id = id::V50LED, .x = 79, .y = 59, .width = kLedSize, .height = kLedSize,
                         .litColor = ui::clLime, .darkColor = ui::clGray, .lit = false});

  PoVI = add<ui::GroupBox>({.id = id::PoVI, .x = 377, .y = 174, .width = 122, .height = 66,
                            .caption = text(158), .color = ui::clSilver, .fontColor = ui::clWhite});
  HWND pv = PoVI ? PoVI->hwnd() : hwnd();
  LED1 = add<ui::Led>({.parent = pv, .id = id::LED1, .x = 12, .y = 21, .width = kLedSize, .height = kLedSize,
                       .litColor = ui::clLime, .darkColor = ui::clGray, .lit = false});
  Reset = add<ui::TransparentButton>({.parent = pv, .id = id::Reset, .x = 4, .y = 44, .width = 35, .height = 15,
                                      .caption = text(160), .color = ui::clBlack, .fontColor = ui::clRed,
                                      .borderWidth = 2});
  V50A1 = add<ui::DialKnob>({.parent = pv, .id = id::V50A1, .x = 44, .y = 9, .width = kKnobSize,
                             .height = kKnobSize, .color = ui::clMaroon, .min = 0, .max = 100,
                             .position = 50, .pointerColor = ui::clLime, .radius = 15, .edge = 5,
                             .ticks = false, .repeatRateMs = 200});

  Freq = add<ui::GroupBox>({.id = id::Freq, .x = 377, .y = 239, .width = 122, .height = 90,
                            .color = ui::clSilver, .fontColor = ui::clWhite});
  HWND fq = Freq ? Freq->hwnd() : hwnd();
  Lineaire = add<ui::CheckBox>({.parent = fq, .id = id::Lineaire, .x = 7, .y = 14, .width = 60, .height = 20,
                                .caption = text(166), .color = ui::clGray, .fontColor = ui::clWhite,
                                .checked = false});
  JvLED1 = add<ui::Led>({.parent = fq, .id = id::JvLED1, .x = 32, .y = 40, .width = kLedSize, .height = kLedSize,
                         .litColor = ui::clLime, .darkColor = ui::clRed, .lit = true, .blinking = false});
  Operat = add<ui::Label>({.parent = fq, .id = id::Operat, .x = 32, .y = 63, .caption = text(165),
                           .fontColor = ui::clWhite});
  BoutOperat = add<ui::DialKnob>({.parent = fq, .id = id::BoutOperat, .x = 68, .y = 34, .width = kKnobSize,
                                  .height = kKnobSize, .min = 1, .max = 5, .position = 1, .radius = 15,
                                  .edge = 5, .ticks = false, .tickStep = 1});

  // Caption: text 188 ends in a blank, so two blanks stand before the type name.
  std::u16string name;
  if (const AComposant* me = DynVar<AComposant>(PDDllF->PFA).at(PDDllF->IPosDroit))
    name = fieldText(me->RTypCompo, kTypeNameUnits) + decimal(me->RangCompo);
  setCaption(text(188) + L" " + wide(name));

  if (Image1) ui::ImageCanvas(Image1, module::instance()).reloadScreen();

  PDDllF->BoolT = true;
  IDy1 = 0;
  if (log1) log1->setChecked(false);
  if (DivW) DivW->setDown(false);
  PDDllF->Ipos1 = kCentreRow;
  if (Erreur) {
    Erreur->setPanelText(0, L"");
    Erreur->setPanelText(1, L"");
  }
  if (AM) {
    AM->setDown(false);
    AM->setCaption(text(168));
    AM->setColor(ui::clBlack);
  }
  Dy1 = 5.0;

  // The range knob stands at position 1 and its label names that range, so its values are
  // in force from the start: a sweep started before the knob is first turned covers
  // 1 Hz … 1 kHz as the window shows, rather than a range of 0 Hz.
  PDDllF->Fq = kRanges[0].Fq;
  PDDllF->iHaut = kRanges[0].iHaut;

  // Handlers; the positions set above ran none.
  if (CurRotaV1) CurRotaV1->onChange = [this] { CurRotaV1Change(); };
  if (V50A1) V50A1->onChange = [this] { V50A1Change(); };
  if (BoutOperat) BoutOperat->onChange = [this] { BoutOperatChange(); };
  if (DivW) DivW->onClick = [this] { DivWClick(); };
  if (Reset) Reset->onClick = [this] { ResetClick(); };
  if (Lineaire) Lineaire->onClick = [this] { LineaireClick(); };
  if (AM) AM->onClick = [this] { AMClick(); };
  if (Image1) Image1->onMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
  if (Image1) screenTools_ = std::make_unique<TFMesureScreenTools>(*this);
}

// --- Vertical range and position -----------------------------------------------------------

void TFMesure::rangeChanged(RangeSource source) {
  const bool divider = DivW && DivW->down();
  if (source == RangeSource::Divider) {  // the knob applies the divider but shows nothing of it
    if (V50LED) V50LED->setLit(divider);
    if (DivW) DivW->setColor(divider ? ui::clLime : ui::clBlack);
  }
  const int position = CurRotaV1 ? CurRotaV1->position() : 0;
  rn = static_cast<uint16_t>(position / 5);
  IDy1 = rangeOfKnob(position);
  CalDy1(IDy1, divider, Dy, PDDllF->sCh);
  if (Volts1) Volts1->setCaption(wide(fieldText(PDDllF->sCh, kRangeCaptionUnits)));
  Dy1 = Dy;
  positionReadOut(source == RangeSource::Divider ? kMissingFormatDivider : kMissingFormatRange);
}

void TFMesure::DivWClick() { rangeChanged(RangeSource::Divider); }
void TFMesure::CurRotaV1Change() { rangeChanged(RangeSource::Knob); }

void TFMesure::V50A1Change() {
  const int position = V50A1 ? V50A1->position() : 50;
  rn = static_cast<uint16_t>(position / 10);
  PDDllF->Ipos1 = zeroLineOfKnob(position);  // clamped to row 0 at the top
  if (LED1) LED1->setLit(PDDllF->Ipos1 != kCentreRow);
  positionReadOut(kMissingFormatPosition);
}

void TFMesure::ResetClick() {
  PDDllF->Ipos1 = kCentreRow;
  rn = 5;
  if (V50A1) V50A1->setPosition(50);
}

// DPos := the current the zero-line offset stands for, as the formatting library writes it.
// The function is looked up at every use: the host may have reloaded the library.
void TFMesure::positionReadOut(std::wstring_view missingText) {
  const auto format = telquardFunction<api::FloatToStrElcFn>(api::kFloatToStrElc);
  if (!format) {
    sendTextToHost(missingText, kErrorText);
    return;
  }
  std::vector<char16_t> buffer;
  try {
    buffer.assign(hostmsg::kBufferUnits, u'\0');
  } catch (const std::bad_alloc&) {
    return;  // no buffer, no read-out: DPos keeps its text
  }
  // A fault inside the formatting library is reported, not raised on the window's thread.
  CallFault fault;
  const double value = zeroLineCurrent(Dy1, PDDllF->Ipos1);
  if (!SehCallGuard().guarded([&] { format(value, buffer.data(), hostmsg::kBufferUnits); }, fault)) {
    sendTextToHost(wide(faultText(api::kFloatToStrElc, fault)), kErrorText);
    return;  // DPos keeps its text
  }
  // Up to the first 0, and never past the buffer should the library not terminate it.
  if (DPos) DPos->setCaption(wide(fieldText(buffer.data(), hostmsg::kBufferUnits)) + L" A");
}

// --- Frequency range and linear switch -----------------------------------------------------

void TFMesure::BoutOperatChange() {
  const int p = BoutOperat ? BoutOperat->position() : 0;
  if (p < 1 || p > 5) return;
  const FrequencyRange& r = kRanges[p - 1];
  if (Operat) Operat->setCaption(r.caption);
  PDDllF->Fq = r.Fq;
  PDDllF->iHaut = r.iHaut;
}

void TFMesure::LineaireClick() {
  if (JvLED1) JvLED1->setBlinking(linearChecked());
}

bool TFMesure::linearChecked() const { return Lineaire && Lineaire->checked(); }

// --- Power ---------------------------------------------------------------------------------

std::wstring TFMesure::noticeText(uint16_t prefix) const {
  return text(prefix) + shortDateText() + text(57) + longTimeText();
}

bool TFMesure::engineRunning() const { return engine_ && !engine_->ended(); }

void TFMesure::AMClick() {
  if (AM && AM->down()) {
    if (engineRunning()) {
      // Switched off and on again while the previous engine finishes its last point: two
      // engines would share this window, its record and the plot column, so the new one
      // starts when the old one has ended (engineFinished).
      startPending_ = true;
      AM->setCaption(text(211));
      AM->setColor(ui::clLime);
      return;
    }
    powerOn();
    return;
  }
  startPending_ = false;
  if (engineRunning()) engine_->terminate();
  ui::setScreenCursor(ui::Cursor::Default);
  if (AM) {
    AM->setCaption(text(168));
    AM->setColor(ui::clBlack);
  }
  if (Erreur) Erreur->setPanelText(0, noticeText(222));
}

void TFMesure::powerOn() {
  startPending_ = false;  // this is the sweep it waited for, or one that replaces it
  if (AM) {
    AM->setDown(true);
    AM->setCaption(text(211));
    AM->setColor(ui::clLime);
  }
  if (Image1) ui::ImageCanvas(Image1, module::instance()).reloadScreen();
  const std::wstring notice = noticeText(212);
  if (Erreur) Erreur->setPanelText(0, notice);
  sendTextToHost(kNoticePrefix + notice, kRunNotice);
  if (Erreur) Erreur->setPanelText(1, L"");
  ui::setScreenCursor(ui::Cursor::HourGlass);
  plot_.restart();
  engine_ = TFCalMesure::start(PDDllF, hwnd(), [this] { engineFinished(); });
  if (!engine_) {
    sendTextToHost(std::wstring_view(kNoEngine), kErrorText);
    powerControlsOff();
    ui::setScreenCursor(ui::Cursor::Default);
  }
}

// Posted by the engine's thread after it ended (so never after the window is gone). A
// waiting power-on that the old engine's end or another power-on withdrew is gone.
void TFMesure::engineFinished() {
  if (!startPending_ && engine_ && engine_->ended() && engine_->failed() && AM && AM->down()) {
    // The sweep ended on a fault of ours (the window could not serve its engine): off;
    // the reason is in status panel 1.
    powerControlsOff();
    ui::setScreenCursor(ui::Cursor::Default);
    return;
  }
  if (!startPending_ || engineRunning()) return;
  startPending_ = false;
  powerOn();
}

void TFMesure::engineEnding() { PDDllF->PFCalMesure = nullptr; }

std::u16string TFMesure::captionText() const { return u16(caption()); }

std::u16string TFMesure::panel0() const { return Erreur ? u16(Erreur->panelText(0)) : std::u16string(); }

void TFMesure::setPanel0(std::u16string_view t) {
  if (Erreur) Erreur->setPanelText(0, wide(t));
}

void TFMesure::setPanel1(std::u16string_view t) {
  if (Erreur) Erreur->setPanelText(1, wide(t));
}

void TFMesure::powerControlsOff() {
  startPending_ = false;  // the window now says off: nothing may start by itself
  if (!AM) return;
  AM->setCaption(text(168));
  AM->setDown(false);
  AM->setColor(ui::clBlack);
}

// --- Closing, destruction and help ---------------------------------------------------------

// Refused while the power is on. An engine told to stop may still be finishing its last
// point, inside solver calls that read the host's records: the close waits for it, since
// the host may free them once the window is closed. Inside the plot handler, which that
// engine waits for, the wait could never end: the close is refused then, as when the
// engine has not ended within the wait's bound.
bool TFMesure::FormCloseQuery() {
  return !(AM && AM->down()) && ui::Thread::awaitEnd(stopThreads());
}

void TFMesure::FormClose() {
  if (AComposant* me = DynVar<AComposant>(PDDllF->PFA).at(PDDllF->IPosDroit)) me->RInterdit = 384;
  hostWindowClosed();
}

void TFMesure::FormDestroy() {
  if (!PDDllF) return;
  releaseActivation(DynVar<TabLibDll>(PDDllF->PFD));
  TFVarDll* record = PDDllF;
  record->PFMesure = nullptr;  // the engine reaches this window no more
  PDDllF = nullptr;
  // Destroyed without a close (its owner went first) while an engine still runs: it is
  // told to stop, and the destruction waits for it (its calls to this window are answered
  // as by a window that is gone), since the host may free its records once the window is
  // gone. Inside the plot handler, from its message pump, the engine waits for that very
  // handler to return: it then sees the stop as the call returns, and its record goes once
  // it has ended (so too for an engine that has not ended within the wait's bound).
  ui::Thread::awaitEnd(stopThreads());
  if (!engineRunning()) {
    delete record;
    return;
  }
  engine_->terminate();
  const ui::Thread::Link engine = engine_;
  auto waiter = ui::Thread::launch([engine, record](ui::Thread&) {
    if (engine->handle()) WaitForSingleObject(engine->handle(), INFINITE);
    delete record;
  });
  if (!waiter) ui::logError("TFMesure::FormDestroy", "no waiter thread: the record is kept", 0);
}

void TFMesure::FormHelp() {
  if (auto index = helpEntryIndex(DynVar<TabLibDll>(PDDllF->PFD)))
    hostHelp(hostmsg::kFreqMeterHelp, static_cast<LPARAM>(*index));
}

// --- Opening -------------------------------------------------------------------------------

bool openFreqMeter(TFVarDll* record) {
  if (!record) return false;
  auto* window = new (std::nothrow) TFMesure(record);
  if (!window) return false;
  if (!window->build()) {
    delete window;
    return false;
  }
  record->PFMesure = window;
  window->show();
  return true;
}

}  // namespace kv
