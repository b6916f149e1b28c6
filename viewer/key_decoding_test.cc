// Terminal byte sequences to PC keys: one table of what terminals send, cut-short sequences,
// and a stream of keys decoded one after another.
#include "viewer/key_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

struct Result {
  Key key;
  std::size_t used;  // 0 when no key came
};

// The key at the front of s, decoded by a fresh decoder.
Result decode(const std::string& s, bool complete) {
  Key key{0xEE, 0xEE};
  KeyDecoder decoder;
  Decoded d = decoder.decode(bytes_of(s), s.size(), complete, &key);
  EXPECT_EQ(d.used == 0, !d.has_key) << "a key takes bytes; no key takes none";
  return {key, d.used};
}

// The keys of a stream that arrives in the pieces given, each at once after the one before,
// except after a kPause, which is the Esc delay's pause; the last piece is followed by one too.
// Each key as its scan code.
const std::string kPause;
std::vector<std::uint8_t> scans_of(const std::vector<std::string>& pieces) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> scans;
  std::string pending;
  auto take = [&](bool complete) {
    while (!pending.empty() || (complete && decoder.in_string())) {
      Key key;
      Decoded d = decoder.decode(bytes_of(pending), pending.size(), complete, &key);
      pending.erase(0, d.used);
      if (d.has_key) {
        scans.push_back(key.scan);
      } else if (d.used == 0) {
        return;  // more is needed
      }
    }
  };
  for (const std::string& piece : pieces) {
    pending += piece;
    take(piece == kPause);
  }
  take(true);
  return scans;
}

