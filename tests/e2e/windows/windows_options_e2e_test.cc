// "/?" asks both Windows programs for their help, as it does every Windows program, and
// --help gives the same; on Windows the help points to no man page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

// Standard output as Linux text: each CR LF one line feed; a line feed without its CR shows.
std::string as_linux_text(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) {
      text += "<LF without CR>";
      continue;
    }
    text += out[i];
  }
  return text;
}

const char kQordanHelp[] =
    "Usage: qordan [-q] BASE\n"
    "Converts the FileExpress database BASE.hdr and BASE.dta into the dBASE table\n"
    "BASE.DBF in the same directory, replacing a table of that name.\n"
    "Esc, then Y, aborts. -q (--quiet) leaves out the record counter.\n"
    "\n"
    "  /?, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 converted, 2 aborted, 1 failed, 255 without BASE.\n";

const char kQordanmanHelp[] =
    "Usage: qordanman\n"
    "Shows the reference manual of qordan, the FileExpress to dBASE converter,\n"
    "full-screen in the terminal. Arrows, PgUp, PgDn, Home and End move; N goes to\n"
    "a line, F finds, C finds again, T writes the manual to a file; Esc quits.\n"
    "With standard output not a terminal, the manual is written there as text.\n"
    "\n"
    "  /?, --help  print this help and exit\n"
    "  --version   print the version and exit\n";

TEST(WindowsOptions, SlashQuestionAndHelpPrintTheHelpWithoutAManPage) {
  ScratchDir dir;
  const struct {
    const char* program;
    const char* help;
  } programs[] = {{QORDAN_EXE, kQordanHelp}, {QORDANMAN_EXE, kQordanmanHelp}};
  for (const auto& p : programs) {
    for (const char* option : {"/?", "--help"}) {
      SCOPED_TRACE(std::string(p.program) + " " + option);
      const RunResult run = run_program({WINE_RUN, p.program, option}, dir.dir);
      EXPECT_EQ(as_linux_text(run.out), p.help);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
    }
  }
  EXPECT_TRUE(dir.names().empty());
}

// Windows takes aux.hdr and com1.hdr for the serial port, whose reads wait for ever, however
// ordinary the files of those names in the folder: a device is never read as a database. The
// run is that of a header not found, and standard error says why.
TEST(WindowsDevices, ADeviceNameIsNotFoundAndSaidSo) {
  ScratchDir dir;
  for (const char* base : {"aux", "com1"}) {
    dir.write(std::string(base) + ".hdr",
              "FileExpress\r\n1 fields\r\nX\r\nName\r\nName\r\n10,1,1,0,N\r\n");
    dir.write(std::string(base) + ".dta", "1234567890\r");
  }
  for (const char* base : {"aux", "com1", "AUX"}) {
    SCOPED_TRACE(base);
    const RunResult run = run_program({WINE_RUN, QORDAN_EXE, base}, dir.dir);
    EXPECT_EQ(as_linux_text(run.out),
              std::string("\nConvert FE Database to dBASE Format, V1.10.\n") +
                  std::string(38, ' ') + "(dBASE is a trademark of Ashton-Tate.)\n\nLoading " +
                  base + ".hdr\n.hdr file not found.\nError during fe .hdr load."
                  "\nError occurred during conversion.\n");
    EXPECT_EQ(as_linux_text(run.err), std::string("qordan: ") + base +
                           ".hdr: Windows takes this name for a device, not a file: rename the "
                           "database\n");
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"aux.dta", "aux.hdr", "com1.dta", "com1.hdr"}));
}

}  // namespace
