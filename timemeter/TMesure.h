// The window of the time-domain current meter, laid out like a bench oscilloscope: the
// instrument screen with its read-out labels on the left, the power, position, time-base,
// range and recording groups on the right, the status bar below.
//
// Files: TMesure.cpp (layout, creation, knobs, power, pause, closing, help),
// TMesureTrace.cpp (the engine's 0x401 and 0x400 messages: time-base follow-up and one
// point), TMesureRecording.cpp (recording and playback: the transport buttons, the file
// steps inside the 0x400 handler), TCalPlay.cpp (the playback thread), OscFile.cpp (the
// recording file).
//
// Threads: every member runs on the window's thread. The engine and playback threads reach
// the window only through its HWND: synchronous 0x400/0x401 messages and ui::Thread's
// synchronize (EngineReport.h), never through a pointer to this object, so that a window
// closed while a terminated worker finishes its last step is never touched after it is gone.
//
// Lifetime: ChangeCompo's record is owned from construction on; the form deletes itself
// after its window is destroyed, and the record is released once every worker thread the
// window ever started has ended (at once, or later by a small waiter thread). A window
// destroyed without a close stops its engine and its playback, paused or not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/WinSupport.h"
#include "timemeter/TCalPlay.h"
#include "timemeter/TVarDll.h"
#include "ui/CheckBox.h"
#include "ui/DialKnob.h"
#include "ui/Form.h"
#include "ui/GroupBox.h"
#include "ui/Image.h"
#include "ui/ImageCanvas.h"
#include "ui/Label.h"
#include "ui/Led.h"
#include "ui/MaskedEdit.h"
#include "ui/Panel.h"
#include "ui/ProgressBar.h"
#include "ui/StatusBar.h"
#include "ui/Thread.h"
#include "ui/TransparentButton.h"

namespace kv {

// Messages of the engine and playback threads to the window (wParam/lParam as documented
// with the handlers).
inline constexpr UINT kMsgPoint = 0x400;     // one point: wParam = bit pattern of r1
inline constexpr UINT kMsgTimeBase = 0x401;  // before each computed point

// Localised texts of the window.
namespace tmtxt {
inline constexpr uint16_t Cyclic = 56, DateTime = 57, RecordGroup = 108, PositionGroup = 158,
                          Reset = 160, Power = 167, Off = 168, PauseLabel = 169, Log = 177,
                          Divider = 178, Caption = 188, Play = 186, Rec = 187, On = 211,
                          Start = 212;
}  // namespace tmtxt

inline constexpr std::wstring_view kClockZero = L"00:00:00:000000";
inline constexpr double kNoEndTime = 1e37;

class TMesureScreenTools;

class TMesure : public ui::Form {
 public:
  // Takes ownership of `APDllF` (stored in PDDllF before anything else) and creates the
  // window, hidden, owned by the host's application window. Use open() rather than this.
  explicit TMesure(TVarDll* APDllF);
  ~TMesure() override;

  // Creates and shows the window for a freshly allocated record. True when a window now
  // owns the record; false (the caller keeps the record, nothing is left behind) when no
  // window could be created.
  static bool open(TVarDll* record);

  // The meter window of `h`, or null (a window that is gone or another form).
  static TMesure* fromHwnd(HWND h);

  TVarDll& record() { return *PDDllF; }

  // ---- Handlers (window thread) -------------------------------------------------------
  void FormCreate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void FormHelp();
  void TempsChange();
  void TempsMouseUp();
  void CalDt();
  void InvCalDt();
  void DivWClick();
  void V50A1Change();
  void ResetClick();
  void AMClick();
  void PauseClick();
  // Recording group (TMesureRecording.cpp).
  void EnregClick();
  void LectureClick();
  void ArretClick();
  // A playback thread has ended.
  void playbackFinished();
  // A fault of our own code in this window (ui/WindowGuard.h): the whole text to the host,
  // kind 0; without its "0101;Kavorel.dll;" into status panel 1.
  void ownFault(const std::wstring& text);
  // Asks every worker thread still running to stop; those threads.
  std::vector<ui::Thread::Link> stopWorkers();
  // Engine messages (TMesureTrace.cpp): 0x400 and 0x401.
  LRESULT WMAffMesTd(WPARAM wParam, LPARAM lParam);
  LRESULT WMAffLedMe(WPARAM wParam, LPARAM lParam);

  // ---- What the engine's end of run changes (window thread; EngineReport.cpp calls these
  // inside the engine's synchronous calls) ---------------------------------------------
  // AM: caption text 168, up, black. Pause: up, black, disabled.
  // Also withdraws a power-on that waits for the previous engine's end.
  void powerControlsOff();
  // The engine of `run` still owns the window's run controls and panels: it is the engine
  // of the last power-on and no playback has taken its place. The end-of-run routine of a
  // run that was superseded leaves them as the current run set them.
  bool runIsCurrent(const ui::ThreadControl* run) const;
  std::wstring panelText(int panel) const;
  void setPanelText(int panel, std::wstring_view text);

  // ---- Shared routines ----------------------------------------------------------------
  // Puts the instrument screen picture back into Image1 (clears the trace).
  void reloadScreen();
  // Status panel 0 := text(prefix) + short date + text 57 + long time; the same text to the
  // host as a run notice (kind 3); panel 1 emptied. For power-on and playback.
  void announceStart();
  // End time of a run or playback from T2: 1e37 when the field says zero.
  double endTimeFromField() const;
  // Recording file name of this component (type name and rank, ".Osc"); empty when the
  // component's host record cannot be reached.
  std::wstring recordingFileName() const;
  // This component's record in the host's array, or null when the index is not in it.
  AComposant* hostRecord() const;

