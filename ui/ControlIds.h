// Control identifiers of the two meter windows, and the input each kind of control takes.
// The bench host and the window suites drive the meters through these real window
// messages, as a user would. Portable (plain numbers), so that kvhost and the tests share
// it without the window code.
//
// Every child control is a real child window whose GetDlgCtrlID is the number below and
// whose window text is its caption (labels, check boxes, buttons, group boxes, masked
// edit). Input:
//   dial knob      WM_KEYDOWN: VK_HOME to the lowest position, VK_END to the highest,
//                  VK_RIGHT/VK_UP +1, VK_LEFT/VK_DOWN −1, VK_PRIOR +10, VK_NEXT −10;
//                  WM_MOUSEWHEEL ±1 per notch; a drag with the left button turns it;
//                  WM_LBUTTONUP runs its mouse-up event. kKnobGetPos (wParam 0, lParam 0)
//                  answers the position.
//   toggle/push    a click: WM_LBUTTONDOWN then WM_LBUTTONUP inside the button (only when
//     button       enabled). kButtonGetDown answers 1 while a toggle button is down.
//   check box      BM_CLICK (a standard BUTTON control); BM_GETCHECK answers the state.
//   masked edit    WM_CHAR of digits types over the digit under the caret; WM_SETTEXT is
//                  filtered through the mask; WM_GETTEXT gives hh:mm:ss:uuuuuu.
//   LED            kLedGetLit answers 1 while lit (the current phase when blinking),
//                  kLedGetBlinking answers 1 while blinking.
//   image          kImageGetDib answers the address of the 32-bit top-down pixel copy of its
//                  picture (width × height BGRA), refreshed on each call; kImageGetSize
//                  answers MAKELONG(width, height). kImageGetComposedDib answers the same
//                  copy with the screen tools' overlay (reference trace, markers) drawn in.
//   progress bar   kProgressGetPos answers the position, 0 … 100.
//   status bar     SB_GETTEXTW with the panel index. kStatusGetTip answers the address of
//                  the text its tooltip shows (the whole text of a panel cut short under
//                  the pointer), empty while none shows.
// A meter form answers kMeterGetRecord with the address of its context record, for the
// suites that play the engine's part in the library's own process.
// Screen tools of both meters: kMeterScreenCommand runs the context menu's command wParam
// (ScreenCommand below; for SaveData lParam may give the file name as a zero-terminated
// UTF-16 path, in place of the save dialog; for MarkerA/MarkerB, which are not in the menu,
// lParam points to a double: a time in seconds on the time meter, a frequency in hertz on
// the frequency meter, and the marker goes to the point on screen nearest to it) and
// answers 1 when it was done, 0 otherwise;
// kMeterScreenText answers the address of the tools' current text, zero-terminated UTF-16:
// wParam 0 the tooltip's (empty while hidden), 1 the measurements' (as the window shows
// them: with directional marks in Arabic and Hebrew), 2 the markers' readings, 3 the
// spectrum window's figures (DC, THD, peaks; empty while none is shown or it is still
// being computed), 4 the spectrum as CSV (freq_hz,amplitude_A,amplitude_dB; empty
// likewise).
// The trigger commands (time meter): TriggerLevel takes lParam pointing to a double, the
// level in amperes (lParam 0, as the menu gives it: the middle between the smallest and
// the largest current on the screen). The spectrum commands open the spectrum window if
// needed; SpectrumSave takes a path as SaveData does, SpectrumRecording optionally the path
// of a recording file to read in place of the meter's own. A left click on the
// screen image sets marker A, with MK_SHIFT marker B; a second click within the double-
// click time clears both; right click or the menu key opens the menu.
#pragma once

namespace kv::ui {

// Private messages of our controls (the framework's range, above the meters' own 0x400
// and 0x401, which the engines send to the form).
enum : unsigned {
  kPrivateBase = 0x0400 + 0x100,
  kKnobGetPos = kPrivateBase + 1,
  kButtonGetDown = kPrivateBase + 2,
  kLedGetLit = kPrivateBase + 3,
  kLedGetBlinking = kPrivateBase + 4,
  kImageGetDib = kPrivateBase + 5,
  kImageGetSize = kPrivateBase + 6,
  kProgressGetPos = kPrivateBase + 7,
  kSyncCall = kPrivateBase + 8,  // a callable run on the window's thread (Synchronize)
  kPostedCall = kPrivateBase + 9,  // a posted callable (a thread's end notice)
  kFormRetired = kPrivateBase + 10,  // a retired form's threads have ended (lParam: the form)
  kStatusGetTip = kPrivateBase + 11,
  kMeterGetRecord = kPrivateBase + 16,  // a meter form: its context record's address
  kImageGetComposedDib = kPrivateBase + 20,
  kMeterScreenCommand = kPrivateBase + 21,
  kMeterScreenText = kPrivateBase + 22,
};

// Commands of the screen's context menu (their menu item identifiers).
enum ScreenCommand : unsigned {
  kCmdCopyData = 1, kCmdSaveData, kCmdCopyPicture, kCmdMeasurements, kCmdHoldReference, kCmdClearReference,
  kCmdMarkerA, kCmdMarkerB,
  kCmdAutoRange = 20,  // the range (and on the time meter the zero line) that shows the screen's points
  kCmdLabels = 21,     // scale labels on or off
  // Time meter: the trigger of the cyclic display.
  kCmdTriggerOff = 30, kCmdTriggerRising, kCmdTriggerFalling, kCmdTriggerAuto, kCmdTriggerNormal, kCmdTriggerLevel,
  // Time meter: the spectrum window and its settings.
  kCmdSpectrum = 40, kCmdSpectrumHann, kCmdSpectrumFlatTop, kCmdSpectrumRectangular, kCmdSpectrumAmperes,
  kCmdSpectrumDb, kCmdSpectrumLogAxis, kCmdSpectrumLinearAxis, kCmdSpectrumScreen, kCmdSpectrumRecording,
  kCmdSpectrumSave,
};

// Window class of the spectrum window (owned by its meter window), for FindWindow.
inline constexpr const wchar_t* kSpectrumClass = L"KavorelSpectrum";

// Window class names of the two meter forms, for FindWindow.
inline constexpr const wchar_t* kTimeMeterClass = L"KavorelTMesure";
inline constexpr const wchar_t* kFreqMeterClass = L"KavorelTFMesure";

// TMesure (time-domain meter).
namespace tmesure {
enum : int {
  Image1 = 100, LTemps, Volts1, DPos, Edit1, Tps, BEnreg, PMo, Erreur, Panel3,
  GroupBox3, Pow1, AM, Paus2, Pause, PoVI, LED1, V50A1, Reset, GroupBox8, TypeAffi, Temps,
  TosciLED1, GroupBox2, log1, CurRotaV1, V50LED, DivW, GroupBox1, Enreg, Lecture, Arret, T2,
};
}  // namespace tmesure

// TFMesure (frequency-response meter).
namespace tfmesure {
enum : int {
  Image1 = 200, Volts1, DPos, Amp, Fre, Ang, Erreur, GroupBox3, Pow1, AM, GroupBox2, log1,
  DivW, CurRotaV1, V50LED, PoVI, LED1, Reset, V50A1, Freq, Lineaire, JvLED1, Operat,
  BoutOperat,
};
}  // namespace tfmesure

}  // namespace kv::ui
