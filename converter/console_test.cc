#include "converter/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tests/support/scratch_dir.h"

namespace {

// What the platform's text mode makes of a line feed: "\n" on Linux, "\r\n" on Windows.
std::string text_line_end(const ScratchDir& dir) {
  FILE* f = std::fopen(dir.path("line_end").c_str(), "w");
  std::fputs("\n", f);
  std::fclose(f);
  return dir.read("line_end");
}

// Lines of text around counts on one text stream, in its buffer (the way standard output
// takes them): the counts go as they are, every line feed around them as the text mode
// makes it, whichever calls come twice.
TEST(UnlinedOutput, BytesBetweenLinesGoAsTheyAreAndTheLinesAsText) {
  ScratchDir dir;
  const std::string le = text_line_end(dir);
  FILE* out = std::fopen(dir.path("out").c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("\nConverting A.dta\n", out);
  begin_unlined_output(out);
  std::fputs("\rRecord 0", out);
  begin_unlined_output(out);
  std::fputs("\rRecord 1", out);
  end_unlined_output(out);
  end_unlined_output(out);
  std::fputs("\nAbort conversion (Y/N)? ", out);
  begin_unlined_output(out);
  std::fputs("\rRecord 2", out);
  end_unlined_output(out);
  std::fputs("\nConversion successfully completed.\n", out);
  std::fclose(out);
  EXPECT_EQ(dir.read("out"), le + "Converting A.dta" + le + "\rRecord 0\rRecord 1" + le +
                                 "Abort conversion (Y/N)? \rRecord 2" + le +
                                 "Conversion successfully completed." + le);
}

}  // namespace

#ifndef _WIN32
// Standard output on the null device is told from other devices, files and pipes: where
// nobody can see the counts, none are made.
TEST(SystemConsole, SaysWhenStandardOutputIsTheNullDevice) {
  ScratchDir dir;
  const std::string file = dir.path("out");
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  const struct {
    const char* path;
    bool discarded;
  } cases[] = {{"/dev/null", true}, {"/dev/zero", false}, {file.c_str(), false}};
  bool seen[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    const int fd = open(cases[i].path, O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << cases[i].path;
    dup2(fd, STDOUT_FILENO);
    close(fd);
    seen[i] = system_console().output_discarded();
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i], cases[i].discarded) << cases[i].path;
}
#endif
