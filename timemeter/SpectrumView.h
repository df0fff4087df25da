// The spectrum window of the time-domain meter: the amplitude spectrum of the points on
// the screen or of the whole recording (its last run), with a menu bar for the window
// function, the amplitude in A or in dB re 1 A, a logarithmic or linear frequency axis
// and the source; the plot with labelled axes and the peaks marked, and beside it DC, THD
// and the peak list. A recording is read and computed on a thread of its own, so the
// window never waits for a long file; the screen's points (at most 360) are computed on
// the window's thread, at most a few times a second while a run draws them.
//
// Window thread only, but for the worker, which touches only its Job.
#pragma once

#include "plugin/WinSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "screen/core/Spectrum.h"

namespace kv {

class SpectrumView {
 public:
  using TextLookup = std::function<std::wstring(uint16_t)>;
  using ScreenSamples = std::function<std::vector<TimeSample>()>;

  // `owner` is the meter window (not ours); `screen` gives the points on its screen in
  // time order; `recording` the path of its recording file.
  SpectrumView(HWND owner, TextLookup text, ScreenSamples screen, std::function<std::wstring()> recording);
  ~SpectrumView();
  SpectrumView(const SpectrumView&) = delete;
  SpectrumView& operator=(const SpectrumView&) = delete;

  // kCmdSpectrum (show it, computed anew) and its setting commands (ControlIds.h); for
  // kCmdSpectrumSave `path` names the file (null: the save dialog), for
  // kCmdSpectrumRecording a recording file other than the meter's own (null: its own). False when the window
  // cannot be made, the command failed or is not one of them.
  bool run(unsigned command, const wchar_t* path);
  // The screen's points changed: recomputed soon when the screen is the source.
  void screenChanged() { screenDirty_ = true; }

  HWND hwnd() const { return hwnd_; }
  // What kMeterScreenText 3 and 4 answer: empty while computing or when not shown.
  const std::wstring& figures() const { return figures_; }
  const std::wstring& csvText() const { return csv_; }

 private:
  struct Job;  // a recording computed on the worker
  static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(HWND h, UINT msg, WPARAM wp, LPARAM lp);  // proc's body, under the guard
  bool create();
  void recompute();
  void startRecordingJob();
  void stopJob();
  void show(const SeriesResult& series, const Spectrum& s);
  void showProblem(const std::wstring& text);
  void updateMenu();
  void paint(HDC dc);
  void drawPlot(HDC dc, const RECT& r);
  bool save(const wchar_t* path);

  HWND owner_;  // not ours
  TextLookup text_;
  ScreenSamples screen_;
  std::function<std::wstring()> recording_;
  std::wstring recordingPath_;  // a recording named by the command; empty: the meter's
  HWND hwnd_ = nullptr;   // ours
  HMENU menu_ = nullptr;  // the window's menu bar: destroyed with it
  SpectrumWindow window_ = SpectrumWindow::Hann;
  bool db_ = false, logAxis_ = true, wholeRecording_ = false;
  bool screenDirty_ = false;
  std::shared_ptr<Job> job_;  // the worker's, while one runs
  WPARAM generation_ = 0;     // of the last job started
  std::thread worker_;
  Spectrum spectrum_;
  std::wstring figures_, csv_, problem_;
};

}  // namespace kv
