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

namespace kv {
namespace {

TEST(ScaleLabels, CompactNotations) {
  struct Case {
    std::u16string notation, unit, expect;
  };
  const Case cases[] = {
      {u"002.500m", u"A", u"2.5mA"}, {u"-010.000\u00B5", u"A", u"-10\u00B5A"}, {u"500.000m", u"s", u"500ms"},
      {u"1.000K", u"hz", u"1Khz"},   {u"9.325 ", u"hz", u"9.325hz"},          {u"005,250n", u"A", u"5,25nA"},
      {u"1500.000", u"s", u"1500s"},
  };
  for (const Case& c : cases) EXPECT_EQ(compactLabel(c.notation, c.unit), c.expect);
  EXPECT_EQ(compactLabel(u"0.00000f", u"A", true), u"0A");
}

// Tests the labels of the time screen: currents follow the zero line and range, times the
// points drawn in their columns.
TEST(ScaleLabels, TimeLabelsFollowZeroLineRangeAndPoints) {
  ScreenPoints pts;
  for (int i = 1; i <= 400; ++i) pts.add(i * 1e-3 / 30, 1e-3, 0.0f, TraceSweep::Scrolling);  // scrolled 41 columns
  auto labels = timeScaleLabels(pts, 1e-3, 0.005, 150, TraceScale::Linear, u'.');
  ASSERT_EQ(labels.size(), 11u + 5u);
  EXPECT_EQ(labels[0].text, u"25mA");   // row 0: five divisions of 5 mA
  EXPECT_EQ(labels[5].text, u"0A");     // the zero line
  EXPECT_EQ(labels[10].text, u"-25mA");
  EXPECT_EQ(labels[5].y, 141);
  EXPECT_EQ(labels[11].text, u"3.367ms");  // column 60 holds the point of column 101
  labels = timeScaleLabels(pts, 1e-3, 1.0, 60, TraceScale::Logarithmic, u',', true);
  EXPECT_EQ(labels[0].text, u"10A");   // two divisions above the zero line: one decade past the first
  EXPECT_EQ(labels[1].text, u"1A");
  EXPECT_EQ(labels[2].text, u"0A");
  EXPECT_EQ(labels[3].text, u"-1A");
  EXPECT_EQ(labels[5].text, u"-100A");
  EXPECT_EQ(labels[11].text, u"2ms");  // from the sweep's start
  EXPECT_EQ(labels[0].y, 2);
}

TEST(ScaleLabels, GlyphPixelsUnderTheTrace) {
  Pixels p;
  p.at(3, 11) = kPixelWhite;  // on the "1"'s stem
  const ScaleLabel l[] = {{1, 10, u"1A"}};
  const uint32_t keep[] = {kPixelWhite};
  drawLabels(p.view(), l, kOverlayLabel, keep);
  EXPECT_EQ(p.at(3, 10), kOverlayLabel);  // top of the 1: 0x04, the middle column
  EXPECT_EQ(p.at(3, 11), kPixelWhite);
  EXPECT_EQ(p.at(1, 10), 0u);
  EXPECT_EQ(p.at(7 + 1, 10), kOverlayLabel);  // the A begins 6 columns on: 0x0E
  EXPECT_EQ(labelWidth(u"1A"), 11);
  const ScaleLabel r[] = {{359, 0, u"1", LabelAlign::Right}};
  drawLabels(p.view(), r, kOverlayLabel, keep);
  EXPECT_EQ(p.at(357, 0), kOverlayLabel);  // 5 wide ending at 359: the middle is 357
}

TEST(ScreenOverlay, LevelRowsAndTheirInverse) {
  for (TraceScale s : {TraceScale::Linear, TraceScale::Logarithmic})
    for (int32_t row : {0, 40, 120, 150, 200, 300}) EXPECT_EQ(currentRow(rowCurrent(row, 0.002, 150, s), 0.002, 150, s), row);
  EXPECT_EQ(currentRow(1.0, 0.002, 150, TraceScale::Linear), 0);  // clamped
  Pixels p;
  drawLevelMark(p.view(), 100);
  EXPECT_EQ(p.at(0, 100), kOverlayLevel);
  EXPECT_EQ(p.at(2, 100), 0u);  // dotted
  EXPECT_EQ(p.at(350, 100), kOverlayLevel);
  EXPECT_EQ(p.at(358, 98), kOverlayLevel);  // the tab
  EXPECT_EQ(p.at(360, 100), 0u);
}

}  // namespace
}  // namespace kv
