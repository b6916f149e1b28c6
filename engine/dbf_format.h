// The bytes of a dBASE table (.DBF) and memo file (.DBT) as this engine writes and reads
// them; little-endian throughout.
//
//   table file                              field descriptor (32 bytes)
//   0    version 0x03, 0x83 with a memo     0   name, 10 characters, zero-padded, byte 10 zero
//   1-3  last update: year-1900, month, day 11  type letter C D F L M N
//   4-7  record count                       16  length (type C: low byte of a 16-bit length)
//   8-9  header length 32 * fields + 33     17  decimals (type C: high byte of the length)
//   10-11 record length                     18-31 zero
//   12-31 zero
//   32 + 32 * i  descriptor of field i      memo file header (24 bytes)
//   then 0x0D, the records, 0x1A            0 next free block 1; 8 table name, 8 characters;
//                                           18 0x02; 19 0x01; 20 block length 512
//
// Record n lies at header length + (n - 1) * record length; byte 0 is the deletion flag.
// Locks live beyond any data: record n at kLockBase + n, the header at kLockBase, the whole
// file as kLockWholeLength bytes from kLockBase. While this engine has a table open it also
// holds a shared lock of the byte kInUseMark, past every byte of the protocol (record
// numbers are signed 32 bits), so programs that follow the protocol never meet it; a table
// is replaced only when no one holds any byte from kLockBase to the mark.
#pragma once

#include <cstdint>

inline constexpr int kDbfPrefix = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr int kMaxHeaderLength = 32767;
inline constexpr int kMaxRecordLength = 32767;

inline constexpr int kVersionOffset = 0;
inline constexpr int kDateOffset = 1;
inline constexpr int kCountOffset = 4;
inline constexpr int kHeaderLengthOffset = 8;
inline constexpr int kRecordLengthOffset = 10;
inline constexpr int kFixedHeaderBytes = 10;  // what d3open needs before it trusts anything

inline constexpr int kFieldName = 0;
inline constexpr int kFieldNameChars = 10;  // of a name; the byte after them stays zero
inline constexpr int kFieldNameBytes = kFieldNameChars + 1;
inline constexpr int kFieldType = 11;
inline constexpr int kFieldLength = 16;
inline constexpr int kFieldDecimals = 17;

// Lengths that a field's type fixes, and the widest numeric field.
inline constexpr int kDateLength = 8;        // D: YYYYMMDD
inline constexpr int kMemoLength = 10;       // M: the number of the memo's first block
inline constexpr int kNumericMaxLength = 19;  // N and F

// Bytes 8-9 of a table of `fields` fields: the prefix, the descriptors and the 0x0D.
constexpr int32_t dbf_header_length(int32_t fields) {
  return kDbfPrefix + kDescriptorSize * fields + 1;
}

inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionMemo = 0x83;
inline constexpr uint8_t kHeaderEnd = 0x0D;
inline constexpr uint8_t kFileEnd = 0x1A;

inline constexpr int kMemoHeaderSize = 24;
inline constexpr uint32_t kMemoFirstFreeBlock = 1;  // bytes 0-3 of a new memo file
inline constexpr int kMemoNameOffset = 8;
inline constexpr int kMemoBlockLength = 512;
inline constexpr int kMemoVersionOffset = 18;  // 0x02, then 0x01
inline constexpr int kMemoBlockLengthOffset = 20;
inline constexpr uint8_t kMemoVersion[2] = {0x02, 0x01};

inline constexpr uint32_t kLockBase = 1000000000u;
inline constexpr uint32_t kLockWholeLength = 1000000000u;
inline constexpr uint32_t kInUseMark = 4000000000u;
inline constexpr uint32_t kInUseLength = kInUseMark + 1 - kLockBase;  // from kLockBase

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}
