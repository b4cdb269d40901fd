// The frame buffer and the drawing primitives, with expected pixels worked out by hand.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenResources.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;
constexpr std::uint32_t kInk = 0x00123456;

// Every pixel of the frame that is not 0.
Pixels Painted() {
  Pixels out;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      if (scr_pixel(x, y) != 0) out.insert({x, y});
  return out;
}

class ScreenDraw : public ::testing::Test {
 protected:
  void SetUp() override { scr_reset_state(); }
  void TearDown() override { scr_reset_state(); }
};

TEST_F(ScreenDraw, LinesVisitTheirBresenhamPixels) {
  struct Case {
    int x0, y0, x1, y1;
    Pixels expected;
  } cases[] = {
      {10, 10, 13, 11, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
      {13, 11, 10, 10, {{13, 11}, {12, 11}, {11, 10}, {10, 10}}},
      {5, 5, 5, 8, {{5, 5}, {5, 6}, {5, 7}, {5, 8}}},
      {5, 5, 7, 7, {{5, 5}, {6, 6}, {7, 7}}},
      {3, 4, 3, 4, {{3, 4}}},
      {-2, 0, 1, 0, {{0, 0}, {1, 0}}},  // clipped to the frame
  };
  for (const Case& c : cases) {
    scr_reset_state();
    EXPECT_EQ(scr_draw_line(c.x0, c.y0, c.x1, c.y1, nullptr, kInk, 0), 0);
    EXPECT_EQ(Painted(), c.expected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

TEST_F(ScreenDraw, ASavedLineStopsAtTheLimitAndRestores) {
  scr_frame()[20 * kFrameWidth + 11] = 7;  // something to save
  std::uint32_t save[11] = {};
  scr_set_line_save_limit(3);
  EXPECT_EQ(scr_draw_line(10, 20, 20, 20, save, kInk, 1), 3);
  EXPECT_EQ(Painted(), (Pixels{{10, 20}, {11, 20}, {12, 20}}));
  EXPECT_EQ(save[0], 0u);
  EXPECT_EQ(save[1], 7u);
  scr_draw_line(10, 20, 20, 20, save, kInk, 0);
  EXPECT_EQ(Painted(), (Pixels{{11, 20}}));
  scr_set_line_save_limit(0);
  EXPECT_EQ(scr_draw_line(10, 20, 20, 20, save, kInk, 1), 11);
}

TEST_F(ScreenDraw, CirclesAndDiscs) {
  scr_draw_circle(Circle{50, 50, 1, kInk});
  EXPECT_EQ(Painted(), (Pixels{{50, 51}, {50, 49}, {51, 50}, {49, 50}}));
  scr_reset_state();
  scr_draw_circle(Circle{50, 50, 0, kInk});
  EXPECT_TRUE(Painted().empty());
  // Radius 3: the axis points, then (1, 3), (3, 1) and (2, 2) in every octant.
  scr_draw_circle(Circle{50, 50, 3, kInk});
  Pixels expected;
  for (auto [x, y] : {std::pair{0, 3}, {1, 3}, {2, 2}, {3, 1}})
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        expected.insert({50 + sx * x, 50 + sy * y});
        expected.insert({50 + sx * y, 50 + sy * x});
      }
  EXPECT_EQ(Painted(), expected);
  EXPECT_EQ(expected.size(), 16u);

  scr_reset_state();
  scr_fill_circle(Circle{50, 50, 3, kInk}, 0x99);
  EXPECT_EQ(scr_pixel(50, 47), kInk);   // top row: outline only
  EXPECT_EQ(scr_pixel(50, 53), kInk);
  EXPECT_EQ(scr_pixel(50, 48), 0x99u);  // inside
  EXPECT_EQ(scr_pixel(47, 50), kInk);   // outline keeps its colour
  EXPECT_EQ(scr_pixel(48, 50), 0x99u);
  EXPECT_EQ(scr_pixel(46, 50), 0u);
  EXPECT_EQ(scr_pixel(48, 48), kInk);   // (2, 2) is an outline point
}

TEST_F(ScreenDraw, SquarePathPoints) {
  struct Case {
    float angle;
    Point expected;
  } cases[] = {
      {0, {100, 56}},  {10, {110, 56}}, {45, {144, 56}},  {90, {144, 100}},
      {180, {100, 144}}, {270, {56, 100}}, {359, {100, 56}},
      {360, {-1, -1}}, {-1, {-1, -1}},
  };
  for (const Case& c : cases) {
    Point p{-1, -1};
    scr_square_point(Circle{100, 100, 45, 0}, p, c.angle);
    EXPECT_EQ(p.x, c.expected.x) << c.angle;
    EXPECT_EQ(p.y, c.expected.y) << c.angle;
  }
}

TEST_F(ScreenDraw, WalksAre4ConnectedAndVisitDxPlusDyCells) {
  struct Case {
    int x, y, dx, dy;
  } cases[] = {{0, 0, 3, 1}, {0, 0, 1, 3}, {5, 5, -4, 2}, {0, 0, 3, 3}, {2, 2, 0, -3}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    std::vector<Point> cells;
    scr_walk_line(c.x, c.y, c.dx, c.dy,
                  [](int x, int y, void* out) { static_cast<std::vector<Point>*>(out)->push_back({x, y}); },
                  &cells);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(std::abs(c.dx) + std::abs(c.dy)));
    if (cells.empty()) continue;
    EXPECT_EQ(cells[0].x, c.dx < 0 ? c.x - 1 : c.x);
    EXPECT_EQ(cells[0].y, c.y);
    for (std::size_t i = 1; i < cells.size(); ++i)
      EXPECT_EQ(std::abs(cells[i].x - cells[i - 1].x) + std::abs(cells[i].y - cells[i - 1].y), 1);
  }
  std::vector<Point> cells;
  scr_walk_line(0, 0, 3, 1,
                [](int x, int y, void* out) { static_cast<std::vector<Point>*>(out)->push_back({x, y}); },
                &cells);
  EXPECT_EQ(cells.back().x, 2);
  EXPECT_EQ(cells.back().y, 1);
}

TEST_F(ScreenDraw, ScrollingMovesExactlyTheRectangle) {
  struct Case {
    int direction;
    Point from, to;
    Rect vacated;
  } cases[] = {
      {0, {3, 10}, {3, 126}, {0, 0, 9, 115}},
      {1, {3, 130}, {3, 14}, {0, 84, 9, 199}},
      {2, {3, 10}, {119, 10}, {0, 0, 115, 199}},
  };
  for (const Case& c : cases) {
    scr_reset_state();
    const Rect r = c.direction == 2 ? Rect{0, 0, 199, 199} : Rect{0, 0, 9, 199};
    scr_frame()[c.from.y * kFrameWidth + c.from.x] = kInk;
    scr_frame()[300 * kFrameWidth + 3] = kInk;  // outside: stays
    scr_scroll_rect(r, c.direction, 0x55);
    EXPECT_EQ(scr_pixel(c.to.x, c.to.y), kInk) << c.direction;
    EXPECT_EQ(scr_pixel(c.vacated.x0, c.vacated.y0), 0x55u) << c.direction;
    EXPECT_EQ(scr_pixel(c.vacated.x1, c.vacated.y1), 0x55u) << c.direction;
    EXPECT_EQ(scr_pixel(3, 300), kInk);
  }
  scr_reset_state();
  scr_scroll_rect(Rect{0, 0, 9, 9}, 4, 0x55);
  EXPECT_TRUE(Painted().empty());
  scr_scroll_rect(Rect{0, 0, 9, 9}, 3, 0x55);  // narrower than a step: all vacated
  EXPECT_EQ(Painted().size(), 100u);
}

TEST_F(ScreenDraw, RunListsPaintRowsAndStop) {
  const std::int16_t runs[] = {1, 3, 0, 2, 5, -1, 7};
  scr_paint_runs(Rect{10, 20, 0, 0}, runs, kInk);
  EXPECT_EQ(Painted(), (Pixels{{10, 20}, {12, 20}, {14, 22}}));
  scr_reset_state();
  const std::int16_t cut[] = {2, 0};  // a move without its distance ends the list
  scr_paint_runs(Rect{10, 20, 0, 0}, cut, kInk);
  EXPECT_EQ(Painted(), (Pixels{{11, 20}}));
}

TEST_F(ScreenDraw, GlyphBitsRunFromTheBottomRowLeastSignificantFirst) {
  scr_set_text_colour(kInk);
  const std::uint8_t bits[] = {0x31};  // bottom row 1 0 0, top row 0 1 1
  scr_draw_glyph(bits, 2, 3, 5, 10);
  EXPECT_EQ(Painted(), (Pixels{{5, 10}, {6, 9}, {7, 9}}));
  scr_reset_state();
  scr_set_text_colour(kInk);
  const std::uint8_t nine[] = {0x00, 0x01};  // the ninth bit: top row, right column
  scr_draw_glyph(nine, 3, 3, 0, 2);
  EXPECT_EQ(Painted(), (Pixels{{2, 0}}));
}

class ScreenText : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
    scr_set_text_colour(kInk);
    scr_set_style(0);
  }
  ScreenTestSet t_;
};

