#include "converter/value_check.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/dbf_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The value as the warning shows it, in double quotes: printable ASCII as it is, any other
// byte (and the quote and the backslash) escaped, so that the line stays one line of text.
std::string shown(const char* value, int length) {
  std::string text = "\"";
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text + "\"";
}

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kLow7 = 0x7F * kOnes;
constexpr uint64_t kHighs = 0x80 * kOnes;
constexpr uint64_t kBlanks = 0x20 * kOnes;

// Eight bytes, the first in the lowest, whatever the machine's byte order.
uint64_t load_word(const char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// 0x80 in each byte of `word` that is zero, 0 in the others.
uint64_t zero_bytes(uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// 0x80 in each byte that is an ASCII digit: at least 0x30, below 0x3A, below 0x80.
uint64_t digit_bytes(uint64_t word) {
  const uint64_t low = word & kLow7;
  return (low + 0x50 * kOnes) & ~(low + 0x46 * kOnes) & ~word & kHighs;
}

// Bit i for the 0x80 of byte i.
uint32_t byte_bits(uint64_t highs) {
  return static_cast<uint32_t>(((highs >> 7) * 0x0102040810204080) >> 56);
}

// The bytes of a value that are blanks, digits and points, bit i for byte i.
struct ByteKinds {
  uint32_t blanks = 0;
  uint32_t digits = 0;
  uint32_t points = 0;

  void add(uint64_t word, int shift) {
    blanks |= byte_bits(zero_bytes(word ^ kBlanks)) << shift;
    digits |= byte_bits(digit_bytes(word)) << shift;
    points |= byte_bits(zero_bytes(word ^ (0x2E * kOnes))) << shift;
  }
};

// The rule byte by byte: blanks, then all asterisks and blanks, or a sign, digits with at
// most one point and at least one digit, and blanks.
[[gnu::noinline]] bool number_byte_by_byte(const char* value, int length) {
  int i = 0;
  while (i < length && value[i] == ' ') ++i;
  if (i == length) return true;
  if (value[i] == '*') {
    while (i < length && value[i] == '*') ++i;
    while (i < length && value[i] == ' ') ++i;
    return i == length;
  }
  if (value[i] == '-' || value[i] == '+') ++i;
  int digits = 0;
  bool point = false;
  for (; i < length; ++i) {
    const unsigned digit = static_cast<unsigned char>(value[i]) - unsigned{'0'};
    if (digit <= 9) {
      ++digits;
    } else if (value[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  while (i < length && value[i] == ' ') ++i;
  return digits > 0 && i == length;
}

// Whether a value of `kinds` (bit i for byte i of `length`) is blank or a plain number:
// digits and at most one point, in one run, perhaps after a sign. False sends the value to
// the rule byte by byte, which decides the rest (asterisks, and values that are no number).
[[gnu::always_inline]] inline bool plainly_number(const char* value, int length,
                                                  const ByteKinds& kinds) {
  const uint32_t all = (uint32_t{1} << length) - 1;
  const uint32_t filled = all & ~kinds.blanks;
  if (filled == 0) return true;
  const uint32_t first = filled & (0u - filled);
  if (((filled + first) & filled) != 0 || (kinds.digits & all) == 0) return false;  // gaps
  uint32_t others = filled & ~kinds.digits;
  const uint32_t point = others & kinds.points;
  if ((point & (point - 1)) != 0) return false;
  others &= ~point;
  if (others == 0) return true;
  const char sign = value[std::countr_zero(first)];
  return others == first && (sign == '-' || sign == '+');
}

#if defined(__SSE2__)
// The kinds of the 16 bytes from `window` on, bit i for byte i.
[[gnu::always_inline]] inline ByteKinds kinds_of_16(const char* window) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
  const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
  ByteKinds kinds;
  kinds.blanks =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
  kinds.digits = static_cast<uint32_t>(_mm_movemask_epi8(digits));
  kinds.points =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
  return kinds;
}
#endif

// A numeric value checked by eight bytes at a time where it has 8 to 24; a shorter one when
// the 8 bytes that end with it are the record's (`look_back`). `window`, where not negative,
// is where 16 bytes of the record that hold a value of at most 16 start, before the value.
[[gnu::always_inline]] inline bool number_fits(const char* value, int length, bool look_back,
                                               int window = -1) {
  ByteKinds kinds;
#if defined(__SSE2__)
  if (window >= 0) {
    kinds = kinds_of_16(value - window);
    kinds.blanks >>= window;
    kinds.digits >>= window;
    kinds.points >>= window;
    return plainly_number(value, length, kinds) || number_byte_by_byte(value, length);
  }
  if (length > 16 && length <= 24) {
    kinds = kinds_of_16(value);
    const ByteKinds end = kinds_of_16(value + length - 16);
    kinds.blanks |= end.blanks << (length - 16);
    kinds.digits |= end.digits << (length - 16);
    kinds.points |= end.points << (length - 16);
    return plainly_number(value, length, kinds) || number_byte_by_byte(value, length);
  }
#else
  (void)window;
#endif
  if (length >= 8 && length <= 24) {
    kinds.add(load_word(value), 0);
    if (length >= 16) kinds.add(load_word(value + 8), 8);
    kinds.add(load_word(value + length - 8), length - 8);
  } else if (length < 8 && look_back) {
    kinds.add(load_word(value + length - 8), 0);
    const int before = 8 - length;
    kinds.blanks >>= before;
    kinds.digits >>= before;
    kinds.points >>= before;
  } else {
    return number_byte_by_byte(value, length);
  }
  return plainly_number(value, length, kinds) || number_byte_by_byte(value, length);
}

// Whether 8 digits are a real day as YYYYMMDD.
[[gnu::always_inline]] inline bool real_day(const char* value) {
  // Days by the month's two digits (0 where they are no month); 29 for February.
  static constexpr uint8_t kDays[100] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned month = static_cast<unsigned>((value[4] - '0') * 10 + (value[5] - '0'));
  const unsigned day = static_cast<unsigned>((value[6] - '0') * 10 + (value[7] - '0'));
  if (day - 1 >= kDays[month]) return false;  // day 0 wraps round
  uint32_t year_digits;
  memcpy(&year_digits, value, sizeof year_digits);
  if (year_digits == 0x30303030) return false;  // the year 0
  if (month != 2 || day != 29) return true;
  const auto digit = [value](int i) { return value[i] - '0'; };
  return leap_year(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
}

[[gnu::always_inline]] inline bool date_fits(const char* value) {
  // Each byte a digit when its high half is 3 and adding 6 keeps it so.
  const uint64_t word = load_word(value);
  constexpr uint64_t kHighHalves = 0xF0 * kOnes;
  constexpr uint64_t kDigitHighs = 0x30 * kOnes;
  if (word == kBlanks) return true;
  if ((word & kHighHalves) != kDigitHighs || ((word + 6 * kOnes) & kHighHalves) != kDigitHighs) {
    return false;
  }
  return real_day(value);
}

// The kinds of bytes of the part of a record that holds the values looked at (at most 64
// bytes), bit i for byte i of it, taken 16 bytes at a time.
struct SpanKinds {
  uint64_t blanks = 0;
  uint64_t digits = 0;
  uint64_t points = 0;

  [[gnu::always_inline]] void add_16(const char* bytes, int shift) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i from_zero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
    const auto bits = [](__m128i m) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
    };
    blanks |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))) << shift;
    digits |= bits(digit) << shift;
    points |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))) << shift;
