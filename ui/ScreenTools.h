// The screen tools of a meter window, the Windows side shared by both meters: the context
// menu of the screen (right click or the menu key), its commands (copy the data as CSV,
// save it through the standard save dialog, copy the picture, the measurements window,
// hold and clear a reference trace), the markers set by clicks on the screen, the tracking
// tooltip, and the overlay drawn over the screen picture. What the data, texts and overlay
// are is the meter's (a subclass, over the portable screen-tool logic); none of it draws
// into the picture the meter's own drawing uses, so a window whose screen tools are never
// used looks and behaves exactly as without them.
//
// Window thread only. The form and the image are not ours and outlive this object (the
// form owns both).
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/ControlIds.h"
#include "ui/SystemError.h"

namespace kv::ui {

class Form;
class Image;

// Localised texts of the screen tools (message numbers).
namespace screentxt {
inline constexpr uint16_t CopyData = 600, SaveData = 601, CopyPicture = 602, Measurements = 603, HoldReference = 604,
                          ClearReference = 605, Points = 607, Minimum = 608, Maximum = 609, Mean = 610, Rms = 611,
                          PeakToPeak = 612, Peak = 613, PeakFrequency = 614, Lower3dB = 615, Upper3dB = 616,
                          Bandwidth = 617, NotOnScreen = 618, NoPoint = 619, CsvFiles = 620, CannotSave = 621,
                          CannotCopy = 622, Labels = 623, Spectrum = 624, Trigger = 625, TriggerOff = 626,
                          RisingEdge = 627, FallingEdge = 628, TriggerAuto = 629, TriggerNormal = 630,
                          LevelMiddle = 631, WindowFunction = 632, Hann = 633, FlatTop = 634, Rectangular = 635,
                          Amplitude = 636, InAmperes = 637, InDb = 638, FrequencyAxis = 639, Logarithmic = 640,
                          Linear = 641, Data = 642, OnScreen = 643, WholeRecording = 644, Dc = 645, Thd = 646,
                          Peaks = 647, Frequency = 648, Computing = 649, TimeGoesBack = 651,
                          StepsTooDifferent = 652, Resampled = 653, NoRecording = 654, CannotRead = 655,
                          Quality = 656, GroupDelay = 657, TooFewPoints = 658,
                          FundamentalInDcLobe = 659;
inline constexpr uint16_t AutoRange = 650;
}  // namespace screentxt

// The standard save dialog for a CSV file; nothing when cancelled.
std::optional<std::wstring> askSavePath(HWND owner, const std::wstring& initialName, const std::wstring& filterName);
// Writes `data` to a file beside `path`, then moves it over `path`, so that a failed write
// leaves the old file whole. 0, or the system's error code.
DWORD saveFileWhole(const std::wstring& path, const std::string& data);

class ScreenTools {
 public:
  using TextLookup = std::function<std::wstring(uint16_t)>;  // localised text n

  // Hooks the image's clicks, mouse moves (a handler the image already has keeps running
  // first) and mouse leave, and the form's context-menu, command and text messages.
  // `dataName` is the default file name of saved data, without its extension.
  ScreenTools(Form& form, Image& image, std::wstring dataName, TextLookup text);
  virtual ~ScreenTools();
  ScreenTools(const ScreenTools&) = delete;
  ScreenTools& operator=(const ScreenTools&) = delete;

  // Runs a command with the argument kMeterScreenCommand documents (ControlIds.h): for
  // kCmdSaveData a path in place of the dialog (0: the dialog), for the markers a pointer
  // to the time or frequency. True when done.
  bool run(unsigned command, LPARAM arg = 0);

  // The screen changed (a point, a clear, a setting): the overlay and the measurements
  // window follow, the tooltip under a resting pointer within a quarter of a second.
  void refresh();

