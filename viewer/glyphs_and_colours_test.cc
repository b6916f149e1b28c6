// CP437 glyphs and their fallbacks, and PC attributes as terminal colours.
#include <gtest/gtest.h>

#include "viewer/cp437.h"
#include "viewer/pc_colours.h"

namespace {

TEST(Cp437, GlyphsAndTheirFallbacks) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
    char line_drawing, ascii;
  };
  const Case cases[] = {
      {0x00, U' ', 0, ' '},      {0x01, U'\u263A', 0, '?'}, {0x18, U'\u2191', 0, '^'},
      {0x19, U'\u2193', 0, 'v'}, {0x1A, U'\u2192', 0, '>'}, {0x1B, U'\u2190', 0, '<'},
      {'A', U'A', 0, 'A'},       {'~', U'~', 0, '~'},       {0x7F, U'\u2302', 0, '?'},
      {0x82, U'\u00E9', 0, '?'}, {0xB0, U'\u2591', 'a', '#'}, {0xB3, U'\u2502', 'x', '|'},
      {0xC4, U'\u2500', 'q', '-'}, {0xC9, U'\u2554', 'l', '+'}, {0xCD, U'\u2550', 'q', '-'},
      {0xDB, U'\u2588', '0', '#'}, {0xDC, U'\u2584', 0, '#'}, {0xE0, U'\u03B1', 0, '?'},
      {0xFF, U'\u00A0', 0, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(cp437_unicode(c.byte), c.unicode);
    EXPECT_EQ(cp437_line_drawing(c.byte), c.line_drawing);
    EXPECT_EQ(cp437_ascii(c.byte), c.ascii);
  }
  for (int b = 0; b < 256; ++b) {
    char a = cp437_ascii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;  // always one printable ASCII character
  }
}

// A name's PC characters become theirs in UTF-16 (no code page's best fit); ASCII, the
// printer names and control codes stay as they are.
TEST(Cp437, FileNamesInUtf16) {
  EXPECT_EQ(cp437_file_name("LPT1"), u"LPT1");
  EXPECT_EQ(cp437_file_name("wo~1.txt"), u"wo~1.txt");
  EXPECT_EQ(cp437_file_name("\x82t\xEA \x9B\xFF.txt"), u"\u00E9t\u03A9 \u00A2\u00A0.txt");
  EXPECT_EQ(cp437_file_name("a\x1C\x7F"), u"a\x1C\x7F");
  EXPECT_EQ(cp437_file_name(""), u"");
}

TEST(PcColours, AttributesInSixteenColours) {
  // PC 1 is blue and 4 red; terminals have them the other way round.
  struct Case {
    std::uint8_t attr;
    int fg, bg;
  };
  const Case cases[] = {{0x1F, 15, 4}, {0x0F, 15, 0}, {0x70, 0, 7}, {0x4E, 11, 1}, {0x07, 7, 0}};
  auto pairs = colour_pairs(ColourDepth::sixteen, 65536);
  ASSERT_EQ(pairs.size(), 256u);
  for (const Case& c : cases) {
    CellStyle style = cell_style(c.attr, ColourDepth::sixteen, 65536);
    EXPECT_EQ(style.pair, c.attr);
    EXPECT_FALSE(style.bold);
    EXPECT_EQ(pairs[c.attr].pair, c.attr);
    EXPECT_EQ(pairs[c.attr].foreground, c.fg);
    EXPECT_EQ(pairs[c.attr].background, c.bg);
  }
  EXPECT_EQ(cell_style(0x00, ColourDepth::sixteen, 65536).pair, 256);  // pair 0 is the default
  EXPECT_EQ(terminal_colour(0x0C), 9);  // light red
}

TEST(PcColours, EightColoursAndNone) {
  EXPECT_EQ(colour_depth(256, 65536), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth(8, 64), ColourDepth::eight);
  EXPECT_EQ(colour_depth(0, 0), ColourDepth::none);
  CellStyle notice = cell_style(0x0F, ColourDepth::eight, 64);
  EXPECT_EQ(notice.pair, 0 * 8 + 7 + 1);
  EXPECT_TRUE(notice.bold);
  EXPECT_TRUE(cell_style(0x9E, ColourDepth::eight, 64).blink);
  // With only 64 pairs grey on grey has none: black on grey.
  EXPECT_EQ(cell_style(0x77, ColourDepth::eight, 64).pair, 7 * 8 + 1);
  EXPECT_EQ(colour_pairs(ColourDepth::eight, 64).size(), 63u);
  CellStyle field = cell_style(0x70, ColourDepth::none, 0);
  EXPECT_TRUE(field.reverse);
  EXPECT_FALSE(cell_style(0x07, ColourDepth::none, 0).reverse);
}

}  // namespace
