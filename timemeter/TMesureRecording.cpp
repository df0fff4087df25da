// The recording group of the time-domain meter window: the transport keys (record, play,
// stop), the recording and playback steps inside the 0x400 handler, and the playback
// thread that asks the window for one recorded point after the other. All file access
// runs on the window's thread; the open file is the record's F.
#include <string>

#include "plugin/HostLink.h"
#include "plugin/Texts.h"
#include "timemeter/TMesure.h"
#include "timemeter/core/Recording.h"
#include "ui/ScreenCursor.h"

namespace kv {

// Playback: sends 0x400 (wParam 0) synchronously, again and again, until asked to stop;
// the test follows the send, so at least one point is asked for. Pause holds it between
// two sends. Ends by itself when the window is gone.
class TCalPlay : public ui::Thread {
 public:
  TCalPlay(TVarDll* PDDllT, HWND Hwdle) : PDDllT(PDDllT), Hwdle(Hwdle) {}

 protected:
  void execute() override {
    do {
      SendMessageW(Hwdle, kMsgPoint, 0, 0);
      if (!IsWindow(Hwdle)) break;
      waitWhilePaused();
    } while (!terminated());
  }

 private:
  TVarDll* PDDllT;  // not ours: the window's record, which outlives this thread
  HWND Hwdle;       // not ours
};

namespace {

constexpr wchar_t kNotice[] = L"0101;Kavorel.dll;";

// The record's open file as the recording and playback steps use it.
class HandleFile final : public RecordFile {
 public:
  explicit HandleFile(void* handle) : h_(static_cast<HANDLE>(handle)) {}
  size_t write(const void* data, size_t bytes) override {
    DWORD done = 0;
    if (!WriteFile(h_, data, static_cast<DWORD>(bytes), &done, nullptr)) return 0;
    return done;
  }
  size_t read(void* data, size_t bytes) override {
    DWORD done = 0;
    if (!ReadFile(h_, data, static_cast<DWORD>(bytes), &done, nullptr)) return 0;
    return done;
  }
  int64_t position() const override {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(h_, zero, &at, FILE_CURRENT)) return 0;
    return at.QuadPart;
  }

 private:
  HANDLE h_;  // not ours: the record's F
};

}  // namespace

void TMesure::EnregClick() {
  AM->setEnabled(true);
  if (Enreg->down()) {
    PMo->setPosition(0);
    PMo->setVisible(true);
    BEnreg->setCaption(text(tmtxt::Rec));
    if (Lecture->down()) {
      if (playback) playback->terminate();
      closeRecordingFile();
    } else {
      Lecture->setDown(true);  // the pair shows "recording"; no playback starts
    }
    const std::wstring name = recordingFileName();
    HANDLE h = name.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // No file: the recording does not start, and the group returns to idle.
      const std::wstring reason = L"! Error recording file " + name + L" cannot be created";
      Enreg->setDown(false);
      EnregClick();
      setPanelText(1, reason);
      sendTextToHost(kNotice + reason, kErrorText);
      return;
    }
    PDDllF->F = h;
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
    if (name.empty() || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      Lecture->setDown(false);
      return;
    }
    BEnreg->setCaption(text(tmtxt::Play));
    AM->setEnabled(false);
    Pause->setEnabled(true);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const std::wstring reason = L"! Error recording file " + name + L" cannot be opened";
      Lecture->setDown(false);
      LectureClick();
      setPanelText(1, reason);
      sendTextToHost(kNotice + reason, kErrorText);
      return;
    }
    rec.F = h;
    rec.Dft = endTimeFromField();
    reloadScreen();
    announceStart();
    ui::setScreenCursor(ui::Cursor::AppStart);
    paused.reset();
    playback = ui::Thread::spawn<TCalPlay>(PDDllF, hwnd());
    if (!playback) {
      const std::wstring reason = L"! Error CreateThread TCalPlay";
      Lecture->setDown(false);
      LectureClick();
      setPanelText(1, reason);
      sendTextToHost(kNotice + reason, kErrorText);
    }
  } else {
    if (Enreg->down()) {
      Enreg->setDown(false);  // the recording file is closed below
    } else {
      if (playback) playback->terminate();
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
bool TMesure::recordingStep() {
  TVarDll& rec = *PDDllF;
  if (rec.F == nullptr) return true;
  HandleFile file(rec.F);
  if (Enreg->down()) {
    const RecordingStep step = recordPoint(file, rec.FTailleMo, OscRecord{rec.Dt, rec.Dxt2, rec.r1});
    PMo->setPosition(step.progress);
    if (step.stop) {
      Enreg->setDown(false);
      EnregClick();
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
