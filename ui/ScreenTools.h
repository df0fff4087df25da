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
#include <string>

#include "ui/ControlIds.h"

namespace kv::ui {

class Form;
class Image;

// Localised texts of the screen tools (message numbers).
namespace screentxt {
inline constexpr uint16_t CopyData = 600, SaveData = 601, CopyPicture = 602, Measurements = 603, HoldReference = 604,
                          ClearReference = 605, Points = 607, Minimum = 608, Maximum = 609, Mean = 610, Rms = 611,
                          PeakToPeak = 612, Peak = 613, PeakFrequency = 614, Lower3dB = 615, Upper3dB = 616,
                          Bandwidth = 617, NotOnScreen = 618, NoPoint = 619, CsvFiles = 620, CannotSave = 621,
                          CannotCopy = 622;
inline constexpr uint16_t AutoRange = 650;
}  // namespace screentxt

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
  void report(uint16_t what, const std::wstring& detail);

  TextLookup text_;
  bool interactive_ = false;     // a menu command: failures are shown in a message box
  std::wstring dataName_;        // default file name of Save data, without extension
  HWND tip_ = nullptr;           // ours: the tracking tooltip
  bool tipCreated_ = false;
  std::wstring tipText_;         // the tooltip's text while it shows
  int tipX_ = -1, tipY_ = -1;    // where the mouse was over the image
  HWND info_ = nullptr;          // ours: the measurements window
  HWND infoText_ = nullptr;      // its text, a child
  std::wstring infoTextCopy_;    // what kMeterScreenText answers for it
  DWORD lastClick_ = 0;
  POINT lastClickAt_{-100, -100};
  bool overlayOn_ = false;
  uint64_t overlayKey_ = 0;
  bool tipBehind_ = false;       // the screen changed under the resting pointer since the tooltip
  bool timerOn_ = false;
};

}  // namespace kv::ui
