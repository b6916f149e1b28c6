#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "engine/test_support.h"

namespace {

TEST(F3addExt, NormalisesNames) {
  struct Case {
    const char* src;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"data\\cust ", ".DBF", "DATA\\CUST.DBF"},  // trailing blank cut, extension added
      {"cust.dat", ".DBF", "CUST.DAT"},           // has an extension
      {"dir.x\\name", ".DBF", "DIR.X\\NAME.DBF"}, // a point in a directory is no extension
      {"dir.x/name", ".DBF", "DIR.X/NAME.DBF"},
      {"NAME.", ".DBF", "NAME."},                 // an empty extension is one
      {"   ", ".DBF", ".DBF"},                    // only blanks: the bare extension
      {"memo", "DBT", "MEMO.DBT"},                // a point is put in front
      {"mixed", ".dbt", "MIXED.dbt"},             // the extension is taken as given
      {"a\xe9z", ".DBF", "A\xe9Z.DBF"},           // only a-z change case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    char dst[kNameBuffer];
    f3add_ext(dst, c.src, c.ext);
    EXPECT_STREQ(dst, c.expected);
  }
}

TEST(F3addExt, KeepsTheFirst143CharactersAndMayWorkInPlace) {
  std::string long_name(200, 'a');
  char dst[kNameBuffer];
  f3add_ext(dst, long_name.c_str(), ".DBF");
  EXPECT_EQ(std::string(dst), std::string(143, 'A') + ".DBF");
  char same[kNameBuffer] = "x/y";
  f3add_ext(same, same, ".DBT");
  EXPECT_STREQ(same, "X/Y.DBT");
}

