#include "timemeter/core/ScreenOverlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

struct Pixels {
  std::vector<uint32_t> px = std::vector<uint32_t>(371 * 328, 0u);
  PixelView view() { return {px.data(), 371, 328}; }
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * 371 + static_cast<size_t>(x)]; }
};

// Tests that the reference goes under the live trace: white pixels stay white.
TEST(ScreenOverlay, ReferenceIsDrawnUnderTheLiveTrace) {
  Pixels p;
  p.at(5, 100) = kPixelWhite;
  p.at(6, 100) = 0x808080u;  // grid: the reference goes over it
  const Polyline line{{0, 100}, {10, 100}};
  const uint32_t keep[] = {kPixelWhite};
  drawUnder(p.view(), std::span<const Polyline>(&line, 1), kOverlayReference, keep);
  EXPECT_EQ(p.at(0, 100), kOverlayReference);
  EXPECT_EQ(p.at(10, 100), kOverlayReference);
  EXPECT_EQ(p.at(5, 100), kPixelWhite);
  EXPECT_EQ(p.at(6, 100), kOverlayReference);
  EXPECT_EQ(p.at(11, 100), 0u);
}

TEST(ScreenOverlay, MarkerLineCoversTheScreenHeightOverEverything) {
  Pixels p;
  p.at(42, 150) = kPixelWhite;
  drawMarkerLine(p.view(), 42, kOverlayMarker);
  EXPECT_EQ(p.at(42, 0), kOverlayMarker);
  EXPECT_EQ(p.at(42, 150), kOverlayMarker);
  EXPECT_EQ(p.at(42, 300), kOverlayMarker);
  EXPECT_EQ(p.at(42, 301), 0u);  // the margin below the screen stays
  drawMarkerLine(p.view(), 400, kOverlayMarker);  // outside: nothing, no fault
  drawMarkerLine(p.view(), -1, kOverlayMarker);
}

TEST(ScreenOverlay, OverlayColoursDifferFromEveryScreenColour) {
  for (uint32_t c : {kOverlayMarker, kOverlayReference, kOverlayReferencePhase})
    for (uint32_t screen : {0xFFFFFFu, 0xFF0000u, 0x000000u, 0x808080u, 0x00FF00u, 0xC0C0C0u}) EXPECT_NE(c, screen);
}

// Tests that a held time trace moves with the zero line and rescales with range and log.
TEST(ScreenOverlay, TimeReferenceFollowsZeroLineRangeAndLog) {
  ScreenPoints s;
  for (int n = 1; n <= 3; ++n) s.add(n / 30.0, 1.0, n == 3 ? 100.0f : 1.0f, TraceSweep::Scrolling);
  const TimeReference ref = holdTimeReference(s);
  EXPECT_FALSE(ref.empty());
  auto lines = timeReferenceLines(ref, 1.0, 150, TraceScale::Linear);
  ASSERT_EQ(lines.size(), 1u);  // column 0 holds nothing: the line starts at 1
  EXPECT_EQ(lines[0], (Polyline{{1, 120}, {2, 120}, {3, 0}}));  // 100 A is off the top: clamped
  lines = timeReferenceLines(ref, 1.0, 240, TraceScale::Logarithmic);
  EXPECT_EQ(lines[0], (Polyline{{1, 210}, {2, 210}, {3, 150}}));  // log: 100 A is 3 divisions
  lines = timeReferenceLines(ref, 10.0, 150, TraceScale::Linear);
  EXPECT_EQ(lines[0][0], (std::pair<int32_t, int32_t>{1, 147}));
  EXPECT_TRUE(holdTimeReference(ScreenPoints{}).empty());
  EXPECT_TRUE(timeReferenceLines(TimeReference{}, 1.0, 150, TraceScale::Linear).empty());
}

}  // namespace
}  // namespace kv
