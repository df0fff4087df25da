// TFMesure: the response plot (one point per message 0x400 from the sweep engine) and the
// cursor read-out of the point under the mouse. The drawing and the point records are the
// portable ResponsePlot; this file feeds it the window's settings and its screen.
#include "freqmeter/TFMesure.h"
#include "freqmeter/TFMesureScreenTools.h"

#include <bit>
#include <cstdint>

#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "ui/App.h"
#include "ui/Image.h"
#include "ui/ImageCanvas.h"

namespace kv {

// Window thread, while the engine waits in its SendMessageW. wParam and lParam carry the
// single-precision bit patterns of the real and imaginary parts in their low 32 bits.
LRESULT TFMesure::WMAffMesTd(WPARAM wp, LPARAM lp) {
  const float re = std::bit_cast<float>(static_cast<uint32_t>(wp));
  const float im = std::bit_cast<float>(static_cast<uint32_t>(lp));

  PlotSettings settings;
  settings.Ipos1 = PDDllF->Ipos1;
  settings.Dy1 = Dy1;
  settings.Fq = PDDllF->Fq;
  settings.iHaut = PDDllF->iHaut;
  settings.axis = linearChecked() ? FrequencyAxis::Linear : FrequencyAxis::Logarithmic;
  settings.scale = (log1 && log1->checked()) ? AmplitudeScale::Logarithmic : AmplitudeScale::Linear;

  {
    ui::PaintRound round;  // the screen and the read-outs over it painted once, at its end
    {
      ui::Image::Batch batch(Image1);  // both segments as one repaint
      ui::ImageCanvas canvas(Image1, module::instance());
      plot_.addPoint(re, im, settings, canvas);
    }
    if (screenTools_) screenTools_->pointDrawn();
  }

  // Clicks, knob moves and the read-out stay live while the engine waits for this point.
  ui::processMessages();
  return 0;
}

void TFMesure::Image1MouseMove(int x, int /*y*/) {
  const auto texts = cursorReadOut(plot_.ValFreq, x, decimalSeparator());
  if (!texts) return;
  if (Amp) Amp->setCaption(std::wstring(texts->Amp.begin(), texts->Amp.end()));
  if (Fre) Fre->setCaption(std::wstring(texts->Fre.begin(), texts->Fre.end()));
  if (Ang) Ang->setCaption(std::wstring(texts->Ang.begin(), texts->Ang.end()));
}

}  // namespace kv