#else
    for (int half = 0; half < 2; ++half) {
      const uint64_t word = load_word(bytes + 8 * half);
      const int at = shift + 8 * half;
      blanks |= uint64_t{byte_bits(zero_bytes(word ^ kBlanks))} << at;
      digits |= uint64_t{byte_bits(digit_bytes(word))} << at;
      points |= uint64_t{byte_bits(zero_bytes(word ^ (0x2E * kOnes)))} << at;
    }
#endif
  }
};

// plainly_number on a value's bits (bit 0 for its first byte, `all` one bit for each byte).
[[gnu::always_inline]] inline bool plain_number_bits(const char* value, uint64_t all,
                                                     uint64_t blanks, uint64_t digits,
                                                     uint64_t points) {
  const uint64_t filled = all & ~blanks;
  if (filled == 0) return true;
  const uint64_t first = filled & (0 - filled);
  if (((filled + first) & filled) != 0 || (digits & all) == 0) return false;  // gaps
  uint64_t others = filled & ~digits;
  const uint64_t point = others & points;
  if ((point & (point - 1)) != 0) return false;
  others &= ~point;
  if (others == 0) return true;
  const char sign = value[std::countr_zero(first)];
  return others == first && (sign == '-' || sign == '+');
}

}  // namespace

bool is_date_or_blank(const char* value) {
  return date_fits(value);
}

