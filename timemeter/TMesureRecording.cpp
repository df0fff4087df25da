// The recording group of the time-domain meter window: the transport keys (record, play,
// stop) and the recording and playback steps inside the 0x400 handler. The playback
// thread is TCalPlay.h, the file OscFile.h. All file access runs on the window's thread;
// the open file is the record's F, and F is emptied whenever its file is closed.
//
// A file that cannot be created or opened leaves F empty and the group idle (Enreg and
// Lecture up, AM enabled), and says so in status panel 1 and to the host.
#include <map>
#include <string>

#include "plugin/HostLink.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"
#include "timemeter/OscFile.h"
#include "timemeter/TCalPlay.h"
#include "timemeter/TMesure.h"
#include "timemeter/core/Recording.h"
#include "engine/core/EngineTexts.h"
#include "plugin/LocaleTexts.h"
#include "timemeter/EngineReport.h"
#include "ui/ScreenCursor.h"
#include "ui/SystemError.h"

namespace kv {
namespace {

constexpr wchar_t kNotice[] = L"0101;Kavorel.dll;";

// "<file>: cannot <what> the recording file (error N)", or the reason there is no name.
std::wstring fileFailure(const std::wstring& name, const wchar_t* what, DWORD error) {
  if (name.empty()) return L"recording file: the component's host record is out of reach";
  return name + L": cannot " + what + L" the recording file (error " + std::to_wstring(error) + L")";
}

// Recording file names held by the open windows of this library, in lower case (file
// names are case-insensitive): the host may open one meter twice, and both windows would
// otherwise record into, play and delete one file. Window thread; all meter windows live
// on the host's thread, the module lock only keeps a second host thread from racing.
std::map<std::wstring, const TMesure*>& heldNames() {
  static std::map<std::wstring, const TMesure*> names;
  return names;
}

std::wstring lowerCase(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

}  // namespace

bool TMesure::holdRecordingName(const std::wstring& name) {
  const std::wstring key = lowerCase(name);
  if (!heldName_.empty() && lowerCase(heldName_) == key) return true;
  {
    module::Lock lock;
    auto it = heldNames().find(key);
    if (it != heldNames().end() && it->second != this) return false;
  }
  dropRecordingName();  // a name held before the type name or rank changed
  module::Lock lock;
  heldNames()[key] = this;
  heldName_ = name;
  return true;
}

void TMesure::dropRecordingName() {
  if (heldName_.empty()) return;
  DeleteFileW(heldName_.c_str());
  {
    module::Lock lock;
    auto it = heldNames().find(lowerCase(heldName_));
    if (it != heldNames().end() && it->second == this) heldNames().erase(it);
  }
  heldName_.clear();
}

std::wstring TMesure::recordingInUseText(const std::wstring& name) const {
  return name + L": the recording file is in use by another window of this meter";
}

void TMesure::reportRecordingFailure(const std::wstring& reason) {
  setPanelText(1, reason);
  recordingRefusal_ = reason;
  sendTextToHost(kNotice + reason, kErrorText);
}

void TMesure::recordingStopped(int64_t records, unsigned long error) {
  // Stopping is as specified; saying why is ours: a full disk would otherwise look like a
  // recording that reached its end.
  const std::wstring reason = L"recording stopped after " + std::to_wstring(records) +
                              (records == 1 ? L" point: " : L" points: ") + ui::systemErrorText(error);
  setPanelText(1, reason);
  if (PDDllF->ActivJournal) {
    const std::u16string clock = localClockText(PDDllF->Dxt);
    const std::wstring line = std::wstring(kJournalPrefix.begin(), kJournalPrefix.end()) +
                              std::wstring(clock.begin(), clock.end()) + L"*" + caption() + L":" + reason + L" " +
                              longTimeText();
    sendTextToHost(line, kErrorText);
  }
}

void TMesure::EnregClick() {
  AM->setEnabled(true);
  if (Enreg->down()) {
    PMo->setPosition(0);
    PMo->setVisible(true);
    BEnreg->setCaption(text(tmtxt::Rec));
    if (Lecture->down()) {
      // A playback runs: it ends here and the new recording replaces its file. The thread
      // sees the request after its current point (a paused one is woken for it). The
      // app-start cursor and the pause key were the playback's: no run is on (power is
      // disabled while playing), so the recording starts with pause as the idle power
      // leaves it, and a later power-on enables it again.
      if (playback) playback->terminate();
      ui::setScreenCursor(ui::Cursor::Default);
      Pause->setDown(false);
      Pause->setColor(ui::clBlack);
      Pause->setEnabled(false);
      paused.reset();
    } else {
      Lecture->setDown(true);  // the pair shows "recording"; no playback starts
    }
    closeRecordingFile();
    const std::wstring name = recordingFileName();
    if (!name.empty() && !holdRecordingName(name)) {
      // Another window of this meter records into or plays this file: it stays theirs.
      Enreg->setDown(false);
      EnregClick();
      reportRecordingFailure(recordingInUseText(name));
      return;
    }
    const OscOpen file = name.empty() ? OscOpen{INVALID_HANDLE_VALUE, ERROR_INVALID_NAME}
                                      : createOscFile(name);
    if (file.handle == INVALID_HANDLE_VALUE) {
      // No recording: back to idle; power and pause stay as the run (if any) has them.
      Enreg->setDown(false);
      EnregClick();
      reportRecordingFailure(fileFailure(name, L"create", file.error));
      return;
    }
    PDDllF->F = file.handle;
    // The recording runs: an earlier refusal no longer holds.
    if (!recordingRefusal_.empty() && panelText(1) == recordingRefusal_) setPanelText(1, L"");
    recordingRefusal_.clear();
  } else {
    PMo->setVisible(false);
    BEnreg->setCaption(L"");
    Lecture->setDown(false);
    closeRecordingFile();
  }
}

void TMesure::LectureClick() {
  TVarDll& rec = *PDDllF;
  if (AM->down()) {
    if (engine) engine->terminate();
    AM->setDown(false);
    AMClick();
  }
  if (Lecture->down()) {
    const std::wstring name = recordingFileName();
    if (!name.empty() && !holdRecordingName(name)) {
      Lecture->setDown(false);
      reportRecordingFailure(recordingInUseText(name));
      return;
    }
    if (name.empty() || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      Lecture->setDown(false);
      return;
    }
    BEnreg->setCaption(text(tmtxt::Play));
    startPending_ = false;  // the playback takes the screen: no waiting power-on follows it
    AM->setEnabled(false);
    Pause->setEnabled(true);
    closeRecordingFile();
    const OscOpen file = openOscFile(name);
    if (file.handle == INVALID_HANDLE_VALUE) {
      Lecture->setDown(false);
      LectureClick();  // restores the idle group
      reportRecordingFailure(fileFailure(name, L"open", file.error));
      return;
    }
    rec.F = file.handle;
    rec.Dft = endTimeFromField();
    reloadScreen();
    announceStart();
    ui::setScreenCursor(ui::Cursor::AppStart);
    paused.reset();
    const HWND self = hwnd();
    const TCalPlay::Started started = TCalPlay::startPlayback(PDDllF, self, [self] {
      if (TMesure* w = fromHwnd(self)) w->playbackFinished();
    });
    playback = started.link;
    track(started.link, started.asking);
    if (!playback) {
      Lecture->setDown(false);
      LectureClick();
      reportRecordingFailure(L"! Error CreateThread TCalPlay");
    }
  } else {
    if (Enreg->down()) {
      Enreg->setDown(false);  // the recording file is closed below
    } else {
      if (playback) playback->terminate();  // also wakes a paused playback
      ui::setScreenCursor(ui::Cursor::Default);
    }
    AM->setEnabled(true);
    Pause->setEnabled(false);
    Pause->setDown(false);
    Pause->setColor(ui::clBlack);
    paused.reset();
    PMo->setVisible(false);
    BEnreg->setCaption(L"");
    closeRecordingFile();
  }
}

// Posted after a playback thread ended. One that failed (the window could not serve a
// step of it) has ended the playback: the group goes back to idle as after Stop.
void TMesure::playbackFinished() {
  if (playback && playback->ended() && playback->failed() && playbackRunning()) {
    Lecture->setDown(false);
    LectureClick();
  }
}

void TMesure::ArretClick() {
  if (Enreg->down()) {
    Enreg->setDown(false);
    EnregClick();
  }
  if (Lecture->down()) {
    Lecture->setDown(false);
    LectureClick();
  }
  Arret->setDown(false);
}

// Step 2 of the point handler. Recording: the point goes to the file, and is drawn even
// when the recording stops with it. Playback: the point is replaced by the next record;
// false (nothing drawn) when the file has no further record or it lies after the end time.
// With neither key down (a last point of a stopped playback) no file is touched.
bool TMesure::recordingStep() {
  TVarDll& rec = *PDDllF;
  if (rec.F == nullptr) return true;
  OscFile file(static_cast<HANDLE>(rec.F));
  if (Enreg->down()) {
    const RecordingStep step = recordPoint(file, rec.FTailleMo, OscRecord{rec.Dt, rec.Dxt2, rec.r1});
    PMo->setPosition(step.progress);
    if (step.stop) {
      Enreg->setDown(false);
      EnregClick();
      if (step.shortWrite) recordingStopped(step.records, file.lastWriteError());
    }
    return true;
  }
  if (Lecture->down()) {
    const std::optional<OscRecord> point = playbackPoint(file, rec.Dft);
    if (!point) {
      Lecture->setDown(false);
      LectureClick();
      return false;
    }
    rec.Dt = point->Dt;
    rec.Dxt2 = point->Dxt2;
    rec.r1 = point->r1;
    InvCalDt();
  }
  return true;
}

}  // namespace kv
