/*
 * Writes real files into a scratch directory, since existence is part of the answer, and runs
 * dropped_database over accepted and refused paths.
 */
#include "converter/dropped_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_dir.h"

namespace {

TEST(DroppedDatabase, AnExistingHeaderOrDataFileIsItsFolderAndBaseName) {
  ScratchDir dir;
  dir.write("members.hdr", "x");
  // The extension differs too, so this stays a second file where names ignore case.
  dir.write("MEMBERS.DTA", "x");
  dir.write("notes.txt", "x");
  const std::string folder = dir.path("");
  const struct {
    std::string path;
    bool dropped;
    std::string base;
  } cases[] = {
      {dir.path("members.hdr"), true, "members"},
      {dir.path("MEMBERS.DTA"), true, "MEMBERS"},
      {dir.path("notes.txt"), false, ""},     // no database
      {dir.path("absent.hdr"), false, ""},    // no such file
      {dir.path("members"), false, ""},       // a base name as typed
      {dir.dir, false, ""},                   // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DroppedDatabase dropped;
    EXPECT_EQ(dropped_database(c.path.c_str(), &dropped), c.dropped);
    // A refused path leaves dropped unfilled, so there is nothing to compare.
    if (!c.dropped) continue;
    EXPECT_EQ(dropped.base, c.base);
    EXPECT_EQ(dropped.folder, folder);
    // Folder and base must join without a separator added between them.
    EXPECT_EQ(dropped.folder + dropped.base + c.path.substr(c.path.size() - 4), c.path);
  }
}

}  // namespace
