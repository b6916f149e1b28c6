// DataFile: the record of one open table, kept as an element of the engine's pool.
#pragma once

#include <cstdint>

#include "engine/field_def.h"

inline constexpr int kNameChars = 143;  // longest table or memo path, extension excluded
inline constexpr int kNameBuffer = 160; // room for a path, an extension, its point and the end

// Blocks of the append batch at most: with blocks of 64 KiB, rounds of up to 1 MiB.
inline constexpr int kBatchBlocks = 16;

// The lock a table holds besides a record's: none, the whole file, or the header byte.
enum class LockState : uint16_t { none = 0, whole_file = 1, header = 2 };

struct DataFile {
  char file_name[kNameChars + 1];  // path as opened: upper case, at most kNameChars characters
  char spelling[kNameBuffer];      // the same as the system is asked for it (f3spelling)
  int16_t handle;               // the table file's handle
  int32_t locked_record;        // record whose lock is held, 0 for none
  LockState lock_state;         // none while the pool's zero bytes stand
  int32_t current_record;       // record last read or written
  uint16_t record_length;       // bytes per record, deletion flag included
  char* record;                 // record_length bytes, then one zero byte
  int16_t field_count;
  FieldDef* fields;             // field_count entries, offsets filled
  uint8_t version;              // header byte 0 as read
  uint8_t update_date[3];       // year - 1900, month, day
  int32_t header_record_count;  // header bytes 4..7 as read at open
  uint16_t header_length;       // header bytes 8..9
  // The append batch (engine/d3batch.cc): records gathered by d3append, not yet on file, in
  // blocks of block_records records, each with room for the end-of-file byte after them.
  char* batch[kBatchBlocks];    // null until used
  int32_t batch_count;          // records gathered
  int32_t batch_room;           // records all the blocks hold
  int32_t block_records;        // records one block holds; 0 until the batch is first used
  int32_t blocks_used;          // blocks that hold gathered records
  int32_t last_block_records;   // gathered records in the last of them
  int32_t round_limit;          // records the next round takes at most
  int64_t batch_since_ns;       // clock when the first gathered record came
  int64_t round_ns;             // how long the last round held the header byte
  int64_t batch_on_file;        // gathered records that rounds put on file and counted
};
