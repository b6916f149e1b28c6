// The two options of both programs, --help and --version, each alone as the one argument;
// any other argument keeps its old meaning (for qordan, a base name, "./--help" included).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "converter/run_qordan.h"
#include "version.h"

namespace {

struct Printed {
  std::string out;
  int status;
};

Printed run(const std::string& command) {
  Printed p{"", -1};
  FILE* pipe = popen((command + " </dev/null 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return p;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, pipe)) > 0) p.out.append(block, got);
  int wait = pclose(pipe);
  p.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return p;
}

TEST(Options, HelpAndVersionPrintToStandardOutputAndSucceed) {
  const struct {
    const char* program;
    const char* option;
    const char* starts;  // the first line
  } cases[] = {{QORDAN_PATH, "--help", "Usage: qordan BASE\n"},
               {QORDAN_PATH, "--version", "qordan " QORDAN_VERSION "\n"},
               {QORDANMAN_PATH, "--help", "Usage: qordanman\n"},
               {QORDANMAN_PATH, "--version", "qordanman " QORDAN_VERSION "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.option);
    Printed p = run(std::string(c.program) + " " + c.option);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out.substr(0, std::string(c.starts).size()), c.starts) << p.out;
    if (std::string(c.option) == "--version") EXPECT_EQ(p.out, c.starts);
    if (std::string(c.option) == "--help") EXPECT_NE(p.out.find("--version"), std::string::npos);
  }
}

TEST(Options, AHelpThatCannotBeWrittenFails) {
  for (const char* program : {QORDAN_PATH, QORDANMAN_PATH}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(run(std::string(program) + " --help >/dev/full").status, 1);
  }
}

TEST(Options, AnythingElseIsABaseNameAsBefore) {
  // A database named like an option converts when named with a path, and an option with a
  // second argument after it is a base name too.
  TempDir dir;
  std::ifstream hdr(EXAMPLES_DIR "/customers.hdr", std::ios::binary);
  std::ifstream dta(EXAMPLES_DIR "/customers.dta", std::ios::binary);
  std::stringstream h, d;
  h << hdr.rdbuf();
  d << dta.rdbuf();
  dir.write("--help.hdr", h.str());
  dir.write("--help.dta", d.str());

  RunResult converted = run_qordan(dir.path(), {"./--help"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(converted.out.rfind(kBanner, 0), 0u) << converted.out;
  EXPECT_TRUE(dir.exists("--HELP.DBF"));

  RunResult with_second = run_qordan(dir.path(), {"--version", "x"});
  EXPECT_EQ(with_second.status, 1) << with_second.out;
  EXPECT_EQ(with_second.out.rfind(kBanner, 0), 0u) << with_second.out;
  EXPECT_NE(with_second.out.find("--version.hdr"), std::string::npos) << with_second.out;
}

}  // namespace
