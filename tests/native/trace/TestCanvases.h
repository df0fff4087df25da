// Canvases for the screen-drawing tests and the trace benchmark: one that records every
// call, and one that rasterises into a byte image the size of the screen picture, with the
// picture's black field, grid and axes, and lines that leave out their end point as GDI
// does. Lines of other slopes than horizontal, vertical and diagonal may differ from GDI's
// by a pixel, so tests look at pixels that do not depend on that.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "timemeter/core/TraceCanvas.h"

namespace kv::test {

class RecordingCanvas : public TraceCanvas {
 public:
  enum class Op { Reload, Pen, Move, Line };
  struct Call {
    Op op;
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
    bool operator==(const Call&) const = default;
  };

  void reloadScreen() override { calls.push_back({Op::Reload}); }
  void setPen(uint32_t colour) override { calls.push_back({Op::Pen, 0, 0, colour}); }
  void moveTo(int32_t x, int32_t y) override { calls.push_back({Op::Move, x, y}); }
  void lineTo(int32_t x, int32_t y) override { calls.push_back({Op::Line, x, y}); }

  int count(Op op) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [op](const Call& c) { return c.op == op; }));
  }

  std::vector<Call> calls;
};

inline RecordingCanvas::Call reloadCall() { return {RecordingCanvas::Op::Reload}; }
inline RecordingCanvas::Call penCall(uint32_t c) { return {RecordingCanvas::Op::Pen, 0, 0, c}; }
inline RecordingCanvas::Call moveCall(int32_t x, int32_t y) { return {RecordingCanvas::Op::Move, x, y}; }
inline RecordingCanvas::Call lineCall(int32_t x, int32_t y) { return {RecordingCanvas::Op::Line, x, y}; }

// Pixel values of the raster: a few inks, not a palette.
enum Ink : uint8_t { kBlack = 0, kGrey, kGreen, kWhite, kRed, kOther };

class PixelCanvas : public TraceCanvas {
 public:
  static constexpr int kWidth = 371;
  static constexpr int kHeight = 328;

  PixelCanvas() {
    buildScreen();
    pixels_ = screen_;
  }

  // A freshly loaded picture: the empty screen, pen black at (0, 0).
  void reloadScreen() override {
    pixels_ = screen_;
    penX_ = penY_ = 0;
    ink_ = kBlack;
    ++reloads_;
  }
  void setPen(uint32_t colour) override { ink_ = inkOf(colour); }
  void moveTo(int32_t x, int32_t y) override { penX_ = x; penY_ = y; }

  // Bresenham from the pen position, every pixel but the end point.
  void lineTo(int32_t x1, int32_t y1) override {
    int32_t x = penX_, y = penY_;
    const int32_t dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int32_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int32_t err = dx + dy;
    while (x != x1 || y != y1) {
      plot(x, y);
      const int32_t e2 = 2 * err;
      if (e2 >= dy) { err += dy; x += sx; }
      if (e2 <= dx) { err += dx; y += sy; }
    }
    penX_ = x1;
    penY_ = y1;
  }

  uint8_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * kWidth + x]; }
  uint8_t emptyAt(int x, int y) const { return screen_[static_cast<size_t>(y) * kWidth + x]; }
  int reloads() const { return reloads_; }
  bool isEmpty() const { return pixels_ == screen_; }

 private:
  static uint8_t inkOf(uint32_t colour) {
    switch (colour) {
      case kPenWhite: return kWhite;
      case kPenBlack: return kBlack;
      case kPenRed: return kRed;
      default: return kOther;
    }
  }
  void plot(int32_t x, int32_t y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[static_cast<size_t>(y) * kWidth + x] = ink_;
  }
  void fill(int x0, int y0, int x1, int y1, uint8_t ink) {  // inclusive rectangle
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) screen_[static_cast<size_t>(y) * kWidth + x] = ink;
  }
  // The empty screen picture: black field, grey grid and margin, green axes with ticks.
  void buildScreen() {
    fill(0, 0, kWidth - 1, kHeight - 1, kGrey);
    fill(kWidth - 1, 0, kWidth - 1, kHeight - 1, kWhite);
    fill(0, 0, 359, 300, kBlack);
    for (int row : {30, 60, 90, 120, 180, 210, 240, 270}) fill(0, row, 369, row, kGrey);
    fill(0, 150, 359, 150, kGreen);
    for (int col = 29; col <= 359; col += 30) fill(col, 146, col, 154, kGreen);
    fill(179, 0, 179, 300, kGreen);
    for (int row = 0; row <= 300; row += 30) fill(175, row, 183, row, kGreen);
    fill(0, 300, 3, 300, kGrey);
  }

  std::array<uint8_t, kWidth * kHeight> screen_{};
  std::array<uint8_t, kWidth * kHeight> pixels_{};
  int32_t penX_ = 0, penY_ = 0;
  uint8_t ink_ = kBlack;
  int reloads_ = 0;
};

}  // namespace kv::test
