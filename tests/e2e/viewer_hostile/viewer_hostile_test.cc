// qordanman under a hostile terminal: hang-ups, SIGHUP and SIGTERM (also while it draws, and
// while it is stuck writing to a terminal that has stopped reading) and every other signal
// whose default ends a program end it at once, by that signal, with the terminal's modes
// restored and nothing left running; storms of resizes, a 20x10 terminal,
// bursts of keys far faster than it draws, a stop and continue, and garbage on its input never
// crash it, and once the terminal is 80x25 again the picture is exactly the one a calm session
// shows after the same keys.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/viewer_hostile/hostile_session.h"
#include "tests/support/scratch_dir.h"

namespace {

// One key of a script: a terminal key, or a typed character when key is VTERM_KEY_NONE.
struct ScriptKey {
  VTermKey key;
  char ch;
};
using Script = std::vector<ScriptKey>;

void queue(HostileTerminal& t, const ScriptKey& k) {
  if (k.key == VTERM_KEY_NONE) {
    t.queue_char(k.ch);
  } else {
    t.queue_key(k.key);
  }
}

Script typed(const std::string& s) {
  Script keys;
  for (char c : s) keys.push_back({VTERM_KEY_NONE, c});
  return keys;
}

// The commands with entry fields, then rounds of keys whose effects add up (each round moves
// the window two lines down), so that a key lost or taken twice shows in the final picture.
Script busy_script(int rounds) {
  Script keys;
  for (const Script& part : {typed("n10\r"), typed("fmanual\r"), typed("c")})
    keys.insert(keys.end(), part.begin(), part.end());
  const Script round = {{VTERM_KEY_DOWN, 0},  {VTERM_KEY_PAGEDOWN, 0}, {VTERM_KEY_RIGHT, 0},
                        {VTERM_KEY_UP, 0},    {VTERM_KEY_DOWN, 0},     {VTERM_KEY_LEFT, 0},
                        {VTERM_KEY_PAGEUP, 0}, {VTERM_KEY_DOWN, 0}};
  for (int i = 0; i < rounds; ++i) keys.insert(keys.end(), round.begin(), round.end());
  return keys;
}

// The same without the page keys, whose step follows the window's height: for keys that land
// while the terminal's size keeps changing.
Script steady_script(int rounds) {
  Script keys;
  for (const Script& part : {typed("n10\r"), typed("fmanual\r"), typed("c")})
    keys.insert(keys.end(), part.begin(), part.end());
  const Script round = {{VTERM_KEY_DOWN, 0}, {VTERM_KEY_DOWN, 0}, {VTERM_KEY_RIGHT, 0},
                        {VTERM_KEY_UP, 0},   {VTERM_KEY_DOWN, 0}, {VTERM_KEY_LEFT, 0},
                        {VTERM_KEY_UP, 0},   {VTERM_KEY_DOWN, 0}};
  for (int i = 0; i < rounds; ++i) keys.insert(keys.end(), round.begin(), round.end());
  return keys;
}

// Every cell's character and colours, and the cursor.
struct Picture {
  std::vector<std::u32string> rows;
  std::vector<std::string> colours;
  int cursor_row, cursor_col;
};

Picture picture_of(const HostileTerminal& t) {
  Picture p;
  for (int r = 0; r < t.rows(); ++r) {
    p.rows.push_back(t.row(r));
    std::string colours;
    for (int c = 0; c < t.cols(); ++c) {
      VTermScreenCell cell = t.cell(r, c);
      int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
      int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
      colours += std::to_string(fg) + "/" + std::to_string(bg) + (cell.attrs.bold ? "b " : " ");
    }
    p.colours.push_back(colours);
  }
  p.cursor_row = t.cursor().row;
  p.cursor_col = t.cursor().col;
  return p;
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void expect_same_picture(const Picture& got, const Picture& want) {
  ASSERT_EQ(got.rows.size(), want.rows.size());
  for (size_t r = 0; r < want.rows.size(); ++r) {
    EXPECT_EQ(utf8(got.rows[r]), utf8(want.rows[r])) << "row " << r;
    EXPECT_TRUE(got.rows[r] == want.rows[r]) << "characters of row " << r;
    EXPECT_EQ(got.colours[r], want.colours[r]) << "colours of row " << r;
  }
  EXPECT_EQ(got.cursor_row, want.cursor_row);
  EXPECT_EQ(got.cursor_col, want.cursor_col);
}

// The picture a calm 80x25 session shows after the script, each key drawn before the next.
Picture calm_picture(const Script& script) {
  HostileTerminal t;
  EXPECT_TRUE(t.idle());
  for (const ScriptKey& k : script) {
    queue(t, k);
    EXPECT_TRUE(t.idle(20));
  }
  return picture_of(t);
}

void expect_quits_with_esc(HostileTerminal& t) {
  t.queue_key(VTERM_KEY_ESCAPE);
  t.send();
  int status = 0;
  ASSERT_TRUE(t.wait_end(kPatientMs, &status)) << "still running after Esc";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// The line discipline's settings that the viewer changes and must give back.
void expect_modes_restored(const HostileTerminal& t) {
  termios now{};
  ASSERT_TRUE(t.modes_now(&now));
  const termios& was = t.modes_before();
  const tcflag_t local = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  const tcflag_t input = ICRNL | IXON | BRKINT;
  EXPECT_EQ(now.c_lflag & local, was.c_lflag & local);
  EXPECT_EQ(now.c_iflag & input, was.c_iflag & input);
  EXPECT_EQ(now.c_oflag & OPOST, was.c_oflag & OPOST);
}

// Ended without another key, by the signal given (or, after a hang-up, by a status or
// SIGHUP). A viewer that waits for the next key never ends here.
void expect_ends_at_once(HostileTerminal& t, int sig) {
  int status = 0;
  bool ended = t.wait_end(kPatientMs, &status);
  if (!ended) {
    long before = t.cpu_ticks();
    usleep(500 * 1000);
    long spent = t.cpu_ticks() - before;
    FAIL() << "still running " << kPatientMs / 1000 << " s after signal " << sig
           << "; CPU ticks in the next 0.5 s: " << spent;
  }
  if (sig == 0) {
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP))
        << "wait status " << status;
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

// The viewer waiting for a key in the main loop and in each of its entry fields.
const struct {
  const char* where;
  const char* keys;
} kWaits[] = {{"main loop", ""}, {"find field", "fman"}, {"line field", "n1"},
              {"write-out field", "tOUT"}};

TEST(ViewerHostile, HangUpEndsItAtOnceWithNothingLeftRunning) {
  for (const auto& wait : kWaits) {
    SCOPED_TRACE(wait.where);
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    for (const ScriptKey& k : typed(wait.keys)) queue(t, k);
    ASSERT_TRUE(t.idle());
    t.hang_up();
    expect_ends_at_once(t, 0);
  }
}

TEST(ViewerHostile, HangUpWhileItIsDrawingEndsItAtOnce) {
  HostileTerminal t;
  ASSERT_TRUE(t.idle());
  for (const ScriptKey& k : busy_script(20)) queue(t, k);
  t.send();
  t.hang_up();
  expect_ends_at_once(t, 0);
}

TEST(ViewerHostile, SighupAndSigtermEndItAtOnceWithModesRestored) {
  for (const auto& wait : kWaits) {
    for (int sig : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(std::string(wait.where) + ", signal " + std::to_string(sig));
      HostileTerminal t;
      ASSERT_TRUE(t.idle());
      for (const ScriptKey& k : typed(wait.keys)) queue(t, k);
      ASSERT_TRUE(t.idle());
      t.signal(sig);
      expect_ends_at_once(t, sig);
      expect_modes_restored(t);
    }
  }
}

TEST(ViewerHostile, EverySignalThatEndsItRestoresTheModesFirst) {
  // From outside, and faults (those a sanitizer leaves to the program); each one ends it by
  // that signal. SIGALRM is the viewer's own watchdog too.
  const int signals[] = {SIGQUIT,  SIGUSR1, SIGUSR2,   SIGPIPE, SIGALRM,
                         SIGINT,   SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF,
#ifdef SIGPWR
                         SIGPWR,
#endif
                         SIGRTMIN, SIGABRT, SIGILL};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    t.signal(sig);
    expect_ends_at_once(t, sig);
    expect_modes_restored(t);
  }
}

TEST(ViewerHostile, SignalWhileItIsBusyDrawingStillEndsIt) {
  // Signals land at different moments of the drawing: never lost until the next key.
  for (int attempt = 0; attempt < 6; ++attempt) {
    int sig = attempt % 2 == 0 ? SIGTERM : SIGHUP;
    SCOPED_TRACE(attempt);
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    for (const ScriptKey& k : busy_script(3 + 10 * attempt)) queue(t, k);
    t.send();
    usleep(static_cast<useconds_t>(attempt * 3000));
    t.signal(sig);
    expect_ends_at_once(t, sig);
    expect_modes_restored(t);
  }
}

TEST(ViewerHostile, SignalWhileItIsStuckWritingToATerminalThatStoppedReadingEndsIt) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    for (int i = 0; i < 150; ++i) {
      t.queue_key(VTERM_KEY_PAGEDOWN);
      t.queue_key(VTERM_KEY_PAGEUP);
    }
    ASSERT_GT(t.send_without_reading(), 0u);
    // The redraws fill the terminal's output queue, and it blocks there.
    ASSERT_TRUE(t.blocked_writing(kPatientMs)) << "never blocked writing";
    t.signal(sig);
    int status = 0;
    ASSERT_TRUE(t.wait_end(kPatientMs, &status, false)) << "still blocked after the signal";
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    expect_modes_restored(t);
  }
}