bool is_number_or_blank(const char* value, int length) {
  return number_fits(value, length, false);
}

void ValueCheck::prepare(const DataFile& table) {
  fields_.clear();
  dates_.clear();
  numbers_.clear();
  for (int i = 0; i < table.field_count; ++i) {
    const FieldDef& field = table.fields[i];
    const char type = field.type == 'F' ? 'N' : field.type;
    if (type != 'D' && type != 'N') continue;
    // Never past the record, whatever the field list says.
    if (field.offset < 1 || field.width < 1 || field.offset + field.width > table.record_length) {
      continue;
    }
    if (type == 'D' && field.width != kDateLength) continue;
    Probe probe;
    probe.offset = field.offset;
    probe.length = field.width;
    probe.look_back = field.offset + field.width >= 8;
    // 16 bytes of the record that end with the value, or else that start with it.
    probe.window = -1;
    if (field.width <= 16 && field.offset + field.width >= 16) {
      probe.window = 16 - field.width;
    } else if (field.width <= 16 && field.offset + 16 <= table.record_length) {
      probe.window = 0;
    }
    probe.bit = 0;
    probe.all = (uint64_t{1} << field.width) - 1;  // a numeric field is at most 19 long
    (type == 'D' ? dates_ : numbers_).push_back(probe);
    Field checked;
    checked.number = i + 1;
    checked.type = type;
    checked.probe = probe;
    checked.name.assign(field.name, strnlen(field.name, kFieldNameChars));
    fields_.push_back(std::move(checked));
  }
  plan_chunks(table.record_length);
}

void ValueCheck::plan_chunks(int record_length) {
  chunks_.clear();
  if (fields_.empty() || record_length < 16) return;
  int low = record_length;
  int high = 0;
  for (const Field& field : fields_) {
    low = std::min(low, field.probe.offset);
    high = std::max(high, field.probe.offset + field.probe.length);
  }
  constexpr int kSpanBits = 64;
  if (high - low > kSpanBits) return;
  // 16 bytes from the lowest on, and each 16 after them, the last ending with the highest;
  // a span shorter than 16 in the 16 bytes from it on, or those that end the record.
  int base = low;
  if (high - low <= 16) {
    base = std::min(low, record_length - 16);
    chunks_.push_back(Chunk{base, 0});
  } else {
    for (int start = low; start + 16 < high; start += 16)
      chunks_.push_back(Chunk{start, start - low});
    chunks_.push_back(Chunk{high - 16, high - 16 - low});
  }
  for (Field& field : fields_) field.probe.bit = field.probe.offset - base;
  size_t date = 0;
  size_t number = 0;
  for (const Field& field : fields_) {
    (field.type == 'D' ? dates_[date++] : numbers_[number++]).bit = field.probe.bit;
  }
}