  // True while the time base is on its external position: power on and off notify the
  // host (0x402).
  bool Allume = false;
  TVarDll* const PDDllF;

  // Worker threads: the engine of the last power-on and the playback thread. The window
  // keeps only these links; the thread objects delete themselves when they end.
  ui::Thread::Link engine;
  ui::Thread::Link playback;
  ui::Thread::Link paused;  // the thread Pause suspended, resumed when it comes up

  // ---- Controls (owned by the form; null until FormCreate made them) -------------------
  ui::Image* Image1 = nullptr;
  ui::Label* LTemps = nullptr;
  ui::Label* Volts1 = nullptr;
  ui::Label* DPos = nullptr;
  ui::Label* Edit1 = nullptr;
  ui::Label* Tps = nullptr;
  ui::Label* BEnreg = nullptr;
  ui::ProgressBar* PMo = nullptr;
  ui::StatusBar* Erreur = nullptr;
  ui::Panel* Panel3 = nullptr;
  ui::GroupBox* GroupBox3 = nullptr;
  ui::Label* Pow1 = nullptr;
  ui::TransparentButton* AM = nullptr;
  ui::Label* Paus2 = nullptr;
  ui::TransparentButton* Pause = nullptr;
  ui::GroupBox* PoVI = nullptr;
  ui::Led* LED1 = nullptr;
  ui::DialKnob* V50A1 = nullptr;
  ui::TransparentButton* Reset = nullptr;
  ui::GroupBox* GroupBox8 = nullptr;
  ui::CheckBox* TypeAffi = nullptr;
  ui::DialKnob* Temps = nullptr;
  ui::Led* TosciLED1 = nullptr;
  ui::GroupBox* GroupBox2 = nullptr;
  ui::CheckBox* log1 = nullptr;
  ui::DialKnob* CurRotaV1 = nullptr;
  ui::Led* V50LED = nullptr;
  ui::TransparentButton* DivW = nullptr;
  ui::GroupBox* GroupBox1 = nullptr;
  ui::TransparentButton* Enreg = nullptr;
  ui::TransparentButton* Lecture = nullptr;
  ui::TransparentButton* Arret = nullptr;
  ui::MaskedEdit* T2 = nullptr;

 private:
  bool buildControls();
  void restoreSettings();
  void storeSlot(int slot, std::u16string_view text);
  // Formats Dy1 × (150 − Ipos1) / 30 through FloatToStrElc into DPos; without that
  // function, `errorText` goes to the host and DPos stays.
  void updatePositionReadout(std::wstring_view errorText);
  void powerOn();
  void powerOff();
  // The engine of the last power-on has not ended yet.
  bool engineRunning() const;
  // A playback runs (Play down without Record: the pair down means recording).
  bool playbackRunning() const;
  // An engine's thread has ended: a deferred power-on starts now.
  void engineFinished();
  // The recording or playback step of one point; false when playback ended with it and
  // the point must not be drawn (TMesureRecording.cpp).
  bool recordingStep();
  // The record goes now, or once every worker thread the window started has ended.
  void releaseRecord();
  // Notes a worker thread the window started; the record outlives each of them.
  void track(const ui::Thread::Link& link, PlaybackAsking asking = {});
  // A playback request (wParam 0) of a playback that is no longer current: one more send
  // may be in flight after a stop, and must neither be drawn nor recorded.
  bool latePlaybackRequest();
  // This window holds the recording file name `name` (claimed now if no other window of
  // the library holds it); false when another window of the same meter holds it.
  bool holdRecordingName(const std::wstring& name);
  // Gives the held name back, deleting the file this window made under it.
  void dropRecordingName();
  // "<file>: the recording file is in use by another window of this meter".
  std::wstring recordingInUseText(const std::wstring& name) const;
  void closeRecordingFile();
  // A recording file that cannot be created or opened: status panel 1 and the host.
  void reportRecordingFailure(const std::wstring& reason);
  // A write stored less than asked and the recording stopped with `records` whole records:
  // "recording stopped after N points: <the system's reason>" in status panel 1 and, with
  // the journal on, as a journal line to the host.
  void recordingStopped(int64_t records, unsigned long error);
  // The canvas over Image1 that every point draws on (made once, on first use).
  ui::ImageCanvas& screen();

  bool created_ = false;  // FormCreate ran to its end: the controls exist
  // Reused by every point, so that a point allocates nothing for its canvas and read-outs.
  ui::ImageCanvas screen_{nullptr, nullptr};
  bool screenBound_ = false;
  std::wstring currentText_;  // Edit1's next caption
  std::wstring clockText_;    // Tps's next caption
  bool startPending_ = false;  // power-on waits for the previous engine to end
  struct Worker {
    ui::Thread::Link link;
    PlaybackAsking asking;  // playback threads only
  };
  std::vector<Worker> workers_;  // every worker started and not yet seen ended
  std::wstring heldName_;          // the recording file name this window holds; empty: none
  std::wstring recordingRefusal_;  // the refusal status panel 1 shows, until a recording starts
  std::unique_ptr<TMesureScreenTools> screenTools_;  // menu, markers, tooltip, reference
};

}  // namespace kv