TEST(ViewerHostile, KeysFarFasterThanItDrawsLeaveTheCalmPicture) {
  const Script script = busy_script(10);
  HostileTerminal t;
  ASSERT_TRUE(t.idle());
  for (const ScriptKey& k : script) queue(t, k);
  t.send();  // every key at once
  ASSERT_TRUE(t.idle());
  expect_same_picture(picture_of(t), calm_picture(script));
  expect_quits_with_esc(t);
}

TEST(ViewerHostile, ResizeStormWithKeysLeavesTheCalmPictureAt80x25) {
  std::mt19937 random(20261220);
  const Script keys = steady_script(4);
  HostileTerminal t;
  ASSERT_TRUE(t.idle());
  size_t next_key = 0;
  for (int i = 0; i < 300; ++i) {
    int rows = std::uniform_int_distribution<int>(0, 60)(random);
    int cols = std::uniform_int_distribution<int>(0, 200)(random);
    if (i % 50 == 7) rows = 10, cols = 20;
    t.resize(rows, cols);
    if (i % 7 == 0 && next_key < keys.size()) queue(t, keys[next_key++]);
    t.send();
    if (i % 25 == 0) usleep(2000);  // some resizes land while it draws, some while it waits
  }
  while (next_key < keys.size()) queue(t, keys[next_key++]);
  t.send();
  t.resize(25, 80);
  ASSERT_TRUE(t.idle()) << "no longer running after the storm";
  expect_same_picture(picture_of(t), calm_picture(keys));
  expect_quits_with_esc(t);
}