TEST_F(ScreenText, WidthAndHeightOfTexts) {
  // Style 0: 1 before and after each 4-pixel glyph, 1 above and below each 7-row line.
  EXPECT_EQ(scr_text_width("AB", 0), 12);
  EXPECT_EQ(scr_text_width("AB\nCDE", 0), 12);
  EXPECT_EQ(scr_text_width("A\x01" "B", 0), 12);  // code 1 has no glyph
  EXPECT_EQ(scr_text_height("", 0), 0);
  EXPECT_EQ(scr_text_height("AB", 0), 9);
  EXPECT_EQ(scr_text_height("A\nB\n", 0), 27);
  EXPECT_EQ(scr_text_width("AB", 19), 6);
}

TEST_F(ScreenText, TextWrapsByCharacterAndStopsBelowTheRectangle) {
  // Room for two glyphs a line: A at 1-4, B at 7-10; C wraps to the next line.
  scr_draw_text("ABC", Rect{0, 0, 12, 100}, 0, 0);
  EXPECT_EQ(scr_pixel(1, 1), kInk);
  EXPECT_EQ(scr_pixel(7, 7), kInk);
  EXPECT_EQ(scr_pixel(13, 1), 0u);
  EXPECT_EQ(scr_pixel(1, 10), kInk);  // C on line 2: rows 10-16
  EXPECT_EQ(scr_pixel(1, 16), kInk);
  scr_reset_state();
  t_.Init(0);
  scr_set_text_colour(kInk);
  scr_draw_text("ABC", Rect{0, 0, 12, 15}, 0, 0);  // line 2 would end at row 16
  EXPECT_EQ(scr_pixel(1, 10), 0u);
  EXPECT_EQ(scr_pixel(1, 1), kInk);
}

