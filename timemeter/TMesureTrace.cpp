// The engine's messages to the time-domain meter window: the time-base follow-up before
// each point (0x401) and one point (0x400). Both run on the window's thread while the
// sending thread waits, so they use the context record without a lock. The drawing itself
// is the portable trace logic (timemeter/core/Trace.h) over the window's canvas; a point
// allocates nothing beyond its read-out texts.
#include "plugin/DynArray.h"
#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "timemeter/EngineReport.h"
#include "timemeter/TMesure.h"
#include "timemeter/TMesureScreenTools.h"
#include "timemeter/core/Scales.h"
#include "timemeter/core/Trace.h"
#include "ui/App.h"
#include "ui/Image.h"

namespace kv {

ui::ImageCanvas& TMesure::screen() {
  if (!screenBound_) {
    screen_ = ui::ImageCanvas(Image1, module::instance());
    screenBound_ = true;
  }
  return screen_;
}

// wParam 0, lParam 0. With the external time base the time per division follows element 1
// of the parameter vector (kept when the vector has no such element); a changed time base
// clears the screen.
LRESULT TMesure::WMAffLedMe(WPARAM, LPARAM) {
  if (!created_) return 0;
  TVarDll& rec = *PDDllF;
  std::optional<double> parameter1;
  double value = 0;
  if (DynVar<double>(rec.Parms).read(param::ExternalTimeBase, value)) parameter1 = value;
  const double before = rec.Dt;
  ui::PaintRound round;  // a cleared screen is one paint, at the end
  const TimeBaseLed led = followTimeBase(rec, parameter1, screen());
  TosciLED1->setLit(led == TimeBaseLed::Lit);
  if (rec.Dt != before && screenTools_) screenTools_->screenCleared();  // a new time base, a new screen
  return 0;
}

// Low 32 bits of wParam: the single-precision bit pattern of the current (0 from the
// playback thread, whose point comes from the file). Dxt2 and Dt are in the record.
LRESULT TMesure::WMAffMesTd(WPARAM wParam, LPARAM) {
  if (!created_) return 0;
  if (wParam == 0 && latePlaybackRequest()) return 0;
  TVarDll& rec = *PDDllF;
  rec.ri = static_cast<uint32_t>(wParam & 0xFFFFFFFFu);
  if (!recordingStep()) return 0;  // playback has ended: this point is not drawn

  // The read-outs and the screen below them are painted once each when the point is
  // drawn, before the message loop below runs.
  {
    ui::PaintRound round;
    // The read-out shows the true current: the log display below rewrites r1. The
    // captions are built in reused buffers and repainted only when their text changes.
    const std::u16string current = mun(rec.r1, decimalSeparator());
    currentText_.assign(current.begin(), current.end());
    currentText_ += L'A';
    Edit1->setCaption(currentText_);
    const TraceSettings settings{log1->checked() ? TraceScale::Logarithmic : TraceScale::Linear,
                                 TypeAffi->checked() ? TraceSweep::Cyclic : TraceSweep::Scrolling};
    const std::u16string clock = localClockText(rec.Dxt2);
    clockText_.assign(clock.begin(), clock.end());
    Tps->setCaption(clockText_);
    const float trueCurrent = rec.r1;  // the log display below rewrites r1
    {
      // The whole point is one repaint of the union of what it changed.
      ui::Image::Batch batch(Image1);
      drawTracePoint(rec, settings, screen());
    }
    if (screenTools_) screenTools_->pointDrawn(rec.Dxt2, rec.Dt, trueCurrent, settings.sweep);
  }

  // Clicks and knob moves stay live while the engine waits. A close accepted in here
  // deletes this window, so nothing of it may be touched afterwards.
  ui::processMessages();
  return 0;
}

}  // namespace kv
