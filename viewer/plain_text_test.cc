// The manual as plain text: markup taken out as the screen shows it, LF line ends, the glyphs
// in the locale's encoding.
#include "viewer/plain_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "viewer/manual/manual.h"
#include "viewer/test_support.h"

namespace {

// Runs with LC_ALL set to the locale, then puts the one before back.
struct InLocale {
  explicit InLocale(const char* name) : before(std::setlocale(LC_ALL, nullptr)) {
    ok = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~InLocale() { std::setlocale(LC_ALL, before.c_str()); }
  std::string before;
  bool ok;
};

GlyphTable as_stored() {
  GlyphTable t;
  for (int b = 0; b < 256; ++b) t[b] = std::string(1, static_cast<char>(b));
  return t;
}

TEST(PlainText, MarkupIsTakenOutAndLinesEndWithLf) {
  TestDocument doc(join_lines({"~1Fbright~07 plain", "two ~~ tildes, a ~#3bookmark",
                               "~4 lone digit, ~g other", "", std::string(100, 'x') + "!"}));
  EXPECT_EQ(plain_text(doc.doc, as_stored()),
            "bright plain\n"
            "two ~ tildes, a bookmark\n"
            "4 lone digit, ~g other\n"
            "\n" +
                std::string(100, 'x') + "!\n");  // a line longer than the screen is whole
}

TEST(PlainText, GlyphsInTheLocalesEncoding) {
  TestDocument doc(join_lines({"\xC9\xCD\xBB \x18\x19 caf\x82 \x01"}));
  {
    InLocale utf8("C.UTF-8");
#ifdef QORDAN_LOCALE_FILES_OF_THE_BUILD_MACHINE
    // A static program of another processor under qemu-user loads the build machine's locale
    // files, which one of the other byte order cannot read.
    if (!utf8.ok) GTEST_SKIP() << "C.UTF-8 cannot be loaded from the build machine's files";
#endif
    ASSERT_TRUE(utf8.ok);
    EXPECT_EQ(plain_text(doc.doc, locale_glyphs()),
              "\u2554\u2550\u2557 \u2191\u2193 caf\u00e9 \u263a\n");
  }
  {
    InLocale c("C");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(plain_text(doc.doc, locale_glyphs()), "+-+ ^v caf? ?\n");
  }
}

TEST(PlainText, TheManualHasOneLineForEachOfItsLinesAndAWriteErrorIsReported) {
  InLocale utf8("C.UTF-8");
  std::string text = plain_text(kManual, locale_glyphs());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), line_count(kManual));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::string error;
  EXPECT_FALSE(write_plain_text(kManual, full, &error));
  EXPECT_FALSE(error.empty());
  std::fclose(full);
}

}  // namespace
