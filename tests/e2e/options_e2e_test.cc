// The two options of both programs, --help and --version, each alone as the one argument;
// any other argument keeps its old meaning (for qordan, a base name, "./--help" included).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/converter/run_qordan.h"
#include "version.h"

namespace {

TEST(Options, HelpAndVersionPrintToStandardOutputAndSucceed) {
  const struct {
    const char* program;
    const char* option;
    const char* starts;  // the first line
  } cases[] = {{QORDAN_PATH, "--help", "Usage: qordan [-q] BASE\n"},
               {QORDAN_PATH, "--version", "qordan " QORDAN_VERSION "\n"},
               {QORDANMAN_PATH, "--help", "Usage: qordanman\n"},
               {QORDANMAN_PATH, "--version", "qordanman " QORDAN_VERSION "\n"}};
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.option);
    RunResult run = run_program({c.program, c.option}, dir.dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, std::string(c.starts).size()), c.starts) << run.out;
    if (std::string(c.option) == "--version") {
      EXPECT_EQ(run.out, c.starts);
    } else {
      EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
      // Within 79 columns, so that an 80-column terminal never wraps a line.
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    }
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{});  // nothing written
}

TEST(Options, AHelpThatCannotBeWrittenFailsWithALineOnStandardError) {
  ScratchDir dir;
  const struct {
    const char* program;
    const char* err;
  } cases[] = {{QORDAN_PATH, "qordan: cannot write to standard output: No space left on device\n"},
               {QORDANMAN_PATH,
                "qordanman: cannot write to standard output: No space left on device\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    RunResult run = run_program({c.program, "--help"}, dir.dir, "", [] {
      int full = open("/dev/full", O_WRONLY);
      if (full >= 0) dup2(full, 1);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(Options, AnythingElseIsABaseNameAsBefore) {
  // A database named like an option converts when named with a path, and an option with a
  // second argument after it is a base name too.
  ScratchDir dir;
  std::ifstream hdr(EXAMPLES_DIR "/customers.hdr", std::ios::binary);
  std::ifstream dta(EXAMPLES_DIR "/customers.dta", std::ios::binary);
  std::stringstream h, d;
  h << hdr.rdbuf();
  d << dta.rdbuf();
  dir.write("--help.hdr", h.str());
  dir.write("--help.dta", d.str());

  RunResult converted = run_qordan(dir.dir, {"./--help"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(converted.out.rfind(kBanner, 0), 0u) << converted.out;
  EXPECT_TRUE(dir.exists("--HELP.DBF"));

  RunResult with_second = run_qordan(dir.dir, {"--version", "x"});
  EXPECT_EQ(with_second.status, 1) << with_second.out;
  EXPECT_EQ(with_second.out.rfind(kBanner, 0), 0u) << with_second.out;
  EXPECT_NE(with_second.out.find("--version.hdr"), std::string::npos) << with_second.out;
}

}  // namespace
