// ViewerState and EntryField: everything the viewer remembers between keys, as plain data.
// It lives for the whole run; the main loop's moves and the commands change it.
#pragma once

#include <array>
#include <cstdint>

// A one-line input field: capacity positions, an empty one holds NUL; the text is the bytes
// ahead of the first NUL. The slot after the last position is always NUL.
struct EntryField {
  static constexpr int kMaxCapacity = 64;  // the file-name field's
  explicit EntryField(std::uint8_t cap) : capacity(cap) {}

  std::uint8_t capacity;
  std::array<std::uint8_t, kMaxCapacity + 1> text{};  // [capacity] is the terminator slot

  int text_length() const;  // positions ahead of the first empty one
  void clear() { text.fill(0); }
};

inline constexpr std::uint8_t kFileNameCapacity = 64;
inline constexpr std::uint8_t kSearchCapacity = 63;  // a search string has at most 62 characters
inline constexpr std::uint8_t kLineNumberCapacity = 4;

struct ViewerState {
  // Top line and column offset are held in 32 bits: a bookmark far into a long line sets the
  // offset to its position, which may exceed what 16 bits hold.
  std::int32_t top_line = 0;       // document line shown on window row 1
  std::int32_t column_offset = 0;  // stored bytes skipped at the start of every drawn line
  std::uint8_t colour = 0x07;      // drawing colour: document text and window blanks
  bool insert_mode = false;        // entry-field typing inserts rather than overwrites
  std::uint16_t search_length = 0; // length of the last search string searched for
  EntryField file_name{kFileNameCapacity};
  EntryField search{kSearchCapacity};
  EntryField line_number{kLineNumberCapacity};
};
