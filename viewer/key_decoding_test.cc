// Terminal byte sequences to PC keys: one table of what terminals send, cut-short sequences,
// and a stream of keys decoded one after another.
#include "key_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
  Key key;
  std::size_t used;
};

Decoded decode(const std::string& s, bool complete) {
  Key key{0xEE, 0xEE};
  std::size_t used = decode_key(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(),
                                complete, &key);
  return {key, used};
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
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    SCOPED_TRACE(testing::PrintToString(bytes));
    // Alone, and followed by another key: the same key, taking exactly its own bytes.
    for (const std::string& tail : {std::string(), std::string("x")}) {
      Decoded d = decode(bytes + tail, false);
      EXPECT_EQ(d.used, bytes.size());
      EXPECT_EQ(d.key.ch, c.ch);
      EXPECT_EQ(d.key.scan, c.scan);
    }
  }
}

TEST(KeyDecoding, EscAloneIsEscOnlyWhenNothingFollows) {
  Decoded waiting = decode("\033", false);
  EXPECT_EQ(waiting.used, 0u);  // more may be on its way
  Decoded alone = decode("\033", true);
  EXPECT_EQ(alone.used, 1u);
  EXPECT_EQ(alone.key.ch, 0x1B);
  EXPECT_EQ(alone.key.scan, 0x01);
  // Two Esc keys in a row are two Esc keys.
  Decoded first = decode("\033\033", true);
  EXPECT_EQ(first.used, 1u);
  EXPECT_EQ(first.key.scan, 0x01);
}

TEST(KeyDecoding, SequencesCutShortWaitThenDropWhole) {
  for (const char* partial : {"\033[", "\033[1", "\033[1;", "\033[1;5", "\033O", "\033[2",
                              "\033[[", "\033\033[", "\xc3", "\xe2\x82"}) {
    std::string bytes = partial;
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(decode(bytes, false).used, 0u) << "must wait for the rest";
    Decoded d = decode(bytes, true);
    EXPECT_GE(d.used, 1u);
    EXPECT_NE(d.key.scan, 0x01) << "never the Esc key";
    EXPECT_EQ(d.key.ch, 0);
  }
  // Broken off by the next key: the fragment is dropped and the key after it stands.
  Decoded broken = decode("\033[1\033[B", false);
  EXPECT_EQ(broken.used, 3u);
  EXPECT_EQ(broken.key.scan, 0);
  Decoded cut = decode("\xc3" "a", false);
  EXPECT_EQ(cut.used, 1u);
  EXPECT_EQ(cut.key.scan, 0);
  // One that goes on past any key's length is dropped without waiting for its end: a flood
  // of parameter bytes is never gathered whole.
  for (const char* start : {"\033[", "\033O", "\033\033["}) {
    const std::string flood = start + std::string(100, '1');
    SCOPED_TRACE(testing::PrintToString(flood));
    Decoded dropped = decode(flood, false);
    EXPECT_GE(dropped.used, 1u);
    EXPECT_LE(dropped.used, flood.size());
    EXPECT_EQ(dropped.key.scan, 0);
    // Where it stops does not depend on whether its end has come.
    EXPECT_EQ(decode(flood + "A", false).used, dropped.used);
  }
}

TEST(KeyDecoding, AStreamOfKeysDecodesKeyByKey) {
  const std::string stream = "\033[29~\0331\033[B\xc3\xa9n\033OP\033";
  std::vector<std::uint8_t> scans;
  std::size_t at = 0;
  while (at < stream.size()) {
    Key key;
    std::size_t used = decode_key(reinterpret_cast<const std::uint8_t*>(stream.data()) + at,
                                  stream.size() - at, true, &key);
    ASSERT_GT(used, 0u);
    scans.push_back(key.scan);
    at += used;
  }
  EXPECT_EQ(scans, (std::vector<std::uint8_t>{0, 0x78, 0x50, 0, 0x31, 0x3B, 0x01}));
}

}  // namespace
