// Key decoding: the bytes a terminal sends for one key, read as the PC key (character code and
// scan code) they stand for. A whole sequence is always one key: a sequence this table does not
// know becomes a key the viewer cannot name (scan code 0), never an Esc and some typing. The
// terminal's reports, which are no keys, become such a key whole as well: mouse reports (X10's
// ESC [ M and exactly three bytes, SGR's ESC [ < ... M) and the strings OSC (ESC ]), DCS
// (ESC P), APC (ESC _), PM (ESC ^) and SOS (ESC X), which end at ST (ESC \), OSC also at BEL
// as xterm has it. Pure; the terminal module reads the bytes and asks here.
//
// A string is taken as its bytes come and none of it is kept, so that its length costs nothing
// and needs no limit; a limit would only let the rest of a long report (a clipboard's runs to
// kilobytes) be typed as keys. One that never ends is ended by the first pause of the Esc
// delay, the pause that ends any key's sequence: a terminal sends a report at one go, so it
// never pauses within one, and a string that never ends takes only the keys that follow it
// without such a pause, never those typed after one. An Esc within a string takes the byte
// after it along (tmux doubles the Escs of what it passes through), so only ST (or an OSC's
// BEL) ends it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/keyboard.h"

// What the decoder remembers from one call to the next.
struct DecoderMemory {
  std::uint8_t open_string = 0;  // the second byte of the ESC form of a string not ended, or 0
  bool st_cut = false;  // a string ended at a pause on an Esc, perhaps ST's: a backslash next
                        // is the rest of it
};

// What one call to decode took.
struct Decoded {
  std::size_t used = 0;  // bytes taken from the front
  bool has_key = false;  // they ended a key, now in *key
};

// Decodes keys one at a time. Between calls it remembers whether the bytes are inside a string
// whose end has not come, and whether the last one was cut off by a pause in its ST.
class KeyDecoder {
 public:
  // Decodes the key at the start of bytes[0, n). `complete` says no further byte is on its way
  // (the wait for one ran out): only then is an Esc alone the Esc key, and a sequence cut short
  // or a string not ended taken as it stands. Three outcomes:
  // - has_key: the key is in *key, taking `used` bytes (0 only for a string that ends because
  //   complete came with no more bytes);
  // - no key and used > 0: bytes of a string taken; its end has not come (in_string());
  // - no key and used = 0: more bytes are needed to tell.
  // With complete there is always a key, unless n is 0 outside a string.
  Decoded decode(const std::uint8_t* bytes, std::size_t n, bool complete, Key* key);

  // Inside a string: its rest is waited for as the rest of a key is.
  bool in_string() const { return memory_.open_string != 0; }

 private:
  DecoderMemory memory_;
};
