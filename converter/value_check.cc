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
constexpr uint64_t kBlanks = 0x20 * kOnes;

// Eight bytes, the first in the lowest, whatever the machine's byte order.
uint64_t load_word(const char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The rule for numbers, byte by byte: blanks, then all asterisks and blanks, or a sign,
// digits with at most one point and at least one digit, and blanks.
bool number_byte_by_byte(const char* value, int length) {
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

// The rule for dates, byte by byte.
bool date_byte_by_byte(const char* value) {
  if (memcmp(value, "        ", kDateLength) == 0) return true;
  int digits[kDateLength];
  for (int i = 0; i < kDateLength; ++i) {
    digits[i] = static_cast<unsigned char>(value[i]) - '0';
    if (digits[i] < 0 || digits[i] > 9) return false;
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[4] * 10 + digits[5];
  const int day = digits[6] * 10 + digits[7];
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year == 0 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month] || (month == 2 && day == 29 && leap_year(year));
}

// The bytes of 16 that are blanks, digits and points, bit i for byte i.
struct ByteKinds {
  uint32_t blanks;
  uint32_t digits;
  uint32_t points;
};

#if defined(__SSE2__)
[[gnu::always_inline]] inline ByteKinds kinds_of_16(const char* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i from_zero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
  const auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  return ByteKinds{bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))), bits(digits),
                   bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')))};
}
#else
constexpr uint64_t kLow7 = 0x7F * kOnes;
constexpr uint64_t kHighs = 0x80 * kOnes;

// 0x80 in each byte of `word` that is zero, 0 in the others.
inline uint64_t zero_bytes(uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// 0x80 in each byte that is an ASCII digit: at least 0x30, below 0x3A, below 0x80.
inline uint64_t digit_bytes(uint64_t word) {
  const uint64_t low = word & kLow7;
  return (low + 0x50 * kOnes) & ~(low + 0x46 * kOnes) & ~word & kHighs;
}

// Bit i for the 0x80 of byte i.
inline uint32_t byte_bits(uint64_t highs) {
  return static_cast<uint32_t>(((highs >> 7) * 0x0102040810204080) >> 56);
}

inline ByteKinds kinds_of_16(const char* bytes) {
  ByteKinds kinds{0, 0, 0};
  for (int half = 0; half < 2; ++half) {
    const uint64_t word = load_word(bytes + 8 * half);
    const int at = 8 * half;
    kinds.blanks |= byte_bits(zero_bytes(word ^ kBlanks)) << at;
    kinds.digits |= byte_bits(digit_bytes(word)) << at;
    kinds.points |= byte_bits(zero_bytes(word ^ (0x2E * kOnes))) << at;
  }
  return kinds;
}
#endif

// Whether the value of `kinds` whose bytes are the bits of `all` is blank, or a number in one
// run of bytes: digits (one at least) and at most one point, perhaps after a sign. `bytes`
// are the bytes that bit 0 stands for.
[[gnu::always_inline]] inline bool number_in_one_run(const char* bytes, uint32_t all,
                                                     const ByteKinds& kinds) {
  const uint32_t filled = all & ~kinds.blanks;
  const uint32_t first = filled & (0u - filled);
  const uint32_t others = filled & ~kinds.digits;
  const uint32_t point = others & kinds.points;
  if ((((filled + first) & filled) | (point & (point - 1))) != 0) return false;  // gaps, points
  if ((filled & kinds.digits) == 0) return filled == 0;
  const uint32_t sign = others & ~point;
  if (sign == 0) return true;
  const char c = bytes[std::countr_zero(first)];
  return sign == first && (c == '-' || c == '+');
}

// Days of a month by its two digits (0 where they are no month); February's 29th is left to
// the rule, which knows the leap years. Bytes that are no digits make a "month" of up to
// 15 * 10 + 15, which must be read within the table too.
constexpr uint8_t kOrdinaryDays[256] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The quick test of a date, on its 8 bytes as one word.
[[gnu::always_inline]] inline bool plain_date(const char* value) {
  const uint64_t word = load_word(value);
  // Each byte a digit when its high half is 3 and its low half at most 9.
  const uint64_t values = word & (0x0F * kOnes);
  const bool digits =
      (((word & (0xF0 * kOnes)) ^ (0x30 * kOnes)) | ((values + 6 * kOnes) & (0xF0 * kOnes))) == 0;
  // Byte 2k: the number of digits 2k and 2k + 1 (century, year, month, day); no byte carries.
  const uint64_t pairs = values * 10 + (values >> 8);
  const unsigned month = static_cast<unsigned>(pairs >> 32) & 0xFF;
  const unsigned day = static_cast<unsigned>(pairs >> 48) & 0xFF;
  const bool year = (word & 0xFFFFFFFF) != 0x30303030;
  return (digits & year & (day - 1 < kOrdinaryDays[month])) | (word == kBlanks);  // day 0 wraps
}

// A number of at most 16 bytes, those of `all` in the 16 from `window` on.
[[gnu::always_inline]] inline bool plain_number_16(const char* window, uint32_t all) {
  return number_in_one_run(window, all, kinds_of_16(window));
}

// A number of 17 to 24 bytes whose first `head` bytes (the mask `head_bytes` of its first
// word) are blanks, as a number in its last 16 bytes.
[[gnu::always_inline]] inline bool plain_number_24(const char* value, int head,
                                                   uint64_t head_bytes) {
  return ((load_word(value) ^ kBlanks) & head_bytes) == 0 &&
         plain_number_16(value + head, 0xFFFF);
}

// Calls `missed(i)` for each of `count` values (at most 64), `stride` bytes apart from
// `value` on, that `quick` does not take: a loop of the quick test alone, with nothing
// called in it, then the misses.
template <typename Quick, typename Missed>
[[gnu::always_inline]] inline void each_missed(const char* value, int count, size_t stride,
                                               Quick quick, Missed missed) {
  uint64_t misses = 0;
  for (int i = 0; i < count; ++i) {
    if (!quick(value + static_cast<size_t>(i) * stride)) misses |= uint64_t{1} << i;
  }
  for (; misses != 0; misses &= misses - 1) missed(std::countr_zero(misses));
}

}  // namespace

