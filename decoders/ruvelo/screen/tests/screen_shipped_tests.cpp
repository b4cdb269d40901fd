// The screen resource set that the build writes into the program folder: it loads in
// both languages, every text an item refers to is there, every shipped text can be drawn
// in the styles of the screens, and the glyphs are FreeType's bitmaps.
#include <gtest/gtest.h>

#include <set>

#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "runtime/KLResources.h"
#include "tools/screenres/ScreenResFonts.h"

namespace {

class ShippedSet : public ::testing::Test {
 protected:
  void SetUp() override { KLResources::set_folder(KL_TEST_DIST_DIR); }
  void TearDown() override {
    KLResources::set_folder("");
    scr_reset_state();
  }
  int Init(int language) {
    scr_reset_state();
    return scr_init(language);
  }
};

// The TEXT numbers the item rows name: captions, units, flag and choice texts.
std::set<int> ItemTexts() {
  std::set<int> numbers;
  for (const ItemRow& row : scr_item_table()) {
    const ScreenItem& item = *row.item;
    if (item.captionKind == 0) numbers.insert(item.caption);
    if (!item.value) continue;
    const ValueItem& v = *item.value;
    if (v.unit >= 0) numbers.insert(v.unit);
    if (v.kind == kValueFlag) {
      const auto& f = *static_cast<const FlagFormat*>(v.format);
      numbers.insert({f.clearText, f.setText, f.paramClearText, f.paramSetText});
    }
    if (v.kind == kValueChoice)
      for (const ChoicePair& pair : static_cast<const ChoiceFormat*>(v.format)->pairs)
        numbers.insert(pair.text);
  }
  for (int n = 910; n <= 926; ++n) numbers.insert(n);    // object kinds
  for (int n = 1088; n <= 1094; ++n) numbers.insert(n);  // device names
  numbers.insert({23, 25, 28, 29, 32, 33, 1095, 1096});
  // Scan titles and scan marks, the TCG method and TCG point table texts.
  numbers.insert({379, 380, 1016, 1278, 1279, 1009, 1010, 1011, 1012, 1136});
  numbers.insert({1599, 1600, 1601, 1603, 1604, 1605, 1480, 1345, 2044});
  return numbers;
}

TEST_F(ShippedSet, LoadsInBothLanguagesWithEveryItemText) {
  const std::set<int> numbers = ItemTexts();
  for (int language : {0, 1}) {
    ASSERT_EQ(Init(language), 1) << "error code " << scr_error_code();
    EXPECT_EQ(scr_style_count(), 22);
    EXPECT_NE(scr_color(175), scr_color(176));
    for (int n : numbers) EXPECT_FALSE(scr_text(n).empty()) << "text " << n << " language " << language;
  }
  Init(0);
  EXPECT_EQ(scr_text(1088), "\xCB\xCA-45\xD0");  // "ЛК-45Р" in Windows-1251
}

TEST_F(ShippedSet, EveryShippedTextHasItsGlyphsInTheScreensStyles) {
  for (int language : {0, 1}) {
    ASSERT_EQ(Init(language), 1);
    const std::uint32_t count = Screen().slots[kKindText].count;
    ASSERT_GT(count, 2000u);
    for (int style : {0, 15, 19, 21}) {
      const int font = scr_style(style).font;
      ASSERT_GE(font, 0);
      for (std::uint32_t n = 0; n < count; ++n)
        for (unsigned char c : scr_text(static_cast<int>(n)))
          EXPECT_GT(scr_font_glyph(font, c).width, 0)
              << "text " << n << " code " << int{c} << " style " << style;
    }
    EXPECT_EQ(scr_font_height(scr_style(0).font), 14);
    EXPECT_EQ(scr_font_height(scr_style(19).font), 10);
  }
}

TEST_F(ShippedSet, GlyphsAreFreeTypesBitmaps) {
  ASSERT_EQ(Init(0), 1);
  const int rows[] = {14, 10};  // fonts 0 and 1 of the FONT list
  for (int font = 0; font < 2; ++font) {
    screenres::FontRasteriser raster(KL_SCREEN_FONT, rows[font]);
    ASSERT_TRUE(raster.Ok()) << raster.Error();
    scr_set_text_colour(1);
    int compared = 0;
    for (int code = 0x20; code <= 0xFF; ++code) {
      if (screenres::IsMarkerCode(code)) continue;
      const screenres::RenderedGlyph r = raster.Render(static_cast<unsigned char>(code));
      const Glyph g = scr_font_glyph(font, static_cast<unsigned char>(code));
      ASSERT_EQ(r.present, g.width > 0) << "code " << code;
      if (!r.present) continue;
      std::fill(scr_frame(), scr_frame() + kFramePixels, 0u);
      const int x0 = 100, top = 100;
      scr_draw_glyph(g.bits, g.height, g.width, x0, top + g.height - 1);
      // Each pixel of the cell is set exactly where FreeType's bitmap has a pixel.
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          const int bx = x - r.left, by = y - (raster.Baseline() - r.top);
          const bool set = bx >= 0 && bx < r.width && by >= 0 && by < r.rows &&
                           r.pixels[static_cast<std::size_t>(by * r.width + bx)];
          ASSERT_EQ(scr_pixel(x0 + x, top + y) != 0, set) << "code " << code << " at " << x << "," << y;
        }
      ++compared;
    }
    EXPECT_GT(compared, 150);
  }
}

}  // namespace