 protected:
  // ---- What the meter supplies --------------------------------------------------------
  virtual std::string csv() = 0;                   // the data on screen, CSV
  virtual std::u16string measureText() = 0;        // the measurements, localised
  virtual bool holdReference() = 0;                // false when there is nothing to hold
  virtual bool hasPoints() const = 0;              // a point is on the screen
  virtual void clearReference() = 0;
  virtual bool hasReference() const = 0;
  virtual bool hasMarkers() const = 0;
  virtual bool setMarker(int which, int x) = 0;    // 0 = A, 1 = B; false: no point there
  virtual void clearMarkers() = 0;
  virtual bool setMarkerAt(int which, double value) = 0;  // nearest to a time or frequency
  virtual std::u16string tipText(int x) = 0;       // empty: no tooltip at column x
  virtual std::u16string markerReadings() = 0;     // the markers' readings, empty without one
  // Turns the knobs, as a user would, to the range (and zero line) that shows the points on
  // the screen; false when there is no point other than 0 to choose from.
  virtual bool autoRange() = 0;
  virtual void compose(uint32_t* pixels, int width, int height) = 0;
  // A value that changes when anything the overlay is drawn from changes (zero line,
  // range, log display), checked a few times a second while an overlay is shown.
  virtual uint64_t overlayKey() const = 0;

  // ---- What a meter may add -----------------------------------------------------------
  // Items after the common ones of the menu; their commands go to runMeterCommand, which
  // answers nothing for a command it does not know.
  virtual void appendMeterItems(HMENU) {}
  virtual std::optional<bool> runMeterCommand(unsigned, LPARAM) { return std::nullopt; }
  // The meter draws an overlay of its own (the triggered sweep) besides the common ones.
  virtual bool meterOverlay() const { return false; }
  // A press on the screen that the meter takes for itself (the trigger level's handle):
  // no marker is set then, and moves with the button down go to dragTo.
  virtual bool pressAt(int, int) { return false; }
  virtual void dragTo(int, int) {}
  // kMeterScreenText beyond 0 and 1; null: an empty text.
  virtual const wchar_t* meterText(WPARAM) { return nullptr; }

  bool labels() const { return labels_; }
  // Arabic and Hebrew: menus, message boxes and our windows read right to left (the
  // meter knows the interface language).
  virtual bool rightToLeft() const { return false; }
  std::wstring text(uint16_t n) const { return text_(n); }
  // A menu item in the reading order of the language.
  void appendItem(HMENU menu, unsigned id, uint16_t textId, UINT flags = 0) const;
  void appendSubmenu(HMENU menu, HMENU sub, uint16_t textId) const;
  // Shows `what` + `detail` in a message box when a menu command failed (a command
  // message answers 0 instead).
  void report(uint16_t what, const std::wstring& detail);
  void reportText(const std::wstring& message);

  Form& form_;    // not ours
  Image& image_;  // not ours

 private:
  static void CALLBACK onTimer(HWND h, UINT, UINT_PTR id, DWORD);
  void mouseDown(int x, int y, unsigned keys);
  void mouseMove(int x, int y);
  void mouseLeave();
  // The screen's menu for a right click on Image1 or the menu key; false (nothing done)
  // for a right click elsewhere, which the window's default handling takes.
  bool contextMenu(WPARAM wp, LPARAM lp);
  void createTip();
  void showTip(const std::u16string& text);
  void hideTip();
  void updateOverlay();
  void updateTimer();  // runs while an overlay is shown or the tooltip is behind
  void follow();       // overlay, tooltip and measurements follow the screen now
  bool copyText(const std::string& csv);
  bool copyPicture();
  bool saveData(const wchar_t* path);
  bool toggleMeasurements();
  void updateMeasurements();
  std::wstring shownMeasureText();

  TextLookup text_;
  bool interactive_ = false;     // a menu command: failures are shown in a message box
  std::wstring dataName_;        // default file name of Save data, without extension
  HWND tip_ = nullptr;           // ours: the tracking tooltip
  bool tipCreated_ = false;
  std::wstring tipText_;         // the tooltip's text while it shows
  POINT tipAt_{};                // where it shows, on the screen
  int tipX_ = -1, tipY_ = -1;    // where the mouse was over the image
  HWND info_ = nullptr;          // ours: the measurements window
  HWND infoText_ = nullptr;      // its text, a child
  std::wstring infoTextCopy_;    // what kMeterScreenText answers for it
  DWORD lastClick_ = 0;
  POINT lastClickAt_{-100, -100};
  bool lastClickShift_ = false;  // the last click set marker B
  bool overlayOn_ = false;
  uint64_t overlayKey_ = 0;
  bool tipBehind_ = false;       // the screen changed under the resting pointer since the tooltip
  bool timerOn_ = false;
  bool labels_ = false;
  bool dragging_ = false;  // a press the meter took: moves with the button down drag
};

}  // namespace kv::ui
