// Keyboard: keys as a PC keyboard gives them, a character code and a scan code. The viewer
// tests scan codes for its commands and character codes for typing. A platform's terminal
// implements it (turning its input into these pairs); tests script it.
#pragma once

#include <cstdint>

struct Key {
  std::uint8_t ch = 0;    // character code; 0 for keys that give none (arrows, F-keys, Alt)
  std::uint8_t scan = 0;  // PC scan code; 0 for keys the viewer cannot name
};

// What a wait for a key brings: a key, a new screen size, or the end of all keys.
enum class Input {
  key,      // key holds it
  resized,  // the screen changed size (Screen::rows() tells the new height)
  closed,   // no key can come any more: the terminal is gone, or a signal ends the run
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key.
  virtual Input read(Key& key) = 0;
};

// Scan codes the viewer acts on.
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kT = 0x14;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kF = 0x21;
inline constexpr std::uint8_t kC = 0x2E;
inline constexpr std::uint8_t kN = 0x31;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1 to F9 are 0x3B to 0x43
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kCentre = 0x4C;  // keypad 5
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
}  // namespace scan

// Scan code of a printable ASCII character at its US-layout key (shifted or not), or of a
// control code at its Ctrl-letter key; 0 for bytes no key gives.
std::uint8_t us_scan_code(std::uint8_t ch);
