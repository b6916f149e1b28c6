// The build step refuses a manual that breaks the text's rules, and makes a table it can load.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Generated {
  int status;
  std::string source;
};

Generated generate(const std::string& text) {
  ScratchDir dir;
  dir.write("manual.txt", text);
  RunResult run = run_program({MAKE_LINE_TABLE, "manual.txt", "data.cc"}, dir.dir);
  return {run.status, dir.read("data.cc")};
}

TEST(MakeLineTable, RefusesTextThatBreaksTheRules) {
  struct Case { const char* name; std::string text; };
  const Case cases[] = {
      {"empty", ""},
      {"no CR LF after the last line", "ab\r\ncd"},
      {"a lone CR", "a\rb\r\n"},
      {"a lone LF", "a\nb\r\n"},
      {"a tab", "a\tb\r\n"},
      {"a form feed", "\f\r\n"},
      {"an end-of-file mark", "\x1A\r\n"},
      {"a line of 77 characters", std::string(77, 'x') + "\r\n"},
  };
  // Status 1 means the text was refused; a wrong argument count gives 2, so a badly started tool
  // cannot pass as a refusal.
  for (const Case& c : cases) EXPECT_EQ(generate(c.text).status, 1) << c.name;
}

TEST(MakeLineTable, WritesTheTextAndTheLineStarts) {
  // The first line has the full 76 characters allowed and takes 78 bytes with its CR LF; the empty
  // line takes 2 and the last 3, so lines start at 0, 78 and 80.
  Generated g = generate(std::string(76, 'x') + "\r\n\r\n\xC9\r\n");
  ASSERT_EQ(g.status, 0);
  EXPECT_NE(g.source.find("kManual = {83, 4, kLineTable, kText}"), std::string::npos) << g.source;
  // The closing 83 is the text's length, which makes four entries for three lines.
  EXPECT_NE(g.source.find("0, 78, 80, 83,"), std::string::npos) << g.source;
  EXPECT_NE(g.source.find("201,"), std::string::npos);  // bytes of 0x80 and up pass unchanged
}

}  // namespace
