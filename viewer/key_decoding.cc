#include "viewer/key_decoding.h"

namespace {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kOsc = ']';  // the second byte of ESC ]
constexpr std::size_t kX10ReportLength = 6;  // ESC [ M, then button, column and row
// Longer than any key's sequence. One that has not ended within this many bytes is dropped
// at this length, however its bytes arrive: a flood of parameter bytes is never gathered
// whole, nor rescanned from its start at each byte that comes.
constexpr std::size_t kLongestSequence = 32;

// A key with no character code: its PC scan code plain, with Shift, with Ctrl and with Alt.
struct NamedKey {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr NamedKey kUp{scan::kUp, scan::kUp, 0x8D, 0x98};
constexpr NamedKey kDown{scan::kDown, scan::kDown, 0x91, 0xA0};
constexpr NamedKey kLeft{scan::kLeft, scan::kLeft, 0x73, 0x9B};
constexpr NamedKey kRight{scan::kRight, scan::kRight, 0x74, 0x9D};
constexpr NamedKey kHome{scan::kHome, scan::kHome, 0x77, 0x97};
constexpr NamedKey kEnd{scan::kEnd, scan::kEnd, 0x75, 0x9F};
constexpr NamedKey kPgUp{scan::kPgUp, scan::kPgUp, 0x84, 0x99};
constexpr NamedKey kPgDn{scan::kPgDn, scan::kPgDn, 0x76, 0xA1};
constexpr NamedKey kIns{scan::kIns, scan::kIns, 0x92, 0xA2};
constexpr NamedKey kDel{scan::kDel, scan::kDel, 0x93, 0xA3};
constexpr NamedKey kCentre{scan::kCentre, scan::kCentre, 0x8F, 0};
constexpr NamedKey kNone{0, 0, 0, 0};

// F1 to F10 are consecutive in each of the four sets (F1 plain, Shift-F1, Ctrl-F1, Alt-F1
// first); F11 and F12 lie elsewhere.
constexpr NamedKey function_key(int n) {
  if (n == 11) return {0x85, 0x87, 0x89, 0x8B};
  if (n == 12) return {0x86, 0x88, 0x8A, 0x8C};
  constexpr int kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;
  auto at = [n](int first) { return static_cast<std::uint8_t>(first + n - 1); };
  return {at(scan::kF1), at(kShiftF1), at(kCtrlF1), at(kAltF1)};
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
enum class Mod { plain, shift, ctrl, alt };
Mod modifier_of(int param) {
  int bits = param > 1 ? param - 1 : 0;
  if (bits & 4) return Mod::ctrl;
  if (bits & (2 | 8)) return Mod::alt;
  if (bits & 1) return Mod::shift;
  return Mod::plain;
}

Key named(const NamedKey& k, Mod mod) {
  switch (mod) {
    case Mod::shift: return Key{0, k.shift};
    case Mod::ctrl: return Key{0, k.ctrl};
    case Mod::alt: return Key{0, k.alt};
    case Mod::plain: break;
  }
  return Key{0, k.plain};
}

// The final letters of CSI and SS3 forms of the cursor keys, the keypad's 5 and F1 to F4.
NamedKey key_for_letter(std::uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': case 'G': return kCentre;
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return kNone;
  }
}

// CSI n ~ (and rxvt's n ^, n $, n @ with Ctrl, Shift, both).
NamedKey key_for_tilde_number(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11);
    case 23: return function_key(11);
    case 24: return function_key(12);
    default: return kNone;  // the Menu key (29), paste marks (200, 201), Shift-F-keys of rxvt
  }
}

// The keypad in application mode, SS3 and a letter: as the PC keypad with NumLock off, its
// operators as the characters they type.
bool keypad_key(std::uint8_t final, Key* key) {
  struct Pad {
    std::uint8_t final;
    Key key;
  };
  static constexpr Pad kPad[] = {
      {'w', {0, scan::kHome}},  {'x', {0, scan::kUp}},     {'y', {0, scan::kPgUp}},
      {'t', {0, scan::kLeft}},  {'u', {0, scan::kCentre}}, {'v', {0, scan::kRight}},
      {'q', {0, scan::kEnd}},   {'r', {0, scan::kDown}},   {'s', {0, scan::kPgDn}},
      {'p', {0, scan::kIns}},   {'n', {0, scan::kDel}},    {'M', {0x0D, scan::kEnter}},
      {'j', {'*', 0x37}},       {'k', {'+', 0x4E}},        {'m', {'-', 0x4A}},
      {'o', {'/', 0x35}},       {'l', {',', 0x33}},        {'X', {'=', 0x0D}},
  };
  for (const Pad& p : kPad) {
    if (p.final == final) {
      *key = p.key;
      return true;
    }
  }
  return false;
}

// Up to two numeric parameters "a;b" from bytes [from, to); missing ones are 0.
void read_params(const std::uint8_t* b, std::size_t from, std::size_t to, int* first, int* second) {
  int values[2] = {0, 0};
  int index = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (b[i] == ';') {
      if (++index > 1) break;
    } else if (b[i] >= '0' && b[i] <= '9' && values[index] < 100000) {
      values[index] = values[index] * 10 + (b[i] - '0');
    }
  }
  *first = values[0];
  *second = values[1];
}

