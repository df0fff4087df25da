// A picture drawn line by line: the portable ui::LineCanvas over a ui::Image (the meters'
// instrument screens). reloadScreen puts the screen bitmap resource back
// (which clears any trace); the pen and the two line primitives draw with GDI on the
// image's canvas, so a line-to stops short of its end point as the logic expects.
// Window thread only: the image belongs to the window's thread.
#pragma once

#include "plugin/WinSupport.h"
#include "ui/core/LineCanvas.h"

namespace kv::ui {

class Image;

// The screen bitmap of both meters.
inline constexpr const wchar_t* kScreenBitmap = L"OSCILLO";

class ImageCanvas final : public LineCanvas {
 public:
  // `image` is not ours and must outlive the canvas (a form owns it); null draws nothing.
  // `module` holds the bitmap resource `bitmap` (not ours either).
  ImageCanvas(Image* image, HMODULE module, const wchar_t* bitmap = kScreenBitmap)
      : image_(image), module_(module), bitmap_(bitmap) {}

  // Keeps the current picture when the resource cannot be loaded (the image logs it).
  void reloadScreen() override;
  void setPen(uint32_t colour) override;
  void moveTo(int32_t x, int32_t y) override;
  void lineTo(int32_t x, int32_t y) override;

  // False when the last reloadScreen could not load the bitmap.
  bool screenLoaded() const { return loaded_; }

 private:
  Image* image_;           // not ours
  HMODULE module_;         // not ours
  const wchar_t* bitmap_;  // resource name, static storage
  bool loaded_ = true;
};

}  // namespace kv::ui
