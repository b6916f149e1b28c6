#include "converter/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