Key csi_key(const std::uint8_t* b, std::size_t params_from, std::size_t final_at) {
  std::uint8_t final = b[final_at];
  if (params_from < final_at && b[params_from] >= '<' && b[params_from] <= '?')
    return Key{};  // a private form: reports and modes, not keys
  int first = 0, second = 0;
  read_params(b, params_from, final_at, &first, &second);
  switch (final) {
    case '~': return named(key_for_tilde_number(first), modifier_of(second));
    case '^': return named(key_for_tilde_number(first), Mod::ctrl);
    case '$': return named(key_for_tilde_number(first), Mod::shift);
    case '@': return named(key_for_tilde_number(first), Mod::ctrl);
    case 'Z': return Key{0, scan::kTab};  // Shift-Tab
    case 'a': return named(kUp, Mod::shift);  // rxvt's Shift-arrows
    case 'b': return named(kDown, Mod::shift);
    case 'c': return named(kRight, Mod::shift);
    case 'd': return named(kLeft, Mod::shift);
    default: break;
  }
  // "CSI A" or "CSI 1 ; m A"; any other first parameter is no key of these.
  if (first > 1) return Key{};
  return named(key_for_letter(final), modifier_of(second));
}

Key ss3_key(const std::uint8_t* b, std::size_t params_from, std::size_t final_at) {
  std::uint8_t final = b[final_at];
  int first = 0, second = 0;
  read_params(b, params_from, final_at, &first, &second);
  // Old xterms put the modifier as the only parameter: SS3 5 C.
  Mod mod = modifier_of(second != 0 ? second : first);
  Key key;
  if (mod == Mod::plain && keypad_key(final, &key)) return key;
  switch (final) {
    case 'a': return named(kUp, Mod::ctrl);  // rxvt's Ctrl-arrows
    case 'b': return named(kDown, Mod::ctrl);
    case 'c': return named(kRight, Mod::ctrl);
    case 'd': return named(kLeft, Mod::ctrl);
    default: break;
  }
  return named(key_for_letter(final), mod);
}

// A character typed as itself.
Key plain_key(std::uint8_t c) {
  switch (c) {
    case 0x0D: return Key{0x0D, scan::kEnter};
    case 0x08: case 0x7F: return Key{0x08, scan::kBackspace};
    case 0x09: return Key{0x09, scan::kTab};
    default: break;
  }
  if (c < 0x80) return Key{c, us_scan_code(c)};
  return Key{};  // outside ASCII no PC key gives it
}

// Alt and a key: Esc before the key's byte. A letter gives its scan code, as the PC does,
// so that letter commands act with Alt; anything else gives a key of character code 0. The
// PC gives Alt and the top row's 1 to 9, 0, - and = codes of their own.
constexpr std::uint8_t kAlt1 = 0x78, kAlt0 = 0x81, kAltMinus = 0x82, kAltEquals = 0x83;
Key alt_key(std::uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Key{0, us_scan_code(c)};
  if (c >= '1' && c <= '9') return Key{0, static_cast<std::uint8_t>(kAlt1 + (c - '1'))};
  switch (c) {
    case '0': return Key{0, kAlt0};
    case '-': return Key{0, kAltMinus};
    case '=': return Key{0, kAltEquals};
    default: break;
  }
  return Key{0, plain_key(c).scan};
}

// The length of the UTF-8 character that starts with lead, or 1 for a byte that starts none.
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// A character beyond ASCII, which no PC key gives: its bytes are taken together, so that none
// of them is read as a key of its own. 0 when its continuation may still come.
std::size_t foreign_character(const std::uint8_t* b, std::size_t n, bool complete) {
  std::size_t want = utf8_length(b[0]);
  std::size_t have = 1;
  while (have < want && have < n && b[have] >= 0x80 && b[have] <= 0xBF) ++have;
  if (have < want && have == n && !complete) return 0;
  return have;
}

// A control sequence after "ESC [" or "ESC O" at b[start]: parameters (0x30-0x3F), then
// intermediates (0x20-0x2F), then one final byte (0x40-0x7E). The index of the final byte;
// 0 when the bytes run out first; or the index of a byte that cannot belong to it, negated.
long sequence_end(const std::uint8_t* b, std::size_t n, std::size_t start) {
  std::size_t i = start;
  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i == n) return 0;
  if (b[i] >= 0x40 && b[i] <= 0x7E) return static_cast<long>(i);
  return -static_cast<long>(i);
}

// The rest of a string from b[0], up to and with its end: ST (ESC \\), or for OSC also BEL,
// which xterm allows there. Returns the bytes that belong to it, and sets *ended when they end
// it; a last Esc, which may begin ST, is left for the next bytes.
std::size_t string_rest(const std::uint8_t* b, std::size_t n, bool bel_ends, bool* ended) {
  std::size_t i = 0;
  while (i < n) {
    if (b[i] == kBel && bel_ends) {
      *ended = true;
      return i + 1;
    }
    if (b[i] == kEscByte) {
      if (i + 1 == n) break;
      if (b[i + 1] == '\\') {
        *ended = true;
        return i + 2;
      }
      i += 2;  // an Esc within the string, with the byte after it
      continue;
    }
    ++i;
  }
  *ended = false;
  return i;
}

