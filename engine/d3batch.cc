// The append batch of a table. d3append gathers copies of the record buffer without any
// lock; a round then writes them the way a single append of the lock protocol writes one
// record: lock the header byte, count the records on file, write the records and the
// end-of-file byte, write the new count, release the byte. Other programs see the same bytes
// and the same rules, only fewer and longer holds of the header byte.
//
// Between rounds the byte is free. Other programs retry a held header byte once the clock
// shows a later second, so no round runs in the first milliseconds of a second: their
// retries find the byte free. A round that finds the byte held by a busy neighbour tries
// again often, for seconds, rather than by that rule: a program appending back to back
// would otherwise win the byte at each of the rule's three tries and fail the conversion.
//
// The batch is a few blocks of whole records (u3alloc's blocks stop short of 64 KiB), made as
// they are first needed and kept until the close; a round writes them in one gathered write,
// so that a round may be larger than one block: the system then takes far fewer, larger
// writes.
#include <algorithm>
#include <cstring>

#include "engine/d3append.h"
#include "engine/d3batch.h"
#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/file_access.h"
#include "engine/memory.h"
#include "engine/os.h"

int32_t batch_record_limit = kBatchRecords;
bool batch_as_single_appends = false;

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kQuietNs = 5000000;  // the first 5 ms of every second: no round
// Gathered records wait about this long at most: an append after it runs the round (it
// looks once a kAgeCheck records), as does d3flush at any time.
constexpr int64_t kMillisecond = 1000000;
constexpr int64_t kWaitNs = kRoundWaitMs * kMillisecond;
constexpr int32_t kAgeCheck = 16;
// A round that holds the header byte longer than this halves the rounds after it.
constexpr int64_t kRoundBudgetNs = 20000000;
// How long a round is taken to last before one has run, and at most.
constexpr int64_t kFirstGuessNs = 1000000;
constexpr int64_t kLongestGuessNs = 100000000;
// A header byte held by another program is tried again this often, for this long.
constexpr int64_t kBusyRetryNs = 100000;
constexpr int64_t kBusyPatienceNs = 5 * kSecond;
// Tries at most, for a clock that sleeping does not move.
constexpr int64_t kBusyTries = kBusyPatienceNs / kBusyRetryNs;

int32_t round_cap(const DataFile* table) {
  return std::min(table->batch_room, std::clamp(batch_record_limit, 1, kBatchRecords));
}

// How many records a block of the table's batch holds, worked out when it is first used.
void size_blocks(DataFile* table) {
  if (table->block_records != 0) return;
  // At least 1: a record is at most 32,767 bytes.
  table->block_records = (kLargestBlock - 1) / table->record_length;
  table->batch_room = kBatchBlocks * table->block_records;
}

uint16_t block_bytes(const DataFile* table) {
  return static_cast<uint16_t>(table->block_records * table->record_length + 1);
}

// The next block of the batch for the record about to be gathered, made when it is first
// needed. A block after the first that the system does not give makes the rounds smaller
// instead: the gathered records have their round now and the blocks are used again, so
// that too little memory never fails a conversion whose first block was there. 0, or -1
// after u3alloc reported 900 for the first block, or the round's report.
int next_block(DataFile* table) {
  size_blocks(table);
  // Set at the first record, by the limit then in force (the benchmark's, a test's).
  if (table->round_limit == 0) table->round_limit = round_cap(table);
  char*& block = table->batch[table->blocks_used];
  if (block == nullptr && table->blocks_used > 0) {
    block = static_cast<char*>(u3try_alloc(block_bytes(table)));
    if (block == nullptr) {
      if (d3round(table) != 0) return -1;
      return next_block(table);  // the first block, there already
    }
  }
  if (block == nullptr) {
    block = static_cast<char*>(u3alloc(block_bytes(table)));
    if (block == nullptr) return -1;
  }
  ++table->blocks_used;
  table->last_block_records = 0;
  return 0;
}

void drop_gathered(DataFile* table) {
  table->batch_count = 0;
  table->blocks_used = 0;
  table->last_block_records = 0;
}

int64_t into_second(int64_t ns) {
  int64_t into = ns % kSecond;
  return into < 0 ? into + kSecond : into;
}

// Returns once a round that holds the header byte for `expected` ns can start after the
// quiet milliseconds of this second and end before those of the next.
void hold_back(int64_t expected) {
  if (batch_as_single_appends) return;
  for (int tries = 0; tries < 4; ++tries) {  // a clock that sleeping does not move: go on
    const int64_t into = into_second(os_ops->now_ns());
    if (into < kQuietNs) {
      os_ops->sleep_ns(kQuietNs - into);
    } else if (into + expected > kSecond) {
      os_ops->sleep_ns(kSecond - into + kQuietNs);
    } else {
      return;
    }
  }
}

