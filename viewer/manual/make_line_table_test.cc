// The build step refuses a manual that breaks the text's rules, and makes a table it can load.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Generated {
  int status;
  std::string source;
};

Generated generate(const std::string& text) {
  char dir[] = "/tmp/qmltXXXXXX";
  if (mkdtemp(dir) == nullptr) return {-1, ""};
  std::string in = std::string(dir) + "/manual.txt", out = std::string(dir) + "/data.cc";
  std::ofstream(in, std::ios::binary) << text;
  std::string command = std::string(MAKE_LINE_TABLE) + " " + in + " " + out + " 2>/dev/null";
  int status = std::system(command.c_str());
  std::ifstream generated(out, std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(generated)), std::istreambuf_iterator<char>());
  std::system(("rm -rf " + std::string(dir)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, source};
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
  for (const Case& c : cases) EXPECT_EQ(generate(c.text).status, 1) << c.name;
}

TEST(MakeLineTable, WritesTheTextAndTheLineStarts) {
  Generated g = generate(std::string(76, 'x') + "\r\n\r\n\xC9\r\n");
  ASSERT_EQ(g.status, 0);
  EXPECT_NE(g.source.find("kManual = {83, 4, kLineTable, kText}"), std::string::npos) << g.source;
  EXPECT_NE(g.source.find("0, 78, 80, 83,"), std::string::npos) << g.source;
  EXPECT_NE(g.source.find("201,"), std::string::npos);  // bytes of 0x80 and up pass unchanged
}

}  // namespace
