// The embedded manual's text, line table and page frame, and the bounds of document reads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "version.h"
#include "viewer/display.h"
#include "viewer/manual/manual.h"
#include "viewer/test_support.h"

namespace {

std::string manual_line(int i) {
  std::string s;
  for (int pos = line_start(kManual, i); line_byte(kManual, pos) != kEndOfLine; ++pos)
    s += static_cast<char>(kManual.text[pos]);
  return s;
}

TEST(ManualLineTable, EveryEntryStartsTheLineAfterTheCrLfBeforeIt) {
  ASSERT_GE(kManual.entry_count, 2);
  EXPECT_EQ(kManual.line_table[0], 0);
  EXPECT_EQ(kManual.line_table[kManual.entry_count - 1], kManual.length);
  int pairs = 0;
  for (int i = 0; i + 1 < kManual.length; ++i) {
    if (kManual.text[i] == '\r' && kManual.text[i + 1] == '\n') ++pairs;
  }
  EXPECT_EQ(pairs, kManual.entry_count - 1);
  for (int i = 0; i + 1 < kManual.entry_count; ++i) {
    int end = kManual.line_table[i + 1];
    ASSERT_GE(end, kManual.line_table[i] + 2) << "line " << i;
    EXPECT_EQ(kManual.text[end - 2], '\r') << "line " << i;
    EXPECT_EQ(kManual.text[end - 1], '\n') << "line " << i;
    // No CR or LF inside a line.
    for (int pos = kManual.line_table[i]; pos < end - 2; ++pos)
      ASSERT_TRUE(kManual.text[pos] != '\r' && kManual.text[pos] != '\n') << "line " << i;
  }
}

TEST(ManualText, HoldsOnlyPrintableCp437InLinesOfAtMost76) {
  for (int i = 0; i < line_count(kManual); ++i) {
    std::string line = manual_line(i);
    EXPECT_LE(line.size(), 76u) << "line " << i;
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "line " << i;
    EXPECT_EQ(line.find('~'), std::string::npos) << "the manual uses no markup, line " << i;
  }
}

TEST(ManualPages, TwoPagesOf66LinesWithTheFrame) {
  ASSERT_EQ(line_count(kManual), 2 * 66);
  const std::string notice = manual_line(1);
  ASSERT_EQ(notice.substr(0, 14), std::string(14, ' '));
  ASSERT_NE(notice[14], ' ');
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    int first = page * 66;
    EXPECT_EQ(manual_line(first), "");
    EXPECT_EQ(manual_line(first + 1), notice);
    EXPECT_EQ(manual_line(first + 64), std::string(39, ' ') + std::to_string(page + 1));
    EXPECT_EQ(manual_line(first + 65), "");
  }
  // The entry ahead of the last is the start of the last line, an empty one.
  EXPECT_EQ(line_start(kManual, line_count(kManual) - 1) + 2, kManual.length);
}

TEST(ManualPages, CarryTheContentsTheyPromise) {
  std::string title, body;
  for (int i = 0; i < 66; ++i) title += manual_line(i) + "\n";
  for (int i = 66; i < 132; ++i) body += manual_line(i) + "\n";
  for (const char* words : {"Q O R D A N", "Version " QORDAN_VERSION, "Reference Manual",
                            "FileExpress is a trademark", "dBASE is a trademark"})
    EXPECT_NE(title.find(words), std::string::npos) << words;
  for (const char* words : {"BASE.hdr", "BASE.dta", "BASE.DBF", "same directory", "5000 bytes",
                            "backup", "Character, Date and Numeric", "No field validation",
                            "qordan BASE", "Abort conversion (Y/N)?"})
    EXPECT_NE(body.find(words), std::string::npos) << words;
}

// The version is the build's, in the pages' notice line, in the title page's box (which keeps
// its width) and in the viewer's notice line.
TEST(ManualPages, NameTheVersionOfTheBuild) {
  EXPECT_NE(manual_line(1).find("QORDAN V" QORDAN_VERSION " "), std::string::npos);
  int box_line = 0;
  while (box_line < 66 && manual_line(box_line).find("Version ") == std::string::npos) ++box_line;
  ASSERT_LT(box_line, 66);
  EXPECT_EQ(manual_line(box_line).size(), manual_line(box_line - 1).size());
  EXPECT_EQ(manual_line(box_line).back(), manual_line(box_line - 1).back());  // the box's edge
  const std::string notice(kNoticeLine.begin(), kNoticeLine.end());
  EXPECT_NE(notice.find("QORDAN V" QORDAN_VERSION ","), std::string::npos) << notice;
}

TEST(LineTable, IsMadeFromCrLfPairsOnly) {
  const std::string text = "ab\r\n\r\nc\rd\ne\r\n";
  std::vector<std::uint16_t> table =
      make_line_table(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // A lone CR or LF does not end a line; the empty line has entry i + 1 = entry i + 2.
  EXPECT_EQ(table, (std::vector<std::uint16_t>{0, 4, 6, 13}));
}

TEST(DocumentReads, StayInsideTheText) {
  TestDocument d("ab\r\n");
  EXPECT_EQ(line_count(d.doc), 1);
  EXPECT_EQ(line_start(d.doc, 0), 0);
  EXPECT_EQ(line_start(d.doc, 1), 4);  // the end of the text, no line
  EXPECT_EQ(line_start(d.doc, 7), 4);
  EXPECT_EQ(line_start(d.doc, -1), 4);
  EXPECT_EQ(line_byte(d.doc, 1), 'b');
  EXPECT_EQ(line_byte(d.doc, 2), kEndOfLine);
  EXPECT_EQ(line_byte(d.doc, 4), kEndOfLine);
  EXPECT_EQ(line_byte(d.doc, -3), kEndOfLine);
  // A text without its final CR LF is read up to its end and no further.
  TestDocument cut("abc");
  EXPECT_EQ(line_byte(cut.doc, 3), kEndOfLine);
}

}  // namespace