bool is_date_or_blank(const char* value) {
  return date_byte_by_byte(value);
}

bool is_number_or_blank(const char* value, int length) {
  return number_byte_by_byte(value, length);
}

bool plainly_date(const char* value) {
  return plain_date(value);
}

bool plainly_number(const char* window, int at, int length) {
  return plain_number_16(window, ((uint32_t{1} << length) - 1) << at);
}

void ValueCheck::prepare(const DataFile& table) {
  fields_.clear();
  for (int i = 0; i < table.field_count; ++i) {
    const FieldDef& def = table.fields[i];
    const char type = def.type == 'F' ? 'N' : def.type;
    if (type != 'D' && type != 'N') continue;
    // Never past the record, whatever the field list says.
    if (def.offset < 1 || def.width < 1 || def.offset + def.width > table.record_length) {
      continue;
    }
    if (type == 'D' && def.width != kDateLength) continue;
    Field field;
    field.number = i + 1;
    field.type = type;
    field.offset = def.offset;
    field.length = def.width;
    field.window = 0;
    if (type == 'D') {
      field.reading = Reading::date;
    } else if (def.width <= 16 && table.record_length >= 16) {
      // 16 bytes of the record that end with the value, or else that start the record.
      field.reading = Reading::window;
      field.window = def.offset - std::max(0, def.offset + def.width - 16);
    } else if (def.width > 16 && def.width < 24) {
      field.reading = Reading::blank_head;
    } else {
      field.reading = Reading::byte_by_byte;
    }
    field.name.assign(def.name, strnlen(def.name, kFieldNameChars));
    fields_.push_back(std::move(field));
  }
}

void ValueCheck::look_at(const char* records, int count, size_t record_length,
                         uint64_t first_record) {
  // 64 records at a time, which the cache keeps at hand while each field is looked at in
  // them in turn.
  for (int done = 0; done < count; done += 64) {
    const int records_here = std::min(64, count - done);
    for (Field& field : fields_) {
      look_at_field(field, records + static_cast<size_t>(done) * record_length, records_here,
                    record_length, first_record + static_cast<uint64_t>(done));
    }
  }
}

void ValueCheck::look_at_field(Field& field, const char* records, int count,
                               size_t record_length, uint64_t first_record) {
  // One field down the records (at most 64); the rare value that the quick test does not
  // take is looked at again by the rule.
  const char* const values = records + field.offset;
  const auto by_rule = [&](int r) {
    check_by_rule(field, values + static_cast<size_t>(r) * record_length, first_record + r);
  };
  const int length = field.length;
  switch (field.reading) {
    case Reading::date:
      each_missed(values, count, record_length, plain_date, by_rule);
      return;
    case Reading::window: {
      const int window = field.window;
      const uint32_t all = ((uint32_t{1} << length) - 1) << window;
      each_missed(values - window, count, record_length,
                  [all](const char* bytes) { return plain_number_16(bytes, all); }, by_rule);
      return;
    }
    case Reading::blank_head: {
      const int head = length - 16;
      const uint64_t head_bytes = (uint64_t{1} << (8 * head)) - 1;
      each_missed(values, count, record_length,
                  [head, head_bytes](const char* value) {
                    return plain_number_24(value, head, head_bytes);
                  },
                  by_rule);
      return;
    }
    case Reading::byte_by_byte:
      for (int r = 0; r < count; ++r) by_rule(r);
      return;
  }
}

void ValueCheck::check_by_rule(Field& field, const char* value, uint64_t record) {
  const bool fits = field.type == 'D' ? date_byte_by_byte(value)
                                      : number_byte_by_byte(value, field.length);
  if (!fits) note(field, value, record);
}

void ValueCheck::note(Field& field, const char* value, uint64_t record) {
  ++field.count;
  if (field.first.size() >= kValuesShown) return;
  int begin = 0;
  int end = field.length;
  if (field.type == 'N') {
    while (begin < end && value[begin] == ' ') ++begin;
    while (end > begin && value[end - 1] == ' ') --end;
  }
  field.first.push_back(Finding{record, shown(value + begin, end - begin)});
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
    const bool date = field.type == 'D';
    fprintf(warnings,
            "qordan: warning: field %d (%s) holds %llu %s %s: %s; pgdbf, dbfread and dbf "
            "refuse the table, other readers show %s: mend %s in the .dta\n",
            field.number, field.name.c_str(), static_cast<unsigned long long>(field.count),
            one ? "value that is" : "values that are",
            date ? "neither a date (YYYYMMDD) nor blank" : "not a number", listed.c_str(),
            date ? "another day or none" : "0, the leading digits or nothing",
            one ? "it" : "them");
  }
}

uint64_t ValueCheck::found_in(int field_number) const {
  for (const Field& field : fields_) {
    if (field.number == field_number) return field.count;
  }
  return 0;
}
