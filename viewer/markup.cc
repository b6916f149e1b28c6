#include "viewer/markup.h"

namespace {
bool is_hex(int b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}
int hex_value(int b) {
  if (b <= '9') return b - '0';
  return (b | 0x20) - 'a' + 10;
}
MarkupStep glyph(int b, int next) {
  return MarkupStep{MarkupStep::glyph, static_cast<std::uint8_t>(b), next};
}
}  // namespace

MarkupStep markup_step(const ManualDocument& doc, int pos) {
  int b = line_byte(doc, pos);
  if (b == kEndOfLine) return MarkupStep{MarkupStep::end, 0, pos};
  if (b != '~') return glyph(b, pos + 1);
  int next = line_byte(doc, pos + 1);
  if (is_hex(next)) {
    int second = line_byte(doc, pos + 2);
    if (is_hex(second)) {  // a colour code: stays in force until the next one
      auto colour = static_cast<std::uint8_t>(hex_value(next) << 4 | hex_value(second));
      return MarkupStep{MarkupStep::colour, colour, pos + 3};
    }
    return MarkupStep{MarkupStep::nothing, 0, pos + 1};  // the digit is then read as it is
  }
  if (next == '~') return glyph('~', pos + 2);
  if (next == '#') {  // a bookmark: the tilde, '#' and its character take no cell
    if (line_byte(doc, pos + 2) == kEndOfLine) return MarkupStep{MarkupStep::end, 0, pos + 2};
    return MarkupStep{MarkupStep::nothing, 0, pos + 3};
  }
  return glyph('~', pos + 1);  // any other character: the tilde shows, the character follows
}