TEST(KeyDecoding, EachSequenceIsOneKey) {
  struct Case {
    const char* bytes;
    std::uint8_t ch, scan;
  };
  const Case cases[] = {
      // Typed characters, by their US-layout key; control codes on their Ctrl-letter key.
      {"a", 'a', 0x1E}, {"T", 'T', 0x14}, {"7", '7', 0x08}, {" ", ' ', 0x39},
      {"\r", 0x0D, 0x1C}, {"\x7f", 0x08, 0x0E}, {"\x08", 0x08, 0x0E}, {"\t", 0x09, 0x0F},
      {"\x0e", 0x0E, 0x31},  // Ctrl-N acts as N
      // Cursor keys in their normal and application forms, and with modifiers.
      {"\033[A", 0, 0x48}, {"\033OA", 0, 0x48}, {"\033[B", 0, 0x50}, {"\033OB", 0, 0x50},
      {"\033[C", 0, 0x4D}, {"\033[D", 0, 0x4B}, {"\033[H", 0, 0x47}, {"\033[F", 0, 0x4F},
      {"\033OH", 0, 0x47}, {"\033OF", 0, 0x4F},
      {"\033[1;2B", 0, 0x50},  // Shift-Down moves as Down
      {"\033[1;5B", 0, 0x91},  // Ctrl-Down: the PC's own key, which the viewer ignores
      {"\033[1;5C", 0, 0x74},  // Ctrl-Right, as TERM=screen sends it
      {"\033[1;3A", 0, 0x98},  // Alt-Up
      {"\033O5C", 0, 0x74},    // an old xterm's Ctrl-Right
      {"\033[a", 0, 0x48}, {"\033Oa", 0, 0x8D},  // rxvt: Shift-Up, Ctrl-Up
      // CSI n ~ keys.
      {"\033[1~", 0, 0x47}, {"\033[2~", 0, 0x52}, {"\033[3~", 0, 0x53}, {"\033[4~", 0, 0x4F},
      {"\033[5~", 0, 0x49}, {"\033[6~", 0, 0x51}, {"\033[7~", 0, 0x47}, {"\033[8~", 0, 0x4F},
      {"\033[5;5~", 0, 0x84}, {"\033[3^", 0, 0x93},
      // Function keys in the xterm, VT and Linux console forms.
      {"\033OP", 0, 0x3B}, {"\033OS", 0, 0x3E}, {"\033[11~", 0, 0x3B}, {"\033[15~", 0, 0x3F},
      {"\033[17~", 0, 0x40}, {"\033[21~", 0, 0x44}, {"\033[23~", 0, 0x85}, {"\033[24~", 0, 0x86},
      {"\033[[A", 0, 0x3B}, {"\033[[E", 0, 0x3F}, {"\033[1;2P", 0, 0x54}, {"\033[15;5~", 0, 0x62},
      // The keypad in application mode acts as the PC keypad with NumLock off.
      {"\033Ow", 0, 0x47}, {"\033Ox", 0, 0x48}, {"\033Oy", 0, 0x49}, {"\033Ot", 0, 0x4B},
      {"\033Ou", 0, 0x4C}, {"\033Ov", 0, 0x4D}, {"\033Oq", 0, 0x4F}, {"\033Or", 0, 0x50},
      {"\033Os", 0, 0x51}, {"\033Op", 0, 0x52}, {"\033On", 0, 0x53}, {"\033OM", 0x0D, 0x1C},
      {"\033Ok", '+', 0x4E},
      // Keys no command has: the whole sequence is a key of code 0.
      {"\033[E", 0, 0x4C},            // keypad 5
      {"\033[29~", 0, 0},             // Menu
      {"\033[200~", 0, 0},            // a paste mark
      {"\033[Z", 0, 0x0F},            // Shift-Tab
      {"\033[?1;2c", 0, 0},           // a private report
      {"\033[1;2;3;4;5;6;7;8X", 0, 0},
      // Alt and a key.
      {"\033t", 0, 0x14}, {"\033N", 0, 0x31},  // Alt-letters act as the letter
      {"\0331", 0, 0x78}, {"\0330", 0, 0x81}, {"\033=", 0, 0x83}, {"\033;", 0, 0x27},
      {"\033\r", 0, 0x1C}, {"\033\x7f", 0, 0x0E},
      {"\033\033[A", 0, 0},  // rxvt's Alt-Up
      // Characters beyond ASCII are no PC key: dropped whole.
      {"\xc3\xa9", 0, 0}, {"\xe2\x82\xac", 0, 0}, {"\033\xc3\xa9", 0, 0},
      // Terminal reports are no keys: dropped whole, whatever letters they hold.
      {"\033[M !!", 0, 0},              // X10 mouse: a press at column 1, row 1
      {"\033[M`tf", 0, 0},              // X10 mouse: the wheel, at a column and row of t and f
      {"\033[M#\xff\x80", 0, 0},        // X10 mouse far right and down
      {"\033[M\033[A", 0, 0},           // X10's three bytes, whatever they are
      {"\033[<0;12;5M", 0, 0},           // SGR mouse
      {"\033]11;rgb:ffff/ffff/ffff\007", 0, 0},      // OSC reply ended by BEL
      {"\033]10;rgb:0000/0000/0000\033\\", 0, 0},  // OSC reply ended by ST
      {"\033P1$r0;1m\033\\", 0, 0},                 // DCS: DECRQSS reply
      {"\033P>|tmux 3.3a\033\\", 0, 0},             // DCS: XTVERSION reply through tmux
      {"\033P\007t\033\\", 0, 0},                   // DCS: BEL ends only an OSC
      {"\033Ptmux;\033\033]11;?\007\033\033\\\033\\", 0, 0},  // tmux doubles inner Escs
      {"\033_Gi=1;OK\033\\", 0, 0},                 // APC: a graphics reply
      {"\033^find me\033\\", 0, 0},                 // PM
      {"\033Xtext\033\\", 0, 0},                    // SOS
      {"\033\033]0;t\007", 0, 0},                    // Alt before a string
      {"\033]\033\\", 0, 0},                         // an empty string
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    SCOPED_TRACE(testing::PrintToString(bytes));
    // Alone, and followed by another key: the same key, taking exactly its own bytes.
    for (const std::string& tail : {std::string(), std::string("x")}) {
      Result d = decode(bytes + tail, false);
      EXPECT_EQ(d.used, bytes.size());
      EXPECT_EQ(d.key.ch, c.ch);
      EXPECT_EQ(d.key.scan, c.scan);
    }
  }
}

TEST(KeyDecoding, EscAloneIsEscOnlyWhenNothingFollows) {
  Result waiting = decode("\033", false);
  EXPECT_EQ(waiting.used, 0u);  // more may be on its way
  Result alone = decode("\033", true);
  EXPECT_EQ(alone.used, 1u);
  EXPECT_EQ(alone.key.ch, 0x1B);
  EXPECT_EQ(alone.key.scan, 0x01);
  // Two Esc keys in a row are two Esc keys.
  Result first = decode("\033\033", true);
  EXPECT_EQ(first.used, 1u);
  EXPECT_EQ(first.key.scan, 0x01);
}