TEST(ViewerHostile, SignalInTheMiddleOfAResizeStormEndsIt) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::mt19937 random(static_cast<unsigned>(sig));
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    for (int i = 0; i < 100; ++i) {
      t.resize(std::uniform_int_distribution<int>(1, 60)(random),
               std::uniform_int_distribution<int>(1, 200)(random));
      if (i == 60) t.signal(sig);
      t.send();
    }
    expect_ends_at_once(t, sig);
    expect_modes_restored(t);
  }
}

TEST(ViewerHostile, StoppedAndContinuedItShowsTheCalmPictureAgain) {
  // curses gives the terminal back on SIGTSTP and takes it again after it, repainting what it
  // knows; here the process has no job-control shell, so the kernel lets it run on (an
  // orphaned process group). The viewer draws its picture again, after a SIGCONT and a resize
  // or with nothing to tell it but the stop itself.
  for (bool continued : {true, false}) {
    SCOPED_TRACE(continued ? "continued and resized" : "the stop alone");
    const Script script = busy_script(continued ? 2 : 4);
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    for (const ScriptKey& k : script) queue(t, k);
    ASSERT_TRUE(t.idle());
    t.signal(SIGTSTP);
    // It gives the terminal back and, not stopped here, takes it again and repaints.
    ASSERT_TRUE(t.wrote_and_went_quiet(200, kPatientMs)) << "nothing written after SIGTSTP";
    if (continued) {
      t.resize(30, 100);  // the terminal changes meanwhile
      t.signal(SIGCONT);
      t.resize(25, 80);
    }
    t.queue_char('x');  // a key it drops: the wait that follows marks the picture complete
    ASSERT_TRUE(t.idle()) << "no longer running after SIGTSTP";
    expect_same_picture(picture_of(t), calm_picture(script));
    expect_quits_with_esc(t);
  }
}

