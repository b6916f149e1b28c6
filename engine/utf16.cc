/*
 * Converts names between UTF-16 and WTF-8 without loss. Encoding joins surrogate pairs and hands
 * each code point or lone surrogate to append_utf8. Decoding checks lead byte, continuation bytes,
 * shortest form and range of a sequence before it splits the value into units. Those units collect
 * in a local string that is moved out only on success.
 */
#include "engine/utf16.h"

#include <utility>

namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf8(char32_t code, std::string* bytes) {
  auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
  if (code < 0x80) {
    bytes->push_back(byte(code));
  } else if (code < 0x800) {
    bytes->push_back(byte(0xC0 | (code >> 6)));
    bytes->push_back(byte(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    bytes->push_back(byte(0xE0 | (code >> 12)));
    bytes->push_back(byte(0x80 | ((code >> 6) & 0x3F)));
    bytes->push_back(byte(0x80 | (code & 0x3F)));
  } else {
    bytes->push_back(byte(0xF0 | (code >> 18)));
    bytes->push_back(byte(0x80 | ((code >> 12) & 0x3F)));
    bytes->push_back(byte(0x80 | ((code >> 6) & 0x3F)));
    bytes->push_back(byte(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string utf8_from_utf16(const char16_t* text, size_t length) {
  std::string bytes;
  bytes.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t code = text[i];
    if (is_high_surrogate(code) && i + 1 < length && is_low_surrogate(text[i + 1])) {
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(code, &bytes);  // a lone surrogate as its own three bytes
  }
  return bytes;
}

bool utf16_from_utf8(const char* bytes, size_t length, std::u16string* text) {
  std::u16string units;
  units.reserve(length);
  bool after_high_surrogate = false;  // the last unit was a lone high surrogate
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t more;
    char32_t code;
    if (lead < 0x80) {
      more = 0;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07;
    } else {
      // Ends here for a continuation byte without a lead, for 0xC0 and 0xC1, which could only
      // begin over-long forms, and for 0xF5 and up, which lie past U+10FFFF.
      return false;
    }
    // Cannot wrap below zero, because i < length holds here.
    if (length - i - 1 < more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // E0 80 AF decodes to 0x2F, less than the 0x800 that three bytes must reach, so it is refused.
    if (code < kLeast[more] || code > 0x10FFFF) return false;
    // A low surrogate right after a high one would be read back as one character.
    if (after_high_surrogate && is_low_surrogate(code)) return false;
    after_high_surrogate = is_high_surrogate(code);
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give D83D, and its lower ten, 0x200, give
      // DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += more + 1;
  }
  *text = std::move(units);
  return true;
}