// The second byte of the ESC forms that open a string: OSC, DCS, APC, PM, SOS.
bool opens_string(std::uint8_t second) {
  return second == kOsc || second == 'P' || second == '_' || second == '^' || second == 'X';
}

// Takes the bytes of the string begun (memory->open_string), from b[0]. A string not ended
// stays open, unless complete ends it as it stands.
Decoded take_string(const std::uint8_t* b, std::size_t n, bool complete, DecoderMemory* memory,
                    Key* key) {
  bool ended = false;
  std::size_t used = string_rest(b, n, memory->open_string == kOsc, &ended);
  if (!ended && !complete) return {used, false};
  if (!ended) {
    used = n;
    memory->st_cut = n > 0 && b[n - 1] == kEscByte;
  }
  memory->open_string = 0;
  *key = Key{};
  return {used, true};
}

Decoded escape_sequence(const std::uint8_t* b, std::size_t n, bool complete,
                        DecoderMemory* memory, Key* key) {
  auto key_of = [key](Key k, std::size_t used) {
    *key = k;
    return Decoded{used, true};
  };
  const Decoded more{};  // more bytes are needed
  if (n == 1) return complete ? key_of(Key{0x1B, scan::kEsc}, 1) : more;
  std::uint8_t second = b[1];
  if (opens_string(second)) {
    if (n == 2) return complete ? key_of(alt_key(second), 2) : more;  // Alt and the key, alone
    memory->open_string = second;
    Decoded rest = take_string(b + 2, n - 2, complete, memory, key);
    return {rest.used + 2, rest.has_key};
  }
  if (second == '[' && n >= 3 && b[2] == 'M') {  // an X10 mouse report: exactly three bytes
    if (n < kX10ReportLength) return complete ? key_of(Key{}, n) : more;
    return key_of(Key{}, kX10ReportLength);
  }
  if (second == '[' || second == 'O') {
    if (n == 2) return complete ? key_of(alt_key(second), 2) : more;  // Alt-[ or Alt-O, alone
    if (second == '[' && b[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
      if (n == 3) return complete ? key_of(Key{}, 3) : more;
      bool f_key = b[3] >= 'A' && b[3] <= 'E';
      return key_of(f_key ? named(function_key(b[3] - 'A' + 1), Mod::plain) : Key{}, 4);
    }
    const std::size_t looked_at = n < kLongestSequence ? n : kLongestSequence;
    long end = sequence_end(b, looked_at, 2);
    if (end == 0 && looked_at == kLongestSequence) return key_of(Key{}, kLongestSequence);
    if (end == 0) return complete ? key_of(Key{}, n) : more;  // cut short: dropped whole
    if (end < 0) {  // broken off by a byte of another key: dropped up to there
      return key_of(Key{}, static_cast<std::size_t>(-end));
    }
    auto final_at = static_cast<std::size_t>(end);
    return key_of(second == '[' ? csi_key(b, 2, final_at) : ss3_key(b, 2, final_at),
                  final_at + 1);
  }
  if (second == kEscByte) {
    // Esc before a sequence or a string is Alt with it (rxvt): one key the viewer cannot name.
    // Before anything else the first Esc is the Esc key on its own.
    if (n == 2 && !complete) return more;
    if (n > 2 && (b[2] == '[' || b[2] == 'O' || opens_string(b[2]))) {
      Key inner;
      Decoded rest = escape_sequence(b + 1, n - 1, complete, memory, &inner);
      if (rest.used == 0) return more;
      if (rest.has_key) *key = Key{};
      return {rest.used + 1, rest.has_key};
    }
    return key_of(Key{0x1B, scan::kEsc}, 1);
  }
  if (second >= 0x80) {
    std::size_t used = foreign_character(b + 1, n - 1, complete);
    return used == 0 ? more : key_of(Key{}, used + 1);
  }
  return key_of(alt_key(second), 2);
}

}  // namespace

Decoded KeyDecoder::decode(const std::uint8_t* bytes, std::size_t n, bool complete, Key* key) {
  if (memory_.open_string != 0) return take_string(bytes, n, complete, &memory_, key);
  if (n == 0) return {};
  const bool st_cut = memory_.st_cut;
  memory_.st_cut = false;
  if (st_cut && bytes[0] == '\\') {  // the rest of the ST the pause cut off
    *key = Key{};
    return {1, true};
  }
  if (bytes[0] == kEscByte) return escape_sequence(bytes, n, complete, &memory_, key);
  if (bytes[0] >= 0x80) {
    std::size_t used = foreign_character(bytes, n, complete);
    if (used != 0) *key = Key{};
    return {used, used != 0};
  }
  *key = plain_key(bytes[0]);
  return {1, true};
}
