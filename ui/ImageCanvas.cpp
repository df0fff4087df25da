// ui::LineCanvas over a ui::Image: thin forwarding, so that portable drawing logic draws
// through the image's own GDI canvas (its repaint bookkeeping included).
#include "ui/ImageCanvas.h"

#include "ui/Image.h"

namespace kv::ui {

void ImageCanvas::reloadScreen() {
  if (!image_) return;
  loaded_ = image_->loadBitmapResource(module_, bitmap_);
}

void ImageCanvas::setPen(uint32_t colour) {
  // LineCanvas colours are 0x00BBGGRR, the layout of a COLORREF.
  if (image_) image_->setPenColor(static_cast<Color>(colour & 0xFFFFFFu));
}

void ImageCanvas::moveTo(int32_t x, int32_t y) {
  if (image_) image_->moveTo(x, y);
}

void ImageCanvas::lineTo(int32_t x, int32_t y) {
  if (image_) image_->lineTo(x, y);
}

}  // namespace kv::ui
