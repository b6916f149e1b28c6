#include "converter/names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// Windows takes its reserved names for devices, whatever follows them, also in a folder;
// Linux has no such names.
TEST(Names, DeviceNamesAreWindowsOwn) {
  const struct {
    const char* path;
    bool windows_device;
  } cases[] = {{"aux", true},           {"aux.hdr", true},       {"COM1.dta", true},
               {"sub/com1.hdr", true},  {"nul", true},           {"lpt1.hdr", true},
               {"auxiliary.hdr", false}, {"customers", false},   {"com10.hdr", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
#ifdef _WIN32
    EXPECT_EQ(names_device(c.path), c.windows_device);
#else
    EXPECT_FALSE(names_device(c.path));
#endif
  }
}

TEST(Names, AFileIsTheOneThereAndAnotherSpellingIsFoundWhereCasesDiffer) {
  ScratchDir dir;
  dir.write("cust.hdr", "x");
  dir.write("Two.hdr", "x");
  dir.write("TWO.hdr", "x");
  EXPECT_TRUE(is_existing_file(dir.path("cust.hdr").c_str()));
  EXPECT_FALSE(is_existing_file(dir.path("none.hdr").c_str()));
  EXPECT_FALSE(is_existing_file(dir.dir.c_str()));  // a directory
#ifndef _WIN32
  EXPECT_EQ(other_spelling(dir.path("CUST.hdr").c_str()), dir.path("cust.hdr"));
  EXPECT_EQ(other_spelling(dir.path("two.hdr").c_str()), "");  // two of them
  EXPECT_EQ(other_spelling(dir.path("cust.hdr").c_str()), "");  // spelt so already
  EXPECT_EQ(shell_word("examples/customers"), "examples/customers");
  EXPECT_EQ(shell_word("My Data/it's"), "'My Data/it'\\''s'");
#else
  EXPECT_EQ(other_spelling(dir.path("CUST.hdr").c_str()), "");  // Windows finds it itself
  EXPECT_EQ(shell_word("examples\\customers"), "examples\\customers");
  EXPECT_EQ(shell_word("My Data\\cust"), "\"My Data\\cust\"");
#endif
}

}  // namespace