TEST(KeyDecoding, SequencesCutShortWaitThenDropWhole) {
  for (const char* partial : {"\033[", "\033[1", "\033[1;", "\033[1;5", "\033O", "\033[2",
                              "\033[[", "\033\033[", "\xc3", "\xe2\x82", "\033[M", "\033[M !",
                              "\033]", "\033P", "\033\033]"}) {
    std::string bytes = partial;
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(decode(bytes, false).used, 0u) << "must wait for the rest";
    Result d = decode(bytes, true);
    EXPECT_GE(d.used, 1u);
    EXPECT_NE(d.key.scan, 0x01) << "never the Esc key";
    EXPECT_EQ(d.key.ch, 0);
  }
  // Broken off by the next key: the fragment is dropped and the key after it stands.
  Result broken = decode("\033[1\033[B", false);
  EXPECT_EQ(broken.used, 3u);
  EXPECT_EQ(broken.key.scan, 0);
  Result cut = decode("\xc3" "a", false);
  EXPECT_EQ(cut.used, 1u);
  EXPECT_EQ(cut.key.scan, 0);
  // One that goes on past any key's length is dropped without waiting for its end: a flood
  // of parameter bytes is never gathered whole.
  for (const char* start : {"\033[", "\033O", "\033\033["}) {
    const std::string flood = start + std::string(100, '1');
    SCOPED_TRACE(testing::PrintToString(flood));
    Result dropped = decode(flood, false);
    EXPECT_GE(dropped.used, 1u);
    EXPECT_LE(dropped.used, flood.size());
    EXPECT_EQ(dropped.key.scan, 0);
    // Where it stops does not depend on whether its end has come.
    EXPECT_EQ(decode(flood + "A", false).used, dropped.used);
  }
}

TEST(KeyDecoding, AStreamOfKeysDecodesKeyByKey) {
  const std::string stream = "\033[29~\0331\033[B\xc3\xa9n\033OP\033]0;f\007t\033";
  const std::vector<std::uint8_t> keys{0, 0x78, 0x50, 0, 0x31, 0x3B, 0, 0x14, 0x01};
  EXPECT_EQ(scans_of({stream}), keys);
  // However the reads cut it: the same keys.
  std::vector<std::string> bytes;
  for (char c : stream) bytes.push_back(std::string(1, c));
  EXPECT_EQ(scans_of(bytes), keys);
}

TEST(KeyDecoding, AStringIsTakenAsItComesAndEndsAtItsEndOrAPause) {
  const std::uint8_t t = 0x14, f = 0x21, esc = 0x01;
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::uint8_t> keys;
  };
  const Case cases[] = {
      {"split across reads", {"\033]11;rgb:ff", "ff/0000/00", "00\007", "t"}, {0, t}},
      {"ST split between reads", {"\033P>|tmux\033", "\\f"}, {0, f}},
      {"an Esc of ST cut off by the pause ends it, never the Esc key", {"\033P>|tmux\033"},
       {0}},
      {"and the rest of that ST is no typing", {"\033P>|tmux\033", kPause, "\\", "f"},
       {0, 0, f}},
      {"a backslash after anything else is one", {"\033P>|tmux", kPause, "\\"}, {0, 0x2B}},
      {"one that never ends takes what comes without a pause", {"\033_tf", "ttt"}, {0}},
      {"and ends at the pause", {"\033_tf", kPause, "t"}, {0, t}},
      {"Alt-P alone is a key, not a string", {"\033P", kPause, "f"}, {0x19, f}},
      {"a long one keeps nothing and stays one key",
       {"\033]52;c;", std::string(100000, 'f'), "\007", "t"}, {0, t}},
      {"the Esc key after it", {"\033]0;x\007\033"}, {0, esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scans_of(c.pieces), c.keys);
  }
  // Until its end has come, no key, and the bytes are taken all the same.
  KeyDecoder decoder;
  Key key;
  const std::string head = "\033]11;rgb:f";
  Decoded d = decoder.decode(bytes_of(head), head.size(), false, &key);
  EXPECT_FALSE(d.has_key);
  EXPECT_EQ(d.used, head.size());
  EXPECT_TRUE(decoder.in_string());
  // A last Esc may begin ST: it waits for the byte after it.
  d = decoder.decode(bytes_of("f\033"), 2, false, &key);
  EXPECT_FALSE(d.has_key);
  EXPECT_EQ(d.used, 1u);
  // The pause with nothing more ends it.
  d = decoder.decode(nullptr, 0, true, &key);
  EXPECT_TRUE(d.has_key);
  EXPECT_EQ(key.scan, 0);
  EXPECT_FALSE(decoder.in_string());
}

}  // namespace
