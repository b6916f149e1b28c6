#include "engine/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  std::u16string text;
  std::string bytes;
};

// UTF-16 names and their bytes, each of them read back to the very same units.
TEST(Utf16, NamesGoToBytesAndBackUnchanged) {
  const NameCase cases[] = {
      {u"CUSTOMERS", "CUSTOMERS"},
      {u"\u03A9mega", "\xCE\xA9mega"},                                        // Greek
      {u"\u0434\u0430\u043D\u043D\u044B\u0435", "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5"},
      {u"\u20AC\uFFFD", "\xE2\x82\xAC\xEF\xBF\xBD"},                          // three bytes
      {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},                             // a pair: four bytes
      {std::u16string(u"x\xD800y"), "x\xED\xA0\x80y"},                        // a lone high half
      {std::u16string(u"\xDC00"), "\xED\xB0\x80"},                            // a lone low half
      {std::u16string(u"\xDC00\xD800"), "\xED\xB0\x80\xED\xA0\x80"},          // the wrong order
      {std::u16string(u"\xD800", 1) + u"\U0001F600",
       "\xED\xA0\x80\xF0\x9F\x98\x80"},  // a lone half before a pair
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(utf8_from_utf16(c.text.data(), c.text.size()), c.bytes);
    std::u16string back;
    ASSERT_TRUE(utf16_from_utf8(c.bytes.data(), c.bytes.size(), &back)) << c.bytes;
    EXPECT_EQ(back, c.text) << c.bytes;
  }
}

// Bytes that no UTF-16 name gives: refused, so that no two byte strings open one file.
TEST(Utf16, BytesNoNameGivesAreRefused) {
  const std::string refused[] = {
      "\xFF",                      // never a lead byte
      "a\x80",                     // a continuation byte alone
      "\xCE",                      // a lead byte at the end
      "\xE2\x82",                  // one continuation byte short
      "\xCE" "a",                  // a lead byte before a plain one
      "\xC0\x80",                  // NUL in two bytes
      "\xE0\x80\xAF",              // '/' in three bytes
      "\xF0\x8F\xBF\xBF",          // U+FFFF in four bytes
      "\xF4\x90\x80\x80",          // past U+10FFFF
      "\xED\xA0\xBD\xED\xB8\x80",  // U+1F600 as two halves, the four-byte form's twin
  };
  for (const std::string& bytes : refused) {
    std::u16string text = u"kept";
    EXPECT_FALSE(utf16_from_utf8(bytes.data(), bytes.size(), &text)) << bytes;
    EXPECT_EQ(text, u"kept");
  }
}

}  // namespace
