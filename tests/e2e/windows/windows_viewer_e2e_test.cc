// qordanman.exe under Wine on a pseudo-terminal, read through libvterm: Wine's console draws
// the program's console cells there and turns the terminal's keys into console input events.
// The first screen, End, Find and Esc, as a person at a Windows console would see them. Wine
// draws whenever it likes, so each step waits for what it expects (generously: the first
// start of Wine's console takes seconds).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/viewer/vterm_session.h"
#include "tests/support/scratch_dir.h"

namespace {

class WineConsole : public VtTerminal {
 public:
  explicit WineConsole(int rows = 25, const std::string& dir = "")
      : VtTerminal({"TERM=xterm", "LANG=C.UTF-8"}, rows, 80, dir) {}

  // Reads the output until shown() holds (true), or patience runs out.
  template <class F>
  bool until(F&& shown) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatientMs);
    while (!shown()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      pump(100);
    }
    return true;
  }
  bool row_shows(int r, const std::string& text) {
    return until([&] { return row_ascii(r).find(text) != std::string::npos; });
  }
  // The status line's row number, or -1.
  int status_row_number() {
    const std::string status = row_ascii(rows() - 1);
    const size_t at = status.find("Row=");
    return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + 4);
  }
  void press(VTermKey k) {
    queue_key(k);
    send();
  }
  void type(const std::string& text) {
    for (char c : text) queue_char(c);
    send();
  }
};

TEST(WindowsViewer, FirstScreenEndFindAndEscOnWinesConsole) {
  WineConsole console;
  ASSERT_TRUE(console.row_shows(24, "Row=0001")) << console.row_ascii(24);
  EXPECT_NE(console.row_ascii(0).find("QORDANMAN  -  Reference Manual of QORDAN V1.10"),
            std::string::npos)
      << console.row_ascii(0);
  EXPECT_EQ(console.row_ascii(24).substr(0, 31), "Esc=Quit,T=Print,F=Find,C=Cont,");
  // The CP437 frame of the title page, drawn as its Unicode glyphs.
  bool frame = false;
  for (int r = 1; r < 24; ++r) frame = frame || console.row(r).find(U'\u2554') != std::u32string::npos;
  EXPECT_TRUE(frame);

  // End as xterm sends it, CSI F: the form Wine's console reads (not the CSI 4 ~ of others).
  console.queue_bytes("\x1b[F");
  console.send();
  EXPECT_TRUE(console.until([&] { return console.status_row_number() > 100; }))
      << console.row_ascii(24);

  console.press(VTERM_KEY_HOME);  // back to the first line, where the search starts
  ASSERT_TRUE(console.row_shows(24, "Row=0001")) << console.row_ascii(24);
  console.type("f");
  ASSERT_TRUE(console.row_shows(24, "Enter string:")) << console.row_ascii(24);
  console.type("Ctrl-C");
  console.press(VTERM_KEY_ENTER);
  ASSERT_TRUE(console.row_shows(24, "Row=")) << console.row_ascii(24);
  bool found = false;
  for (int r = 1; r < 24; ++r) found = found || console.row_ascii(r).find("Ctrl-C") != std::string::npos;
  EXPECT_TRUE(found);

  console.press(VTERM_KEY_ESCAPE);
  int status = -1;
  ASSERT_TRUE(console.wait_end(kPatientMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The picture stays, its status row blanked, the cursor on the row above it.
  EXPECT_NE(console.row_ascii(0).find("QORDANMAN"), std::string::npos) << console.row_ascii(0);
  EXPECT_EQ(console.row_ascii(24), std::string(80, ' '));
  EXPECT_EQ(console.cursor().row, 23);
}

// Console windows of 20 and 40 rows: the layout for that height, the status line on its last
// row and the window above it.
TEST(WindowsViewer, AConsoleGetsTheLayoutForItsHeight) {
  for (int rows : {20, 40}) {
    SCOPED_TRACE(rows);
    WineConsole console(rows);
    ASSERT_TRUE(console.row_shows(rows - 1, "Row=0001")) << console.row_ascii(rows - 1);
    EXPECT_NE(console.row_ascii(0).find("QORDANMAN"), std::string::npos) << console.row_ascii(0);
    if (rows > 25) {
      EXPECT_EQ(console.row_ascii(24).find("Row="), std::string::npos) << "status mid-screen";
    }
    console.press(VTERM_KEY_ESCAPE);
    int status = -1;
    ASSERT_TRUE(console.wait_end(kPatientMs, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// T writes the manual to the typed name in the program's directory, by CreateFileW: a longer
// file there is cut to the manual's length.
TEST(WindowsViewer, TWritesTheManualOverALongerFile) {
  std::ifstream in(MANUAL_PATH, std::ios::binary);
  const std::string manual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(manual.empty());
  ScratchDir dir;
  dir.write("manual.out", std::string(manual.size() + 1000, 'z'));
  WineConsole console(25, dir.dir);
  ASSERT_TRUE(console.row_shows(24, "Row=0001")) << console.row_ascii(24);
  console.type("t");
  ASSERT_TRUE(console.row_shows(5, "ENTER:")) << console.row_ascii(5);
  console.type("manual.out");
  console.press(VTERM_KEY_ENTER);
  EXPECT_TRUE(console.until([&] { return dir.read("manual.out") == manual; }))
      << dir.read("manual.out").size() << " bytes, the manual " << manual.size();
  ASSERT_TRUE(console.row_shows(24, "Row=0001")) << console.row_ascii(24);
  console.press(VTERM_KEY_ESCAPE);
  int status = -1;
  ASSERT_TRUE(console.wait_end(kPatientMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