TEST_F(ScreenText, LineFeedsReturnToTheLeftEdgeAndMissingGlyphsTakeNoRoom) {
  scr_draw_text("A\n\x01" "B", Rect{20, 0, 200, 100}, 6, 0);
  EXPECT_EQ(scr_pixel(27, 1), kInk);  // A at x0 + dx + before
  EXPECT_EQ(scr_pixel(21, 10), kInk); // B at x0 + before on line 2
  EXPECT_EQ(scr_pixel(26, 10), 0u);
}

TEST_F(ScreenText, AZeroLineHeightEndsTextDrawing) {
  t_.set.fonts["box.fnt"] = screenres::BoxFont(0, 4, {65});
  t_.set.styles[0][0] = screenres::StyleSpec{0, 0, 0, 0, 0};
  t_.Write();
  ASSERT_EQ(t_.Init(0), 1);
  scr_draw_text("AAAA", Rect{0, 0, 2, 479}, 0, 0);  // a glyph wider than the rectangle
  EXPECT_TRUE(Painted().empty());
}

TEST_F(ScreenText, ACharacterIsCutAtTheRectangleBottom) {
  scr_draw_char('A', Rect{10, 10, 30, 13}, 0);  // 4 rows of 7; bottom row at 13 - below
  EXPECT_EQ(scr_pixel(11, 12), kInk);
  EXPECT_EQ(scr_pixel(11, 9), kInk);
  EXPECT_EQ(scr_pixel(11, 13), 0u);
  EXPECT_EQ(scr_pixel(11, 8), 0u);
  scr_reset_state();
  t_.Init(0);
  scr_set_text_colour(kInk);
  scr_draw_char('A', Rect{10, 10, 14, 30}, -3);  // needs 6 columns, has 5: not drawn
  scr_draw_char('\x01', Rect{10, 10, 30, 30}, 0);  // no glyph
  EXPECT_TRUE(Painted().empty());
  scr_draw_char('A', Rect{10, 10, 15, 30}, 0);
  EXPECT_EQ(scr_pixel(11, 11), kInk);  // rows from y0 + below
  EXPECT_EQ(scr_pixel(11, 17), kInk);
  EXPECT_EQ(scr_pixel(11, 18), 0u);
}

TEST_F(ScreenText, TextBoxesAlign) {
  // 0x44: each line centred by its own width in a 30-pixel box; 0x40: the block centred.
  scr_draw_text_box("A\nABC", Rect{0, 0, 29, 39}, 0x44);
  // Height 18: offset (40 - 18) / 2 = 11. Line 1 (6 wide): room 12; line 2 (18): room 6.
  EXPECT_EQ(scr_pixel(13, 12), kInk);
  EXPECT_EQ(scr_pixel(12, 12), 0u);
  EXPECT_EQ(scr_pixel(7, 21), kInk);
  EXPECT_EQ(scr_pixel(6, 21), 0u);
  scr_reset_state();
  t_.Init(0);
  scr_set_text_colour(kInk);
  scr_set_fill_colour(0x77);
  scr_draw_text_box("AB", Rect{0, 0, 29, 39}, 0x100 | 0x20 | 0x02);  // bottom, right, filled
  EXPECT_EQ(scr_pixel(0, 0), 0x77u);
  EXPECT_EQ(scr_pixel(29, 38), 0x77u);  // space after B
  EXPECT_EQ(scr_pixel(28, 38), kInk);   // B's last column, bottom row
  EXPECT_EQ(scr_pixel(28, 39), 0x77u);  // the line's space below
  EXPECT_EQ(scr_pixel(19, 32), kInk);   // A's first column, top row
}

}  // namespace