// The header byte for a round: while another program holds it, tried again every
// kBusyRetryNs for kBusyPatienceNs, each try held back as above (standing for single
// appends: the protocol's rule). 0 held; -1 after reporting 402 (still held) or after f3lock
// reported 400.
int lock_for_round(DataFile* table, int64_t expected) {
  if (batch_as_single_appends) {
    const int locked = f3lock(table->handle, 1, kLockBase, 1);
    if (locked == -2) e3report(ErrorCode::header_in_use, table->file_name, nullptr);
    return locked == 0 ? 0 : -1;
  }
  const int64_t start = os_ops->now_ns();
  for (int64_t tries = 1;; ++tries) {
    hold_back(expected);
    const int locked = f3lock(table->handle, 0, kLockBase, 1);
    if (locked == 0) return 0;
    if (locked != -2) return -1;
    if (tries >= kBusyTries || os_ops->now_ns() - start >= kBusyPatienceNs) {
      e3report(ErrorCode::header_in_use, table->file_name, nullptr);
      return -1;
    }
    os_ops->sleep_ns(kBusyRetryNs);
  }
}

// The round's first byte, the first record's deletion flag, over the old end-of-file byte.
int put_first_flag(DataFile* table, int32_t first, char flag) {
  return f3write(table->handle, d3record_offset(table, first), &flag, 1) == 1 ? 0 : -1;
}

// A round that did not reach the file whole, with `whole` of its records written whole. They
// stay and are counted: the file is cut back to end with them and the end-of-file byte, then
// the first record's flag goes over the old end byte; where that finds no room (a full disk),
// one record fewer stays, and with none the file ends at the old end byte again. No reader
// takes the torn bytes for a record at any moment. Reports the first record that did not
// reach the file. -1.
int take_back_torn_round(DataFile* table, int32_t first, int32_t whole, char flag) {
  int32_t kept = whole;
  while (kept > 0 && (d3end_after(table, first - 1 + kept) != 0 ||
                      put_first_flag(table, first, flag) != 0)) {
    --kept;
  }
  if (kept == 0) (void)d3end_after(table, first - 1);
  const int32_t last = first + kept - 1;
  if (kept > 0 && d3write_count(table, last) == 0) {
    table->batch_on_file += kept;
    table->current_record = last;
    d3stamp_date(table);
  } else if (kept > 0) {
    d3take_back(table, first - 1);
    kept = 0;
  }
  d3report_record(ErrorCode::writing_file, table, "Record Number:", first + kept);
  return -1;
}

// Writes `gathered` records of the batch after the records on file, with the header byte
// held. A reader that stops at the first 0x1A (and never looks at the count) sees only whole
// records at every moment: the round's bytes after the old end-of-file byte go first, with
// the end byte after them and the old end byte written again where the first record's flag
// belongs (a file that ended without it, or with less than a record after it, ends there
// now); then the flag over it, which shows the records; then the count. 0, or -1 after
// reporting.
int write_round(DataFile* table, int32_t gathered) {
  const int32_t on_file = d3records_on_file(table);
  if (on_file < 0) return -1;
  if (on_file > INT32_MAX - gathered) {  // record numbers are 32 bits
    d3report_record(ErrorCode::writing_file, table,
                    "Record Number:", on_file == INT32_MAX ? on_file : on_file + 1);
    return -1;
  }
  const int32_t first = on_file + 1;
  // The blocks in use, the end-of-file byte after the records of the last.
  OsPart parts[kBatchBlocks];
  const int count = table->blocks_used;
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t records = i + 1 < count ? table->block_records : table->last_block_records;
    parts[i] = OsPart{table->batch[i], static_cast<size_t>(records) * table->record_length};
    bytes += static_cast<int64_t>(parts[i].size);
  }
  table->batch[count - 1][parts[count - 1].size] = static_cast<char>(kFileEnd);
  ++parts[count - 1].size;
  char* const first_byte = table->batch[0];
  const char flag = *first_byte;
  *first_byte = static_cast<char>(kFileEnd);
  const int64_t written = f3write_parts(table->handle, d3record_offset(table, first), parts, count);
  *first_byte = flag;
  if (written != bytes + 1) {
    if (written <= 0) {  // the file is as it was
      d3report_record(ErrorCode::writing_file, table, "Record Number:", first);
      return -1;
    }
    const int64_t whole = std::min<int64_t>(written / table->record_length, gathered - 1);
    return take_back_torn_round(table, first, static_cast<int32_t>(whole), flag);
  }
  if (put_first_flag(table, first, flag) != 0) return take_back_torn_round(table, first, 0, flag);
  const int32_t last = first + gathered - 1;
  if (d3write_count(table, last) != 0) {
    d3take_back(table, first - 1);  // the count's failure is reported already
    return -1;
  }
  table->batch_on_file += gathered;
  table->current_record = last;
  d3stamp_date(table);
  return 0;
}

