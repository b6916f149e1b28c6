#include "viewer/viewer.h"

#include "viewer/commands.h"
#include "viewer/scrolling.h"

namespace {

Ending quit(Viewer&) { return Ending::quit; }
Ending write_out_key(Viewer& v) { return write_out(v); }
Ending find_key(Viewer& v) { return find(v); }
Ending continue_key(Viewer& v) { return continue_find(v); }
Ending go_to_line_key(Viewer& v) { return go_to_line(v); }

// The main loop's keys, by scan code alone: letters act in either case and with Ctrl or Alt,
// and the keypad's keys as arrows whatever NumLock says. F1 to F9 go to bookmarks 1 to 9,
// F10 to bookmark 0.
struct KeyCommand {
  std::uint8_t scan;
  Ending (*run)(Viewer&);
};
constexpr KeyCommand kKeyTable[] = {
    {scan::kLeft, column_left},  {scan::kRight, column_right}, {scan::kHome, go_home},
    {scan::kEnd, go_end},        {scan::kEsc, quit},           {scan::kPgUp, page_up},
    {scan::kPgDn, page_down},    {scan::kDown, line_down},     {scan::kUp, line_up},
    {scan::kT, write_out_key},   {scan::kF, find_key},         {scan::kC, continue_key},
    {scan::kN, go_to_line_key},
};

// The bookmark digit of a function key, or 0 for any other key.
char bookmark_digit(std::uint8_t scan_code) {
  if (scan_code == scan::kF10) return '0';
  if (scan_code >= scan::kF1 && scan_code <= scan::kF9)
    return static_cast<char>('1' + (scan_code - scan::kF1));
  return 0;
}

// Runs the key's command. A key outside the table does nothing: the wait goes on.
Ending run_key(Viewer& v, std::uint8_t scan_code) {
  if (char digit = bookmark_digit(scan_code); digit != 0) return go_to_bookmark(v, digit);
  for (const KeyCommand& k : kKeyTable) {
    if (k.scan == scan_code) return k.run(v);
  }
  return Ending::key_wait;
}

// At quit the notice and the window stay on the screen; only the status row is blanked, and
// the cursor goes to the start of the window's last row.
void leave_picture(Viewer& v) {
  v.screen.scroll(Rect{v.layout.status_row, 0, v.layout.status_row, kScreenCols - 1}, 0,
                  kPlainAttr);
  v.screen.set_cursor(v.layout.window_bottom, 0);
  v.screen.present();
}

}  // namespace

int run_viewer(Viewer& v) {
  v.state.top_line = 0;
  set_starting_colour(v);
  Ending ending = Ending::full_redraw;
  for (;;) {
    if (ending == Ending::full_redraw) {
      clear_window_and_notice(v);
      draw_window(v);
    }
    if (ending != Ending::key_wait) draw_status(v);
    // Keys outside the table are dropped and nothing is redrawn; a new screen size is laid
    // out and drawn anew.
    Key key;
    Input input = wait_key(v, key);
    if (input == Input::closed) return 1;
    if (input == Input::resized) {
      ending = Ending::full_redraw;
      continue;
    }
    ending = run_key(v, key.scan);
    if (v.keyboard_closed) return 1;
    if (ending == Ending::quit) {
      leave_picture(v);
      return 0;
    }
  }
}
