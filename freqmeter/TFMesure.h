// TFMesure: the frequency-response window. Laid out like a bench instrument: the screen
// on which the response plot draws amplitude and phase against frequency, read-out labels,
// and the power, vertical range, vertical position and frequency range groups.
//
// The window owns its context record TFVarDll for its whole life and starts and stops the
// sweep engine. Everything here runs on the window's thread; the engine reaches the window
// through the synchronous message 0x400 and the calls it makes through Thread::synchronize.
//
// Files: TFMesure.cpp (layout, knobs, power, closing, help), TFMesurePlot.cpp (the 0x400
// handler and the cursor read-out).
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "freqmeter/TFVarDll.h"
#include "freqmeter/core/Plot.h"
#include "ui/CheckBox.h"
#include "ui/DialKnob.h"
#include "ui/Form.h"
#include "ui/GroupBox.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Led.h"
#include "ui/StatusBar.h"
#include "ui/Thread.h"
#include "ui/TransparentButton.h"

namespace kv {

class TFMesureScreenTools;

class TFMesure : public ui::Form {
 public:
  // Keeps `record` (FormCreate relies on it) and sets the construction values; build()
  // then creates the window, hidden.
  explicit TFMesure(TFVarDll* record);
  ~TFMesure() override;
  // False when the window could not be created: nothing was released, the caller still
  // owns this object and the record.
  bool build();

  TFVarDll* record() const { return PDDllF; }

  // --- What the sweep engine uses, on the window's thread (through synchronize). ---
  bool linearChecked() const;
  std::u16string captionText() const;
  std::u16string panel0() const;
  void setPanel0(std::u16string_view text);
  void setPanel1(std::u16string_view text);  // engine messages: why a sweep ended on an error
  // The end of a run: AM caption text 168, up, black; a waiting power-on is withdrawn.
  void powerControlsOff();
  // The engine's thread is about to end: PFCalMesure is valid only while it runs.
  void engineEnding();

  // Handlers (window thread).
  void FormCreate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void FormHelp();
  void AMClick();
  void DivWClick();
  void CurRotaV1Change();
  void V50A1Change();
  void ResetClick();
  void BoutOperatChange();
  void LineaireClick();
  void Image1MouseMove(int x, int y);
  LRESULT WMAffMesTd(WPARAM wp, LPARAM lp);

 private:
  enum class RangeSource { Divider, Knob };
  void rangeChanged(RangeSource source);
  void positionReadOut(std::wstring_view missingText);
  std::wstring noticeText(uint16_t prefix) const;
  void powerOn();
  void engineFinished();
  bool engineRunning() const;

  friend class TFMesureScreenTools;  // reads the plot, the range and the switches
  TFVarDll* PDDllF;

  // Window fields of the ranges, the plot and the read-out.
  int32_t IDy1 = 0;
  double Dy1 = 5.0;  // amperes per division in force
  double Dy = 5.0;   // of the selected range, written by CalDy1
  uint16_t rn = 0;
  ResponsePlot plot_;  // i1, Ir2, Ij2 and the point records ValFreq

  ui::Thread::Link engine_;    // the sweep engine of the last power-on
  bool startPending_ = false;  // power-on waits for the previous engine to end
  std::unique_ptr<TFMesureScreenTools> screenTools_;  // menu, markers, reference

  ui::Image* Image1 = nullptr;
  ui::Label* Volts1 = nullptr;
  ui::Label* DPos = nullptr;
  ui::Label* Amp = nullptr;
  ui::Label* Fre = nullptr;
  ui::Label* Ang = nullptr;
  ui::StatusBar* Erreur = nullptr;
  ui::GroupBox* GroupBox3 = nullptr;
  ui::Label* Pow1 = nullptr;
  ui::TransparentButton* AM = nullptr;
  ui::GroupBox* GroupBox2 = nullptr;
  ui::CheckBox* log1 = nullptr;
  ui::TransparentButton* DivW = nullptr;
  ui::DialKnob* CurRotaV1 = nullptr;
  ui::Led* V50LED = nullptr;
  ui::GroupBox* PoVI = nullptr;
  ui::Led* LED1 = nullptr;
  ui::TransparentButton* Reset = nullptr;
  ui::DialKnob* V50A1 = nullptr;
  ui::GroupBox* Freq = nullptr;
  ui::CheckBox* Lineaire = nullptr;
  ui::Led* JvLED1 = nullptr;
  ui::Label* Operat = nullptr;
  ui::DialKnob* BoutOperat = nullptr;
};

}  // namespace kv
