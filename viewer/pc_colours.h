// PC colours on a terminal: how a PC text attribute (background in the high nibble, its top bit
// bright; foreground in the low nibble) is shown with the colours a terminal has. Pure; the
// terminal module sets up the pairs and applies the styles.
//
// With 16 colours and more than 256 pairs: one pair per attribute (attribute 0 takes pair 256,
// pair 0 being the terminal's default look), the top background bit a bright background.
// With 8 colours and 64 pairs: one pair per colour combination, a bright foreground as bold,
// the top background bit as blink; terminals with exactly 64 pairs lack the last combination,
// grey on grey, which falls back to black on grey (blanks look the same in it). Without
// colours: a coloured background as reverse video, a bright foreground as bold.
#pragma once

#include <cstdint>
#include <vector>

enum class ColourDepth { none, eight, sixteen };

ColourDepth colour_depth(int colours, int pairs);

// The terminal's colour number (ANSI order: red 1, blue 4) of a PC colour 0..15 (blue 1, red 4).
int terminal_colour(int pc_colour);

struct PairColours {
  int pair, foreground, background;  // terminal colour numbers
};
// The pairs to set up for the depth; none without colours.
std::vector<PairColours> colour_pairs(ColourDepth depth, int pairs);

struct CellStyle {
  int pair = 0;
  bool bold = false, blink = false, reverse = false;
};
CellStyle cell_style(std::uint8_t attr, ColourDepth depth, int pairs);