TEST(F3namePart, CopiesThePartAskedFor) {
  struct Case {
    int keep_dir, keep_ext;
    const char* src;
    const char* expected;
  } cases[] = {
      {0, 0, "ABCDEFGH.DBF", "ABCDEFGH"},
      {0, 0, "ABCDEFGHIJ", "ABCDEFGH"},
      {0, 0, "C:\\DATA\\LONGFILENAME.DBF", "LONGFILE"},
      {0, 0, "CUST.DBF", "CUST"},
      {0, 0, "dir/AB.CDEFGHIJK", "AB"},
      {1, 0, "DATA/CUST.DBF", "DATA/CUST"},
      {1, 0, "DATA/CUST", "DATA/CUST"},
      {1, 1, "DATA/CUST.DBF", "DATA/CUST.DBF"},
      {0, 1, "A:B/C\\LONGFILENAME.DBF", "LONGFILENAME.DBF"},
      {0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    char dst[kNameBuffer];
    f3name_part(c.keep_dir, c.keep_ext, c.src, dst);
    EXPECT_STREQ(dst, c.expected);
  }
}

class F3openTest : public EngineTest {};

TEST_F(F3openTest, CreateModesAndOpen) {
  std::string file = path("T.DBF");
  std::string out = output_of([&] { EXPECT_EQ(f3open(file.c_str(), 0), -1); });
  EXPECT_EQ(out, "\nERROR: Opening File\n" + file + "\n");

  int16_t h = f3open(file.c_str(), 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(f3write(h, 0, "abc", 3), 3);
  EXPECT_EQ(f3close(h), 0);

  out = output_of([&] { EXPECT_EQ(f3open(file.c_str(), 1), -1); });  // exists
  EXPECT_EQ(out, "\nERROR: Creating File\n" + file + "\n");
  EXPECT_EQ(read_file(file).size(), 3u);

  h = f3open(file.c_str(), 7);  // other modes open
  ASSERT_GE(h, 0);
  EXPECT_EQ(f3length(h), 3);
  (void)f3close(h);

  h = f3open(file.c_str(), 2);  // replaced by an empty file
  ASSERT_GE(h, 0);
  EXPECT_EQ(f3length(h), 0);
  (void)f3close(h);
}

// The system's reason stays with the OS seam until it is cleared, whatever succeeds after
// it; a report of the failure takes it, on a line of its own for standard error.
TEST_F(F3openTest, TheSystemsReasonIsKeptForTheReport) {
  const std::string missing = path("NONE.DBF");
  os_clear_error();
  EXPECT_EQ(os_last_error(), nullptr);
  OsStatus status = OsStatus::ok;
  EXPECT_EQ(os_ops->open_rw(missing.c_str(), &status), -1);
  ASSERT_NE(os_last_error(), nullptr);
  const std::string reason = os_last_error();
#ifndef _WIN32
  EXPECT_EQ(reason, std::strerror(ENOENT));
#endif
  EXPECT_FALSE(reason.empty());
  const int16_t made = f3open(path("MADE.DBF").c_str(), 1);  // a success keeps it
  ASSERT_GE(made, 0);
  (void)f3close(made);
  EXPECT_EQ(os_last_error(), reason);
  os_clear_error();
  EXPECT_EQ(os_last_error(), nullptr);

  // Reported: standard output as without reasons, one reason line, taken by the report.
  const std::string out = output_of([&] { (void)f3open(missing.c_str(), 0); });
  const std::string reasons = printed_by([&](FILE* lines) {
    e3set_reasons(lines, "qordan");
    EXPECT_EQ(output_of([&] { (void)f3open(missing.c_str(), 0); }), out);
    EXPECT_EQ(os_last_error(), nullptr);
    e3report(ErrorCode::opening_file, missing.c_str(), nullptr);  // no reason left for it
    e3set_reasons(nullptr, nullptr);
  });
  EXPECT_EQ(out, "\nERROR: Opening File\n" + missing + "\n");
  EXPECT_EQ(reasons, "qordan: " + missing + ": " + reason + "\n");
}

TEST_F(F3openTest, PartsAreWrittenOneAfterAnotherInOneCall) {
  std::string file = path("P.DBF");
  int16_t h = f3open(file.c_str(), 1);
  ASSERT_GE(h, 0);
  ASSERT_EQ(f3write(h, 0, "head", 4), 4);
  // More parts than the system takes in one call, an empty one among them.
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i) texts.push_back(i == 7 ? "" : std::to_string(i) + ",");
  std::vector<OsPart> parts;
  std::string expected = "he";
  for (const std::string& t : texts) {
    parts.push_back(OsPart{t.data(), t.size()});
    expected += t;
  }
  const int64_t written = f3write_parts(h, 2, parts.data(), static_cast<int>(parts.size()));
  EXPECT_EQ(written, static_cast<int64_t>(expected.size()) - 2);
  Bytes bytes = read_file(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  (void)f3close(h);
}

TEST_F(F3openTest, ReadOnlyFileIsRefusedAndKeptEvenForRoot) {
  std::string file = path("RO.DBF");
  write_file(file, {1, 2, 3});
  namespace fs = std::filesystem;
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    std::string out = output_of([&] { EXPECT_EQ(f3open(file.c_str(), mode), -1); });
    EXPECT_EQ(out, "\nERROR: Unable to access file\n" + file + "\n");
    EXPECT_EQ(read_file(file), (Bytes{1, 2, 3}));
  }
}

TEST_F(F3openTest, MatchesExistingNamesIgnoringCase) {
  ASSERT_TRUE(std::filesystem::create_directory(path("data")));
  write_file(path("data/cust.dbf"), {9});
  std::string upper = path("DATA/CUST.DBF");
  int16_t h = f3open(upper.c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(f3length(h), 1);
  (void)f3close(h);

  EXPECT_EQ(output_of([&] { EXPECT_EQ(f3open(upper.c_str(), 1), -1); }),
            "\nERROR: Creating File\n" + upper + "\n");
  h = f3open(upper.c_str(), 2);  // replaces cust.dbf rather than adding a second file
  ASSERT_GE(h, 0);
  (void)f3close(h);
  EXPECT_FALSE(file_exists(path("data/cust.dbf")));
  EXPECT_TRUE(file_exists(path("data/CUST.DBF")));
}

TEST_F(F3openTest, LockHeldByAnotherReturnsMinusTwoSilently) {
  std::string file = path("L.DBF");
  write_file(file, {});
  int16_t h = f3open(file.c_str(), 0);
  ASSERT_GE(h, 0);
  OtherHolder other(file);
  ASSERT_TRUE(other.lock(1000000005, 1));
  std::string out = output_of([&] { EXPECT_EQ(f3lock(h, 0, 1000000005, 1), -2); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(f3lock(h, 0, 1000000006, 1), 0);  // the next byte is free
  EXPECT_EQ(f3unlock(h, 1000000006, 1), 0);
  (void)f3close(h);
}

TEST_F(F3openTest, WaitingLockRetriesTwiceASecondApart) {
  std::string file = path("W.DBF");
  write_file(file, {});
  int16_t h = f3open(file.c_str(), 0);
  ASSERT_GE(h, 0);
  OtherHolder other(file);
  ASSERT_TRUE(other.lock(1000000000, 1));
  static int waits;
  waits = 0;
  ops.wait_next_second = [] {
    ++waits;
    system_os().wait_next_second();
  };
  auto start = std::chrono::steady_clock::now();
  std::string out = output_of([&] { EXPECT_EQ(f3lock(h, 1, 1000000000, 1), -2); });
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out, "");
  EXPECT_EQ(waits, 2);
  EXPECT_GT(waited, 0.99);  // each wait ends once the clock shows a later second
  (void)f3close(h);
}

TEST_F(F3openTest, LockOutcomesStayApart) {
  static int calls;
  static LockOutcome answers[3];
  ops.lock = [](int, int64_t, int64_t) { return answers[calls++]; };
  ops.unlock = [](int, int64_t, int64_t) { return answers[calls++]; };
  ops.wait_next_second = [] {};
  struct Case {
    const char* what;
    LockOutcome first, second, third;
    int wait, result, attempts;
    const char* output;
  } cases[] = {
      {"granted", LockOutcome::granted, {}, {}, 1, 0, 1, ""},
      {"no locking support", LockOutcome::unsupported, {}, {}, 1, 0, 1, ""},
      {"held, not waiting", LockOutcome::held, {}, {}, 0, -2, 1, ""},
      {"held, granted on retry", LockOutcome::held, LockOutcome::granted, {}, 1, 0, 2, ""},
      {"held, then failing", LockOutcome::held, LockOutcome::failed, {}, 1, -1, 2,
       "\nERROR: Locking a File\n"},
      {"held throughout", LockOutcome::held, LockOutcome::held, LockOutcome::held, 1, -2, 3, ""},
      {"failing", LockOutcome::failed, {}, {}, 1, -1, 1, "\nERROR: Locking a File\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = 0;
    answers[0] = c.first;
    answers[1] = c.second;
    answers[2] = c.third;
    EXPECT_EQ(output_of([&] { EXPECT_EQ(f3lock(3, c.wait, 1000000000, 1), c.result); }), c.output);
    EXPECT_EQ(calls, c.attempts);
  }
  for (LockOutcome outcome : {LockOutcome::granted, LockOutcome::unsupported}) {
    calls = 0;
    answers[0] = outcome;
    EXPECT_EQ(output_of([] { EXPECT_EQ(f3unlock(3, 1000000000, 1), 0); }), "");
  }
  for (LockOutcome outcome : {LockOutcome::held, LockOutcome::failed}) {
    calls = 0;
    answers[0] = outcome;
    EXPECT_EQ(output_of([] { EXPECT_EQ(f3unlock(3, 1000000000, 1), -1); }),
              "\nERROR: Unlocking a File\n");
  }
}

TEST_F(F3openTest, TemporaryNamesLeftOverAreClearedAndOnesInUseKept) {
  // ~1 left over, ~2 in use (its mark held), ~3 and ~4 left over, ~5 free, ~6 left over.
  const std::string name = path("T.DBF");
  for (int n : {1, 2, 3, 4, 6}) write_file(name + ".~" + std::to_string(n), {'x'});
  OtherHolder in_use(name + ".~2");
  ASSERT_TRUE(in_use.lock_shared(4000000000, 1));
  char temp[kTempNameBuffer];
  std::string out;
  int16_t h = -1;
  out = output_of([&] { h = f3create_temp(name.c_str(), nullptr, temp, 4000000000); });
  ASSERT_GE(h, 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::string(temp), name + ".~1");
  EXPECT_EQ(f3length(h), 0);  // a new file, not the leftover
  // The ones after it up to the first free number are cleared; the one in use stays whole.
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"T.DBF.~1", "T.DBF.~2", "T.DBF.~6"}));
  EXPECT_EQ(read_file(name + ".~2"), (Bytes{'x'}));
  // The new file is marked in use from the start: no other run takes it for a leftover.
  OtherHolder other(temp);
  EXPECT_FALSE(other.can_lock(4000000000, 1));
  char second[kTempNameBuffer];
  int16_t h2 = f3create_temp(name.c_str(), nullptr, second, 4000000000);
  ASSERT_GE(h2, 0);
  EXPECT_EQ(std::string(second), name + ".~3");
  (void)f3close(h2);
  (void)f3close(h);
}

#ifndef _WIN32  // Windows matches names ignoring case: a name spelt otherwise is the same one
TEST_F(F3openTest, TheLeftoverSweepLooksAtAndRemovesOnlyTheNamesItMakes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows matches names ignoring case: t.dbf.~2 is the name T.DBF.~2";
#endif
  // A real leftover T.DBF.~1, cleared, and beside it the user's own files whose names differ
  // from the sweep's next ones in case only: they are not the program's, and stay.
  const std::string name = path("T.DBF");
  write_file(name + ".~1", {'x'});
  write_file(path("t.dbf.~2"), {'u', '2'});
  write_file(path("T.dbf.~3"), {'u', '3'});
  char temp[kTempNameBuffer];
  int16_t h = -1;
  const std::string out =
      output_of([&] { h = f3create_temp(name.c_str(), nullptr, temp, 4000000000); });
  ASSERT_GE(h, 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::string(temp), name + ".~1");
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"T.DBF.~1", "T.dbf.~3", "t.dbf.~2"}));
  EXPECT_EQ(read_file(path("t.dbf.~2")), (Bytes{'u', '2'}));
  // The program's own temporary file goes by its own name, the user's likewise stay.
  (void)f3close(h);
  EXPECT_EQ(f3remove(temp), 0);
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"T.dbf.~3", "t.dbf.~2"}));
  EXPECT_EQ(f3remove(temp), -1);
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"T.dbf.~3", "t.dbf.~2"}));
}
#endif

TEST_F(F3openTest, TemporaryNamesDoNotRunOut) {
  // Names that cannot be cleared (in use, a directory, a read-only file) are passed by,
  // however many there are.
  const std::string name = path("T.DBF");
  std::vector<std::unique_ptr<OtherHolder>> holders;
  for (int n = 1; n <= 1200; ++n) {
    const std::string taken = name + ".~" + std::to_string(n);
    if (n % 3 == 0) {
      ASSERT_TRUE(std::filesystem::create_directory(taken));
    } else {
      write_file(taken, {'x'});
      if (n % 3 == 1) {
        holders.push_back(std::make_unique<OtherHolder>(taken));
        ASSERT_TRUE(holders.back()->lock_shared(4000000000, 1));
      } else {
        std::filesystem::permissions(taken, std::filesystem::perms::owner_read);
      }
    }
  }
  char temp[kTempNameBuffer];
  int16_t h = f3create_temp(name.c_str(), nullptr, temp, 4000000000);
  ASSERT_GE(h, 0);
  EXPECT_EQ(std::string(temp), name + ".~1201");
  (void)f3close(h);
}

}  // namespace