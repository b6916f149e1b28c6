// Fakes for the viewer's tests: documents made from strings, a scripted keyboard, a screen
// that counts what is drawn, and write-out files kept in memory.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "viewer/output_files.h"
#include "viewer/viewer.h"

// A document owning its text and line table.
struct TestDocument {
  explicit TestDocument(std::string text);
  TestDocument(const TestDocument&) = delete;
  std::string text;
  std::vector<std::uint16_t> table;
  ManualDocument doc;
};

// The lines joined with CR LF, each one ended by it.
std::string join_lines(const std::vector<std::string>& lines);
// n distinct lines "line 0001" .. (numbered from 1 as the user sees them).
std::string numbered_lines(int n);

// Keys as the PC gives them.
Key key_char(char c);  // a typed character with its US-layout scan code
Key key_scan(std::uint8_t scan);  // a key with no character code: arrows, F-keys
inline const Key kEscKey{0x1B, scan::kEsc};
inline const Key kEnterKey{0x0D, scan::kEnter};
inline const Key kBackspaceKey{0x08, scan::kBackspace};

// Keys, and resizes of a screen it is given, in the order added; closed once they run out.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(MemScreen* screen = nullptr) : screen_(screen) {}
  Input read(Key& key) override;
  void add(Key k) { events_.push_back({k, 0}); }
  void add(std::initializer_list<Key> ks);
  void type(const std::string& s);
  void resize(int rows) { events_.push_back({Key{}, rows}); }  // the screen shows rows rows
  bool empty() const { return events_.empty(); }

 private:
  struct Event {
    Key key;
    int rows;  // a resize to this many rows when not 0
  };
  MemScreen* screen_;
  std::deque<Event> events_;
};

// Records what was drawn between two presents, so tests can tell what the last key drew.
struct Drawing {
  int scrolls = 0;
  std::vector<int> rows;  // the row of every cell written, in order
};
class CountingScreen : public MemScreen {
 public:
  using MemScreen::MemScreen;
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) override;
  void scroll(Rect rect, int lines, std::uint8_t fill) override;
  void present() override;
  Drawing current, last;  // since the last present; between the two presents before it
};

class FakeFiles : public OutputFiles {
 public:
  int create(const char* name) override;
  int open_existing(const char* name) override;
  void write(int handle, const std::uint8_t* data, std::size_t length) override;
  void close(int handle) override;
  bool create_fails = false, open_fails = false;
  std::vector<std::string> calls;  // "create NAME", "open NAME", "write N", "close"
  std::string written;
};

// A viewer over a test document with the fakes above.
struct ViewerRig {
  explicit ViewerRig(std::string text, int rows = kScreenRows)
      : document(std::move(text)), screen(rows) {}
  TestDocument document;
  ViewerState state;
  CountingScreen screen;
  ScriptedKeyboard keys{&screen};
  FakeFiles files;
  Viewer viewer{document.doc, state, screen, keys, files};

  // Plays the scripted keys; returns the viewer's exit status (1 when the script ran out).
  int run() { return run_viewer(viewer); }
  std::string row(int r) const;  // the row's characters, NUL shown as a blank
  std::string status_digits() const;  // "Row=0001,Col=001", from the status row
};

std::string row_text(const Screen& screen, int row);
