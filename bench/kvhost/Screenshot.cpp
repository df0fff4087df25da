#include "bench/kvhost/Screenshot.h"

#include "bench/kvhost/OutputFiles.h"

#include <filesystem>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace kv::host {

namespace {

struct Dc {
  HWND w;
  HDC dc;
  ~Dc() { if (dc) ReleaseDC(w, dc); }
};
// A created DC is freed with DeleteDC, whereas one obtained from a window goes back through
// ReleaseDC.
struct MemDc {
  HDC dc;
  ~MemDc() { if (dc) DeleteDC(dc); }
};
struct Bitmap {
  HBITMAP bmp;
  ~Bitmap() { if (bmp) DeleteObject(bmp); }
};

// Called by the encoder with `context` set to the output vector; appending keeps the bytes in
// order over several calls.
void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

}  // namespace

bool saveWindowPng(HWND window, const std::wstring& path, std::string& error) {
  // Paint what is still invalid (labels just changed by the read-out) before the capture.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rc;
  if (!GetWindowRect(window, &rc)) { error = "no window to capture"; return false; }
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) { error = "the window has no size to capture"; return false; }
  Dc screen{window, GetWindowDC(window)};
  MemDc mem{CreateCompatibleDC(screen.dc)};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Bitmap dib{CreateDIBSection(screen.dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0)};
  if (!screen.dc || !mem.dc || !dib.bmp || !bits) { error = "cannot make a bitmap to capture the window"; return false; }
  HGDIOBJ old = SelectObject(mem.dc, dib.bmp);
  // What is on the display (the meter stays on top); PrintWindow when that fails.
  bool ok = BitBlt(mem.dc, 0, 0, w, h, screen.dc, 0, 0, SRCCOPY | CAPTUREBLT) != 0;
  if (!ok) ok = PrintWindow(window, mem.dc, 0) != 0;
  GdiFlush();
  SelectObject(mem.dc, old);
  if (!ok) { error = "cannot capture the window (error " + std::to_string(GetLastError()) + ")"; return false; }

  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  const auto* src = static_cast<const unsigned char*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = src[i + 2];
    rgba[i + 1] = src[i + 1];
    rgba[i + 2] = src[i];
    rgba[i + 3] = 255;
  }
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(appendBytes, &png, w, h, 4, rgba.data(), w * 4)) { error = "cannot encode the PNG"; return false; }
  return writeOutputFile(std::filesystem::path(path), std::string(png.begin(), png.end()), "the picture", error);
}

}  // namespace kv::host
