// An image with a canvas: a 32-bit top-down DIB section selected into a memory DC,
// painted to the control on WM_PAINT (stretched when the control's size differs from the
// picture's). loadBitmapResource replaces the picture by a bitmap resource; with auto
// size the control takes the picture's size. The canvas draws with GDI (MoveToEx/LineTo:
// a line-to draws up to, not including, its end point and leaves the pen there).
// kImageGetDib/kImageGetSize (ControlIds.h) give a copy of the pixels to tests and tools.
// Window thread only.
#pragma once

#include "ui/Control.h"
#include "ui/ScreenCursor.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kv::ui {

class Image : public CustomControl {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};
    Color color = clBlack;  // the picture before anything is loaded
    Color fontColor = clWhite;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
    AutoSize autoSize = AutoSize::Yes;  // take the loaded picture's size
    Cursor cursor = Cursor::Default;
  };

  Image() = default;
  ~Image() override;
  bool create(const Args& args);

  // Replaces the picture by the bitmap resource `name` of `module` (drawn at its own size)
  // and repaints. The decoded resource is kept, so reloading the same one only copies it.
  // Returns false, keeping the picture, when the resource cannot be loaded.
  bool loadBitmapResource(HMODULE module, const wchar_t* name);
  // A blank picture of that size in `fill`.
  bool setPictureSize(int width, int height, Color fill);
  int pictureWidth() const { return picW_; }
  int pictureHeight() const { return picH_; }

  // Canvas. Coordinates are picture pixels; drawing outside is clipped.
  void setPenColor(Color c);
  Color penColor() const { return penColor_; }
  void moveTo(int x, int y);
  void lineTo(int x, int y);
  POINT penPos() const;
  Color pixel(int x, int y) const;  // CLR_INVALID outside
  void setPixel(int x, int y, Color c);
  void fillRect(const RECT& r, Color c);
  // The canvas DC for other GDI drawing; call changed(r) afterwards. We own it.
  HDC canvasDC() const { return memDC_; }
  // Schedules the repaint of picture rectangle `r`, and of the transparent controls over
  // it; inside a Batch, only notes it.
  void changed(const RECT& r);

  // The drawing of one handler as one repaint: while a Batch lives, changes are gathered
  // and the outermost one's end repaints their union once (a repaint per line-to would
  // cost round trips to the window server for every segment). Null image: no effect.
  // Inside a PaintRound the repaint is the round's.
  class Batch {
   public:
    explicit Batch(Image* image);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Image* image_;  // not ours
  };

  void setCursor(Cursor c) { cursor_ = c; }

  std::function<void(int x, int y)> onMouseMove;  // client coordinates
  // Left button pressed (`keys`: the MK_ flags of the message) and the mouse gone.
  std::function<void(int x, int y, unsigned keys)> onMouseDown;
  std::function<void()> onMouseLeave;
  // The MK_ flags of the last mouse move (a drag is a move with MK_LBUTTON).
  unsigned mouseKeys() const { return mouseKeys_; }

  // An overlay drawn over a copy of the picture whenever it is shown (painted, copied by
  // composedPixels or kImageGetComposedDib); the picture itself and kImageGetDib stay as
  // the canvas drew them. `compose` gets the copy's 32-bit 0x00RRGGBB pixels, top-down.
  void setOverlay(std::function<void(uint32_t* pixels, int width, int height)> compose);
  // Repaints the whole picture (an overlay changed).
  void overlayChanged();
  // The picture with its overlay, width × height pixels.
  const std::vector<uint32_t>& composedPixels();

 protected:
  void paint(HDC dc, const RECT& client) override;
  bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  HCURSOR cursor() const override;

 private:
  bool makeSurface(int width, int height);
  void releaseSurface();
  void penChanged();
  void repaint(const RECT& client);  // client rectangle, now

  bool autoSize_ = true;
  Cursor cursor_ = Cursor::Default;
  HDC memDC_ = nullptr;          // ours
  HBITMAP dib_ = nullptr;        // ours, selected into memDC_
  HGDIOBJ oldBitmap_ = nullptr;  // memDC_'s original bitmap, not ours
  uint32_t* bits_ = nullptr;     // owned by dib_
  int picW_ = 0, picH_ = 0;
  HPEN pen_ = nullptr;           // ours, selected into memDC_
  HGDIOBJ oldPen_ = nullptr;     // not ours
  Color penColor_ = clBlack;
  HBITMAP source_ = nullptr;     // ours: the last loaded resource
  HMODULE sourceModule_ = nullptr;
  std::wstring sourceName_;
  std::vector<uint32_t> copy_;   // the pixel copy kImageGetDib answers
  RECT drawn_{};                 // picture rectangle changed since the last load
  bool fromSource_ = false;      // the picture is source_ as loaded, but for drawn_
  int batchDepth_ = 0;
  RECT pending_{};               // client rectangle gathered by the open batch; empty: none
  std::function<void(uint32_t*, int, int)> overlay_;
  unsigned mouseKeys_ = 0;
  std::vector<uint32_t> composed_;  // the picture with its overlay
};

}  // namespace kv::ui
