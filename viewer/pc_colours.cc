/*
 * Turns PC text attributes into pair numbers and style flags for a terminal. colour_depth picks
 * the scheme; colour_pairs lists the pairs to define under it, and cell_style then names one of
 * them for an attribute. Both must be given the same depth and pair count, or a cell could name a
 * pair that was not set up.
 */
#include "viewer/pc_colours.h"

namespace {
constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kBright = 8;
constexpr int kBlackPair16 = 256;  // attribute 0's pair in 16 colours
int foreground(std::uint8_t attr) { return attr & 0x0F; }
int background(std::uint8_t attr) { return (attr >> 4) & 0x0F; }
// The + 1 leaves pair 0 free; the masks drop the bright bits, so results run from 1 to 64.
int pair8(int fg, int bg) { return (bg & 7) * 8 + (fg & 7) + 1; }
}  // namespace

ColourDepth colour_depth(int colours, int pairs) {
  if (colours >= 16 && pairs > 256) return ColourDepth::sixteen;
  if (colours >= 8 && pairs >= 64) return ColourDepth::eight;
  return ColourDepth::none;
}

// Bit 3 carries over as 8: PC 9, bright blue, gives 4 + 8 = 12.
int terminal_colour(int pc_colour) {
  return kPcToTerminal[pc_colour & 7] + ((pc_colour & kBright) ? kBright : 0);
}

std::vector<PairColours> colour_pairs(ColourDepth depth, int pairs) {
  std::vector<PairColours> out;
  if (depth == ColourDepth::sixteen) {
    for (int a = 0; a < 256; ++a) {
      auto attr = static_cast<std::uint8_t>(a);
      out.push_back({a == 0 ? kBlackPair16 : a, terminal_colour(foreground(attr)),
                     terminal_colour(background(attr))});
    }
  } else if (depth == ColourDepth::eight) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        if (pair8(fg, bg) < pairs) out.push_back({pair8(fg, bg), terminal_colour(fg), terminal_colour(bg)});
      }
    }
  }
  return out;
}

CellStyle cell_style(std::uint8_t attr, ColourDepth depth, int pairs) {
  CellStyle style;
  bool bright_fg = (attr & 0x08) != 0, blink_bit = (attr & 0x80) != 0;
  switch (depth) {
    case ColourDepth::sixteen:
      style.pair = attr == 0 ? kBlackPair16 : attr;
      break;
    case ColourDepth::eight:
      style.pair = pair8(foreground(attr), background(attr));
      // With 64 pairs the highest number is 63: 0x77 gives 64 and drops to 57.
      if (style.pair >= pairs) style.pair = pair8(0, background(attr));
      style.bold = bright_fg;
      style.blink = blink_bit;
      break;
    case ColourDepth::none:
      style.reverse = (attr & 0x70) != 0;
      style.bold = bright_fg;
      break;
  }
  return style;
}