void ValueCheck::note(Field& field, const char* value, uint64_t record) {
  ++field.count;
  if (field.first.size() >= kValuesShown) return;
  int begin = 0;
  int end = field.probe.length;
  if (field.type == 'N') {
    while (begin < end && value[begin] == ' ') ++begin;
    while (end > begin && value[end - 1] == ' ') --end;
  }
  field.first.push_back(Finding{record, shown(value + begin, end - begin)});
}

void ValueCheck::look_at(const char* records, int count, size_t record_length,
                         uint64_t first_record) {
  const Chunk* const chunks = chunks_.data();
  const size_t chunk_count = chunks_.size();
  const Probe* const dates = dates_.data();
  const size_t date_count = dates_.size();
  const Probe* const numbers = numbers_.data();
  const size_t number_count = numbers_.size();
  for (int r = 0; r < count; ++r, records += record_length) {
    // Every value at once; the rare record that holds a wrong one is gone through again.
    bool fits = true;
    if (chunk_count > 0) {
      SpanKinds kinds;
      for (size_t c = 0; c < chunk_count; ++c)
        kinds.add_16(records + chunks[c].start, chunks[c].shift);
      for (size_t d = 0; d < date_count; ++d) {
        const Probe& probe = dates[d];
        const uint64_t blanks = (kinds.blanks >> probe.bit) & 0xFF;
        const uint64_t digits = (kinds.digits >> probe.bit) & 0xFF;
        fits &= blanks == 0xFF || (digits == 0xFF && real_day(records + probe.offset));
      }
      for (size_t n = 0; n < number_count; ++n) {
        const Probe& probe = numbers[n];
        const char* value = records + probe.offset;
        fits &= plain_number_bits(value, probe.all, kinds.blanks >> probe.bit,
                                  kinds.digits >> probe.bit, kinds.points >> probe.bit) ||
                number_byte_by_byte(value, probe.length);
      }
    } else {
      for (const Probe& probe : dates_) fits &= date_fits(records + probe.offset);
      for (const Probe& probe : numbers_) {
        fits &= number_fits(records + probe.offset, probe.length, probe.look_back, probe.window);
      }
    }
    if (fits) continue;
    for (Field& field : fields_) {
      const char* value = records + field.probe.offset;
      const bool value_fits =
          field.type == 'D'
              ? date_fits(value)
              : number_fits(value, field.probe.length, field.probe.look_back, field.probe.window);
      if (!value_fits) note(field, value, first_record + static_cast<uint64_t>(r));
    }
  }
}

void ValueCheck::warn(FILE* warnings) const {
  if (warnings == nullptr) return;
  for (const Field& field : fields_) {
    if (field.count == 0) continue;
    std::string listed;
    for (size_t i = 0; i < field.first.size(); ++i) {
      listed += i == 0 ? "" : ", ";
      listed += "record " + std::to_string(field.first[i].record) + " " + field.first[i].value;
    }
    if (field.count > field.first.size()) {
      listed += " and " + std::to_string(field.count - field.first.size()) + " more";
    }
    const bool one = field.count == 1;
    if (field.type == 'D') {
      fprintf(warnings,
              "qordan: warning: field %d (%s) holds %llu %s neither a date (YYYYMMDD) nor "
              "blank: %s; pgdbf, dbfread and dbf refuse the table, other readers "
              "show another day or none: mend %s in the .dta\n",
              field.number, field.name.c_str(), static_cast<unsigned long long>(field.count),
              one ? "value that is" : "values that are", listed.c_str(), one ? "it" : "them");
    } else {
      fprintf(warnings,
              "qordan: warning: field %d (%s) holds %llu %s not a number: %s; pgdbf, "
              "dbfread and dbf refuse the table, other readers show 0, the leading digits or "
              "nothing: mend %s in the .dta\n",
              field.number, field.name.c_str(), static_cast<unsigned long long>(field.count),
              one ? "value that is" : "values that are", listed.c_str(), one ? "it" : "them");
    }
  }
}

uint64_t ValueCheck::found_in(int field_number) const {
  for (const Field& field : fields_) {
    if (field.number == field_number) return field.count;
  }
  return 0;
}
