// Image: a 32-bit DIB section canvas, bitmap resources loaded into it, painted on
// WM_PAINT, and the pixel copy that tests and tools read.
#include "ui/Image.h"

#include "ui/App.h"
#include "ui/ControlIds.h"

#include <algorithm>
#include <windowsx.h>

namespace kv::ui {
namespace {

// Drawing lands in a DIB that stays selected in a memory DC, and changed() turns an altered
// picture rectangle into a client rectangle that is repainted at once or gathered by a Batch. GDI
// may queue its drawing, so bits_ is touched directly only after GdiFlush. create() makes the
// surface before the window, so canvas calls need a successful create() first. Loading keeps the
// decoded resource and drawn_ records what was drawn over it, so that a reload repaints just that
// part. An overlay is composed into a separate vector and leaves the canvas as it was.
uint32_t toPixel(Color c) {  // COLORREF 0x00BBGGRR to DIB 0x00RRGGBB
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A top-down 32-bit DIB section of width x height, the canvas's format, and its pixels in
// `bits` (null when it cannot be made).
HBITMAP topDown32(int width, int height, void*& bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  bits = nullptr;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The bitmap `bmp` as a 32-bit DIB like the canvas (null when it cannot be made): a
// reload is then a plain copy, where a 4-bit picture would be converted pixel by pixel
// at every reload.
HBITMAP inCanvasFormat(HBITMAP bmp) {
  BITMAP info{};
  if (!GetObjectW(bmp, sizeof info, &info)) return nullptr;
  const int w = info.bmWidth, h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  void* bits = nullptr;
  HBITMAP out = topDown32(w, h, bits);
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  if (out && from && to) {
    HGDIOBJ oldFrom = SelectObject(from, bmp), oldTo = SelectObject(to, out);
    BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    GdiFlush();
  } else if (out) {
    DeleteObject(out);
    out = nullptr;
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  return out;
}

}  // namespace

Image::~Image() {
  releaseSurface();
  if (source_) DeleteObject(source_);
}

bool Image::create(const Args& a) {
  args_ = commonArgs(a);
  autoSize_ = a.autoSize == AutoSize::Yes;
  cursor_ = a.cursor;
  doubleBuffered_ = false;  // the picture is its own buffer
  if (!makeSurface(std::max(1, a.width), std::max(1, a.height))) return false;
  fillRect(RECT{0, 0, picW_, picH_}, args_.color);
  return createCustom(L"KvUiImage");
}

bool Image::makeSurface(int width, int height) {
  void* bits = nullptr;
  HBITMAP dib = topDown32(width, height, bits);
  if (!dib) {
    logError("Image::makeSurface", "CreateDIBSection failed", GetLastError());
    return false;
  }
  if (!memDC_) {  // the pen position lives in the DC and survives a new picture
    memDC_ = CreateCompatibleDC(nullptr);
    if (!memDC_) {
      DeleteObject(dib);
      logError("Image::makeSurface", "CreateCompatibleDC failed", GetLastError());
      return false;
    }
  }
  HGDIOBJ previous = SelectObject(memDC_, dib);
  if (dib_) {
    DeleteObject(dib_);  // previous is our old DIB
  } else {
    oldBitmap_ = previous;
  }
  dib_ = dib;
  bits_ = static_cast<uint32_t*>(bits);
  fromSource_ = false;
  picW_ = width;
  picH_ = height;
  if (!pen_) penChanged();
  return true;
}

void Image::releaseSurface() {
  if (memDC_) {
    // The original pen and bitmap go back first: GDI objects must not be deleted while selected
    // into a DC.
    if (oldPen_) SelectObject(memDC_, oldPen_);
    if (oldBitmap_) SelectObject(memDC_, oldBitmap_);
    DeleteDC(memDC_);
  }
  if (pen_) DeleteObject(pen_);
  if (dib_) DeleteObject(dib_);
  memDC_ = nullptr;
  pen_ = nullptr;
  dib_ = nullptr;
  bits_ = nullptr;
}

bool Image::loadBitmapResource(HMODULE module, const wchar_t* name) {
  const bool same = source_ && module == sourceModule_ && name && sourceName_ == name;
  if (!same) {
    auto* loaded = static_cast<HBITMAP>(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!loaded) {
      logError("Image::loadBitmapResource", "LoadImageW failed", GetLastError());
      return false;
    }
    HBITMAP bmp = inCanvasFormat(loaded);
    DeleteObject(loaded);
    if (!bmp) {
      logError("Image::loadBitmapResource", "no 32-bit copy of the bitmap", GetLastError());
      return false;
    }
    if (source_) DeleteObject(source_);
    source_ = bmp;
    sourceModule_ = module;
    sourceName_ = name;
  }
  BITMAP info{};
  GetObjectW(source_, sizeof info, &info);
  const int w = info.bmWidth, h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  if ((w != picW_ || h != picH_) && !makeSurface(w, h)) return false;
  // Reloading the picture that is already there only undoes what was drawn since: that is
  // all that is copied and all that changes on the screen (the labels over the rest need
  // no repaint).
  const RECT full{0, 0, w, h};
  const RECT undone = same && fromSource_ ? drawn_ : full;
  HDC src = CreateCompatibleDC(memDC_);
  HGDIOBJ old = SelectObject(src, source_);
  BitBlt(memDC_, undone.left, undone.top, undone.right - undone.left, undone.bottom - undone.top, src, undone.left,
         undone.top, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  GdiFlush();
  if (autoSize_) setSize(w, h);
  changed(undone);
  drawn_ = RECT{};
  fromSource_ = true;
  return true;
}

bool Image::setPictureSize(int width, int height, Color fill) {
  if (width < 1 || height < 1) return false;
  if ((width != picW_ || height != picH_) && !makeSurface(width, height)) return false;
  fillRect(RECT{0, 0, width, height}, fill);
  if (autoSize_) setSize(width, height);
  return true;
}

void Image::penChanged() {
  HPEN pen = CreatePen(PS_SOLID, 1, penColor_);
  // The new pen is selected before the old one is deleted, as the old one is in use by the DC
  // until then. The first call has no pen of ours to delete and keeps the DC's original for
  // releaseSurface().
  HGDIOBJ previous = SelectObject(memDC_, pen);
  if (pen_) {
    DeleteObject(pen_);
  } else {
    oldPen_ = previous;
  }
  pen_ = pen;
}

void Image::setPenColor(Color c) {
  if (c == penColor_ && pen_) return;
  penColor_ = c;
  penChanged();
}

void Image::moveTo(int x, int y) { MoveToEx(memDC_, x, y, nullptr); }

void Image::lineTo(int x, int y) {
  POINT from = penPos();
  LineTo(memDC_, x, y);
  // The extra 1 keeps horizontal and vertical lines from giving an empty rectangle, which
  // UnionRect would ignore: a line from (2,5) to (6,5) gives {2,5,7,6}.
  RECT r{std::min<int>(from.x, x), std::min<int>(from.y, y), std::max<int>(from.x, x) + 1,
         std::max<int>(from.y, y) + 1};
  changed(r);
}

POINT Image::penPos() const {
  POINT p{0, 0};
  GetCurrentPositionEx(memDC_, &p);
  return p;
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= picW_ || y >= picH_) return CLR_INVALID;
  GdiFlush();
  // Rows have no padding at 32 bits per pixel, so y * picW_ + x is the index. The value is
  // 0x00RRGGBB and is turned back into a COLORREF: 0x00FF8000 becomes RGB(255,128,0).
  uint32_t v = bits_[static_cast<size_t>(y) * static_cast<size_t>(picW_) + static_cast<size_t>(x)];
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void Image::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= picW_ || y >= picH_) return;
  GdiFlush();
  bits_[static_cast<size_t>(y) * static_cast<size_t>(picW_) + static_cast<size_t>(x)] = toPixel(c);
  changed(RECT{x, y, x + 1, y + 1});
}

void Image::fillRect(const RECT& r, Color c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(memDC_, &r, b);
  DeleteObject(b);
  changed(r);
}

void Image::changed(const RECT& r) {
  // Noted even before the window exists and while a batch is open, as the next reload relies on
  // it; only the repaint depends on those.
  UnionRect(&drawn_, &drawn_, &r);
  if (!hwnd_ || picW_ < 1 || picH_ < 1) return;
  const int cw = args_.width, ch = args_.height;
  RECT c = r;
  if (cw != picW_ || ch != picH_) {  // stretched: scale, round outwards
    // For a picture 100 wide in a control 50 wide, columns 3 to 4 give left 3*50/100 = 1 and right
    // (4*50+99)/100+1 = 3, so no touched client pixel is missed.
    c.left = r.left * cw / picW_;
    c.top = r.top * ch / picH_;
    c.right = (r.right * cw + picW_ - 1) / picW_ + 1;
    c.bottom = (r.bottom * ch + picH_ - 1) / picH_ + 1;
  }
  if (batchDepth_ > 0) {
    UnionRect(&pending_, &pending_, &c);
    return;
  }
  repaint(c);
}

void Image::repaint(const RECT& client) {
  GdiFlush();  // the canvas's drawing is in the picture before it is shown
  repaintArea(client);
}

Image::Batch::Batch(Image* image) : image_(image) {
  if (image_) ++image_->batchDepth_;
}

Image::Batch::~Batch() {
  // An inner batch only lowers the depth. pending_ is emptied before the repaint so that the next
  // batch starts afresh; a batch without changes leaves it empty and repaint() returns at once.
  // The image must outlive the batch.
  if (!image_ || --image_->batchDepth_ > 0) return;
  const RECT pending = image_->pending_;
  image_->pending_ = RECT{};
  image_->repaint(pending);
}

void Image::setOverlay(std::function<void(uint32_t*, int, int)> compose) {
  overlay_ = std::move(compose);
  overlayChanged();
}

void Image::overlayChanged() {
  // The whole picture, and the labels over it that show it as their backdrop.
  if (hwnd_) repaint(RECT{0, 0, args_.width, args_.height});
}

// The returned reference is to a member that the next call refills, and painting with an overlay
// is such a call, so copy the pixels to keep them.
const std::vector<uint32_t>& Image::composedPixels() {
  GdiFlush();
  composed_.assign(bits_, bits_ + static_cast<size_t>(picW_) * static_cast<size_t>(picH_));
  if (overlay_ && !composed_.empty()) overlay_(composed_.data(), picW_, picH_);
  return composed_;
}

void Image::paint(HDC dc, const RECT& client) {
  if (overlay_ && bits_) {
    const std::vector<uint32_t>& px = composedPixels();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = picW_;
    bi.bmiHeader.biHeight = -picH_;  // top-down, as the canvas
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their
    // colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, picW_, picH_, px.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  GdiFlush();
  if (client.right == picW_ && client.bottom == picH_) {
    BitBlt(dc, 0, 0, picW_, picH_, memDC_, 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, client.right, client.bottom, memDC_, 0, 0, picW_, picH_, SRCCOPY);
  }
}

HCURSOR Image::cursor() const {
  HCURSOR c = systemCursor(cursor_);
  return c ? c : CustomControl::cursor();
}

bool Image::handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case kImageGetDib:
      GdiFlush();
      copy_.assign(bits_, bits_ + static_cast<size_t>(picW_) * static_cast<size_t>(picH_));
      *result = reinterpret_cast<LRESULT>(copy_.data());
      return true;
    case kImageGetComposedDib:
      *result = reinterpret_cast<LRESULT>(composedPixels().data());
      return true;
    case kImageGetSize:
      *result = MAKELONG(picW_, picH_);
      return true;
    case WM_MOUSEMOVE:
      mouseKeys_ = static_cast<unsigned>(wp);
      if (onMouseMove) onMouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      *result = 0;
      return true;
    case WM_LBUTTONDOWN:
      if (onMouseDown) onMouseDown(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), static_cast<unsigned>(wp));
      *result = 0;
      return true;
    case WM_MOUSELEAVE:
      if (onMouseLeave) onMouseLeave();
      *result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace kv::ui