// Rounds that ran slow make the next ones smaller; quick full ones let them grow back.
void pace_rounds(DataFile* table, int32_t records, int64_t took) {
  table->round_ns = took;
  if (took > kRoundBudgetNs) {
    table->round_limit = std::max(1, records / 2);
  } else if (took < kRoundBudgetNs / 4 && records >= table->round_limit) {
    table->round_limit = std::min(round_cap(table), table->round_limit * 2);
  }
}

}  // namespace

int d3round(DataFile* table) {
  const int32_t gathered = table->batch_count;
  if (gathered == 0) return 0;
  // Under a header or whole-file lock of the caller the round runs inside it and leaves it.
  const bool held = table->lock_state != LockState::none;
  const int64_t expected =
      table->round_ns > 0 ? std::min(2 * table->round_ns + 100000, kLongestGuessNs) : kFirstGuessNs;
  if (!held && lock_for_round(table, expected) != 0) {
    drop_gathered(table);
    return -1;
  }
  const int64_t start = os_ops->now_ns();
  int result = write_round(table, gathered);
  drop_gathered(table);
  // A header byte left held would shut every other program out of appending.
  if (!held && f3unlock(table->handle, kLockBase, 1) != 0) result = -1;
  pace_rounds(table, gathered, std::max<int64_t>(0, os_ops->now_ns() - start));
  return result;
}

char* d3append_room(int32_t wanted, int32_t* room) {
  os_clear_error();  // a failure before this operation is not its reason
  *room = 0;
  DataFile* table = d3current_or_report();
  if (table == nullptr) return nullptr;
  // A full batch has had its round already; this only keeps the blocks from overflowing.
  if (table->batch_count >= table->batch_room && d3round(table) != 0) return nullptr;
  if ((table->blocks_used == 0 || table->last_block_records == table->block_records) &&
      next_block(table) != 0) {
    return nullptr;
  }
  // Within the last block, and no further than the record whose append runs the round.
  const int32_t in_block = table->block_records - table->last_block_records;
  const int32_t to_round = std::max(1, table->round_limit - table->batch_count);
  *room = std::max(1, std::min({wanted, in_block, to_round}));
  return table->batch[table->blocks_used - 1] +
         int64_t{table->last_block_records} * table->record_length;
}

int d3append_run(int32_t count) {
  os_clear_error();  // a failure before this operation is not its reason
  DataFile* table = d3current_or_report();
  if (table == nullptr) return -1;
  if (count <= 0) return 0;
  // More than d3append_room can have given: the caller wrote past its room.
  if (table->blocks_used == 0 || count > table->block_records - table->last_block_records ||
      count > std::max(1, table->round_limit - table->batch_count)) {
    e3report(ErrorCode::overwritten_memory, nullptr);
    return -1;
  }
  table->last_block_records += count;
  const int32_t before = table->batch_count;
  table->batch_count += count;
  if (table->batch_count >= table->round_limit) return d3round(table);
  // The clock is read for the first record and then once a kAgeCheck records, not per record.
  if (before == 0) {
    table->batch_since_ns = os_ops->now_ns();
  } else if (before / kAgeCheck != table->batch_count / kAgeCheck &&
             os_ops->now_ns() - table->batch_since_ns >= kWaitNs) {
    return d3round(table);
  }
  return 0;
}

int d3append() {
  int32_t room = 0;
  char* into = d3append_room(1, &room);
  if (into == nullptr) return -1;
  const DataFile* table = d3current();
  std::memcpy(into, table->record, table->record_length);
  return d3append_run(1);
}

int d3reserve_batch(DataFile* table) {
  size_blocks(table);
  if (table->batch[0] == nullptr) {
    table->batch[0] = static_cast<char*>(u3alloc(block_bytes(table)));
    if (table->batch[0] == nullptr) return -1;
  }
  return 0;
}

void d3free_batch(DataFile* table) {
  for (char*& block : table->batch) {
    u3free(block);
    block = nullptr;
  }
  drop_gathered(table);
  table->block_records = 0;
}

int d3round_due_ms() {
  const DataFile* table = d3current();
  if (table == nullptr || table->batch_count == 0) return -1;
  // Clamped: a clock set back must not make the records wait longer than the rule.
  const int64_t waited = os_ops->now_ns() - table->batch_since_ns;
  const int64_t left = std::clamp<int64_t>(kWaitNs - waited, 0, kWaitNs);
  return static_cast<int>((left + kMillisecond - 1) / kMillisecond);
}

int64_t d3appended() {
  const DataFile* table = d3current();
  return table == nullptr ? -1 : table->batch_on_file;
}

int d3flush() {
  os_clear_error();  // a failure before this operation is not its reason
  DataFile* table = d3current_or_report();
  return table == nullptr ? -1 : d3round(table);
}