// Under a shell with job control, so that a stop really stops it: while stopped by SIGTSTP the
// terminal is the shell's again (canonical, echo), and after fg the viewer's (raw, keypad in
// application mode).
TEST(ViewerHostile, StoppedUnderAShellTheTerminalIsTheShellsUntilFg) {
  if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "no /bin/dash";
  const std::string own_children =
      "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(getpid()) + "/children";
  if (access(own_children.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << own_children;
  int master = -1;
  struct winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t shell = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("PS1", "$ ", 1);
    unsetenv("ENV");
    execl("/bin/dash", "dash", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  auto pump = [&] {
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    while (poll(&p, 1, 10) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<size_t>(n));
    }
  };
  auto raw = [&] {
    termios t{};
    return tcgetattr(master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
  };
  auto canonical = [&] {
    termios t{};
    return tcgetattr(master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  };
  // Waits for the condition, reading the terminal meanwhile; a generous bound for loaded machines.
  auto wait_until = [&](const std::function<bool()>& cond) {
    for (int i = 0; i < 3000; ++i) {
      pump();
      if (cond()) return true;
    }
    return false;
  };
  auto viewer_pid = [&]() -> pid_t {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                     "/children");
    pid_t child = 0;
    in >> child;
    return child;
  };
  auto state_of = [](pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(") ");
    return paren == std::string::npos ? '?' : text[paren + 2];
  };
  ASSERT_TRUE(wait_until([&] { return output.find("$ ") != std::string::npos; }));
  std::string run = std::string(QORDANMAN_PATH) + "\r";
  ASSERT_EQ(write(master, run.data(), run.size()), static_cast<ssize_t>(run.size()));
  ASSERT_TRUE(wait_until([&] { return raw() && output.find("Esc=Quit") != std::string::npos; }));
  pid_t viewer = viewer_pid();
  ASSERT_GT(viewer, 0);

  kill(viewer, SIGTSTP);
  EXPECT_TRUE(wait_until([&] { return state_of(viewer) == 'T' && canonical(); }))
      << "state " << state_of(viewer);
  output.clear();
  ASSERT_EQ(write(master, "fg\r", 3), 3);
  EXPECT_TRUE(wait_until([&] {
    return raw() && state_of(viewer) != 'T' && output.find("\033[?1h") != std::string::npos;
  })) << "state " << state_of(viewer);

  ASSERT_EQ(write(master, "\033", 1), 1);
  EXPECT_TRUE(wait_until([&] { return canonical() && viewer_pid() == 0; }));
  ASSERT_EQ(write(master, "exit\r", 5), 5);
  int status = 0;
  for (int i = 0; i < 3000 && waitpid(shell, &status, WNOHANG) == 0; ++i) pump();
  if (waitpid(shell, &status, WNOHANG) == 0) {
    kill(shell, SIGKILL);
    waitpid(shell, &status, 0);
  }
  close(master);
}

TEST(ViewerHostile, A20x10TerminalUsedThenGrownShowsTheCalmPicture) {
  const Script script = busy_script(3);
  HostileTerminal t(10, 20);
  ASSERT_TRUE(t.idle());
  for (const ScriptKey& k : script) {
    queue(t, k);
    ASSERT_TRUE(t.idle(20));
  }
  t.resize(25, 80);
  ASSERT_TRUE(t.idle());
  expect_same_picture(picture_of(t), calm_picture(script));
  expect_quits_with_esc(t);
}

TEST(ViewerHostile, ACharacterCutShortBeforeAKeySequenceIsDroppedNotTakenForAHangUp) {
  // A UTF-8 lead byte with no continuation, then an arrow's sequence: a read error must not
  // be taken for a terminal that has gone. The character is dropped; the key after it acts.
  const struct {
    const char* bytes;
    const char* row_then;
  } cases[] = {{"\xc9\033[A", "Row=0001"}, {"\xc3\033OB", "Row=0002"},
               {"\xc9\033[B\xc9\033[B", "Row=0003"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    HostileTerminal t;
    ASSERT_TRUE(t.idle());
    t.queue_bytes(c.bytes);
    ASSERT_TRUE(t.idle()) << "ended by a character cut short";
    EXPECT_NE(utf8(t.row(24)).find(c.row_then), std::string::npos) << utf8(t.row(24));
    expect_quits_with_esc(t);
  }
}

TEST(ViewerHostile, GarbageFromTheTerminalNeverCrashesIt) {
  // Random bytes, escape sequences cut short and invalid UTF-8 among them. An Esc in them may
  // quit it (status 0), a T may write the manual out: it runs in a directory of its own.
  // The terminal's signal and flow-control characters are left out: once the viewer has quit
  // and given the terminal its modes back, the line discipline would take the rest of them as
  // a SIGQUIT or a stop of output for the viewer on its way out.
  const std::string kLineControl = {'\x03', '\x1c', '\x1a', '\x11', '\x13'};
  ScratchDir dir;
  std::mt19937 random(5);
  const std::string pieces[] = {"\033[", "\033O", "\033[1;", "\033[?", "\033[[", "\xc3", "\xe2\x94",
                                "\xff", "\r", "\x7f", "\033[200~", "\033[M"};
  for (int session = 0; session < 12; ++session) {
    SCOPED_TRACE(session);
    HostileTerminal t(25, 80, dir.dir);
    ASSERT_TRUE(t.idle());
    std::string junk;
    while (junk.size() < 3000) {
      if (random() % 4 == 0) {
        junk += pieces[random() % std::size(pieces)];
      } else {
        char c = static_cast<char>(random() % 256);
        if (kLineControl.find(c) != std::string::npos) continue;
        if (c != '\033' || session % 3 == 0) junk += c;  // most sessions keep going to the end
      }
    }
    t.queue_bytes(junk);
    t.send();
    int status = 0;
    if (t.idle() || !t.wait_end(kPatientMs, &status)) {
      // It may be in an entry field, where the first Esc only leaves the field.
      bool ended = false;
      for (int tries = 0; tries < 4 && !ended; ++tries) {
        t.queue_key(VTERM_KEY_ESCAPE);
        if (!t.idle()) ended = t.wait_end(kPatientMs, &status);  // not waiting for a key: ended
      }
      if (!ended) {
        long before = t.cpu_ticks();
        usleep(500 * 1000);
        std::string screen;
        for (int r = 0; r < t.rows(); ++r) screen += utf8(t.row(r)) + "\n";
        FAIL() << "still running after four Esc, CPU ticks in 0.5 s: " << t.cpu_ticks() - before
               << "\n" << screen;
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
      expect_modes_restored(t);
    }
  }
}

}  // namespace
