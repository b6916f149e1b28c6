#include "converter/record_converter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "converter/code_page_file.h"
#include "converter/failure_notes.h"
#include "converter/text_stream.h"
#include "engine/engine.h"

namespace {

constexpr unsigned char kEndMark = 0x5C;
constexpr unsigned char kSkipMark = 0xFE;
constexpr int kEsc = 27;
// Data records one engine call takes at most: the batch gives less room than this anyway.
constexpr size_t kLongestRun = 1 << 20;

// Says when the next pause for the keyboard and the terminal's counter is due.
struct Pace {
  uint64_t last_ms = 0;
  bool started = false;

  bool due(uint64_t now_ms) {
    if (started && now_ms - last_ms < kPaceMs) return false;
    started = true;
    last_ms = now_ms;
    return true;
  }
};

// The "\rRecord %lu" line, one for each pass of the loop: the count of records appended
// when the pass begins (a skipped record's pass shows the count of the one before again).
// A count is written only once its record is on file, with the round that put it there
// (d3appended), so that standard output is what appends one at a time would have written
// also when a round fails: a report comes right after the counts of the records kept.
//
// Off a terminal every count is written: the passes are noted as they come (a number, and
// the counts that a skipped record repeats), their lines made once the records are on file,
// into a block of text that goes to the stream when it fills and before anything else is
// written there (the engine's reports included), so that the stream keeps its order without
// a stdio call per record. On a terminal only paced counts and the last are written, each
// flushed. Where nobody can see the counts (standard output is the null device) none are
// made.
class CounterLine {
 public:
  enum class Mode { every, paced, none };

  CounterLine(FILE* out, Mode mode) : out_(out), mode_(mode) {
    if (mode_ != Mode::none) e3set_before_report(&CounterLine::before_report, this);
  }
  ~CounterLine() {
    flush();
    if (mode_ != Mode::none) e3set_before_report(nullptr, nullptr);
  }
  CounterLine(const CounterLine&) = delete;
  CounterLine& operator=(const CounterLine&) = delete;

  // A pass begins with `count` records appended: the count of the last pass or one more.
  void pass(uint64_t count) {
    if (mode_ != Mode::every) return;
    if (announced_ < 0 || count != static_cast<uint64_t>(announced_)) {
      announced_ = static_cast<int64_t>(count);
      return;
    }
    // A pass that appended nothing since the last one: its line is the same again.
    if (written_ == announced_) {
      put_line(count);
    } else if (repeats_ > 0 && repeated_[repeats_ - 1].count == count) {
      ++repeated_[repeats_ - 1].extra;
    } else if (repeats_ < kRepeats) {  // crowded() stops the caller before it is full
      repeated_[repeats_++] = Repeat{count, 1};
    }
  }

  // Passes, one each, for every count after the last one up to `last`.
  void passes_through(uint64_t last) {
    if (mode_ == Mode::every) announced_ = static_cast<int64_t>(last);
  }

  // Whether the repeated counts fill their list: the records gathered must go to the file,
  // and their lines to the stream, before another pass repeats a count.
  bool crowded() const { return repeats_ == kRepeats; }

  // The lines of the passes whose counts are on file now go to the stream (off a terminal).
  void release(int64_t on_file) {
    if (mode_ != Mode::every) return;
    const int64_t up_to = std::min(on_file, announced_);
    while (written_ < up_to) {
      const bool repeat_next = next_repeat_ < repeats_;
      const int64_t stop =
          repeat_next ? std::min<int64_t>(up_to, static_cast<int64_t>(repeated_[next_repeat_].count))
                      : up_to;
      put_lines(static_cast<uint64_t>(written_ + 1), static_cast<uint64_t>(stop));
      written_ = stop;
      if (repeat_next && static_cast<uint64_t>(stop) == repeated_[next_repeat_].count) {
        for (uint32_t i = 0; i < repeated_[next_repeat_].extra; ++i) {
          put_line(static_cast<uint64_t>(stop));
        }
        ++next_repeat_;
      }
    }
    if (next_repeat_ == repeats_) next_repeat_ = repeats_ = 0;
  }

  // On a terminal, at the pace: the count on file, when it is not the one shown.
  void show_paced(int64_t on_file) {
    if (mode_ == Mode::paced && on_file != shown_) write_now(on_file);
  }

  // The count on file shown now: off a terminal every line up to it, on a terminal the
  // count itself when it is not the one shown.
  void catch_up(int64_t on_file) {
    release(on_file);
    show_paced(on_file);
  }

  // On a terminal: writes the count on file again, after a question took its line.
  void show_again(int64_t on_file) {
    if (mode_ == Mode::paced) write_now(on_file);
  }

  // The counts made and not yet handed to the stream, before anything else is written to it.
  void flush() {
    hand_over();
    end_unlined_output(out_);
  }

 private:
  // Before a report: the counts of the records on file, and nothing after them.
  static void before_report(void* line) {
    auto* self = static_cast<CounterLine*>(line);
    self->catch_up(d3appended());
    self->flush();
  }

  // The pending counts to the stream: bytes without a line feed (console.h).
  void hand_over() {
    if (pending_length_ == 0) return;
    begin_unlined_output(out_);
    fwrite(pending_, 1, pending_length_, out_);
    pending_length_ = 0;
  }

  static constexpr char kLabel[] = "\rRecord ";
  static constexpr size_t kLabelLength = sizeof kLabel - 1;
  static constexpr size_t kBlock = 4096;
  static constexpr int kRepeats = 1024;

  // A line is the lead, "\rRecord " and every digit of the count but the last, then the last
  // digit. The lead changes once in ten counts, so that most lines are one copy of a fixed
  // size from bytes written long before and one byte: a copy of bytes just written would
  // wait for them.
  void make_lead(uint64_t tens) {
    char digits[24];
    size_t length = 0;
    for (uint64_t rest = tens; rest != 0; rest /= 10) {
      digits[length++] = static_cast<char>('0' + rest % 10);
    }
    memcpy(lead_, kLabel, kLabelLength);
    for (size_t i = 0; i < length; ++i) lead_[kLabelLength + i] = digits[length - 1 - i];
    lead_length_ = kLabelLength + length;
    lead_made_ = true;
  }

  // The line of count at `at`, which has room for the whole lead; its length. A count one
  // more than the last is its last digit one more, or a new lead after a 9.
  size_t make_line(uint64_t count, char* at) {
    if (!lead_made_ || count != line_count_) {
      if (lead_made_ && count == line_count_ + 1 && last_digit_ != '9') {
        ++last_digit_;
      } else {
        make_lead(count / 10);
        last_digit_ = static_cast<char>('0' + count % 10);
      }
      line_count_ = count;
    }
    memcpy(at, lead_, sizeof lead_);
    at[lead_length_] = last_digit_;
    return lead_length_ + 1;
  }

  void put_line(uint64_t count) {
    pending_length_ += make_line(count, pending_ + pending_length_);
    if (pending_length_ >= kBlock) hand_over();
  }

  // The lines of the counts from `first` to `last`: the ten of a whole decade as one copy of
  // the decade's lines, which the next decade changes in place (most often one digit in each
  // of them); the others one by one.
  void put_lines(uint64_t first, uint64_t last) {
    for (uint64_t count = first; count <= last;) {
      if (count % 10 != 0 || last - count < 9) {
        put_line(count++);
        continue;
      }
      make_decade(count / 10);
      memcpy(pending_ + pending_length_, decade_, decade_length_);
      pending_length_ += decade_length_;
      if (pending_length_ >= kBlock) hand_over();
      count += 10;
    }
  }

  // decade_ <- the lines of the counts tens * 10 to tens * 10 + 9.
  void make_decade(uint64_t tens) {
    if (decade_made_ && tens == decade_tens_) return;
    const size_t line = decade_length_ / 10;
    if (decade_made_ && tens == decade_tens_ + 1) {
      // One more: the digits before the last, from the end, as in counting by hand; a carry
      // past the first digit makes the lines longer, and they are made anew.
      size_t at = line - 1;
      while (at > kLabelLength && decade_[at - 1] == '9') decade_[--at] = '0';
      if (at > kLabelLength) {
        ++decade_[at - 1];
        for (size_t i = 1; i < 10; ++i) {
          memcpy(decade_ + i * line + at - 1, decade_ + at - 1, line - at);
        }
        decade_tens_ = tens;
        return;
      }
    }
    char digits[24];
    size_t length = 0;
    for (uint64_t rest = tens; rest != 0; rest /= 10) {
      digits[length++] = static_cast<char>('0' + rest % 10);
    }
    char* at = decade_;
    for (int d = 0; d < 10; ++d) {
      memcpy(at, kLabel, kLabelLength);
      at += kLabelLength;
      for (size_t i = 0; i < length; ++i) *at++ = digits[length - 1 - i];
      *at++ = static_cast<char>('0' + d);
    }
    decade_length_ = static_cast<size_t>(at - decade_);
    decade_tens_ = tens;
    decade_made_ = true;
  }

  void write_now(int64_t count) {
    if (count < 0) return;
    char line[sizeof lead_];
    const size_t length = make_line(static_cast<uint64_t>(count), line);
    fwrite(line, 1, length, out_);
    fflush(out_);
    shown_ = count;
  }

  struct Repeat {
    uint64_t count;
    uint32_t extra;  // lines of it after its first
  };

  FILE* out_;
  const Mode mode_;
  int64_t announced_ = -1;  // the count of the last pass noted (off a terminal)
  int64_t written_ = -1;    // every line up to this count's made
  int64_t shown_ = -1;      // the count on the terminal
  Repeat repeated_[kRepeats];
  int repeats_ = 0;
  int next_repeat_ = 0;
  // "\rRecord " and the digits of line_count_ / 10 (none for 0); 8 + 19 digits at most.
  alignas(16) char lead_[32] = {};
  size_t lead_length_ = 0;
  bool lead_made_ = false;
  uint64_t line_count_ = 0;
  char last_digit_ = '0';
  // The ten lines of the counts decade_tens_ * 10 to decade_tens_ * 10 + 9, back to back.
  char decade_[10 * sizeof lead_];
  size_t decade_length_ = 0;
  uint64_t decade_tens_ = 0;
  bool decade_made_ = false;
  char pending_[kBlock + sizeof decade_];
  size_t pending_length_ = 0;
};

// A data file that could not be read, reported as the engine reports a file it cannot
// read, with the system's reason.
void report_read_failure(const char* path, int error) {
  e3report_errno(ErrorCode::reading_file, error, path, nullptr);
}

// The table's name: the base name, with ".DBF" added here when its last component has a
// point. The engine takes a point there for the table's own extension: the base name
// notes.txt would name the table NOTES.TXT and replace the file notes.txt beside it.
void make_table_name(const char* base, char* name, size_t size) {
  const char* last = base;
  for (const char* p = base; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  snprintf(name, size, "%s%s", base, strchr(last, '.') != nullptr ? ".DBF" : "");
}

// The data file in large blocks. Records are handed out in place; one that the end of a
// block splits is moved to the front, with the bytes after it, before the next read.
struct DataBlocks {
  static constexpr size_t kSize = sizeof LeftOpen::data_block;
  char* block;
  size_t at = 0;   // the next record's first byte
  size_t end = 0;  // bytes read so far into the block
  bool ended = false;
  int error = 0;   // errno of a read that failed; it ends the data

  // Records of n bytes read already and not yet taken.
  size_t records_left(size_t n) const { return (end - at) / n; }

  // The next n bytes (n at most kSize), or null when fewer are there.
  const char* take(size_t n) {
    if (end - at < n) return nullptr;
    const char* bytes = block + at;
    at += n;
    return bytes;
  }

  // Takes `records` more records of n bytes, read already (at most records_left(n)).
  void take_more(size_t records, size_t n) { at += records * n; }

  // One read after the bytes not yet taken. False at the end of the data or on an error.
  bool read_more(Console& console, FILE* data) {
    if (ended) return false;
    if (at > 0) {
      memmove(block, block + at, end - at);
      end -= at;
      at = 0;
    }
    const int64_t got = console.read_data(data, block + end, kSize - end);
    if (got > 0) {
      end += static_cast<size_t>(got);
      return true;
    }
    ended = true;
    if (got < 0) error = errno != 0 ? errno : EIO;
    return false;
  }
};

// Whether the placement's copies fill every byte of a table record after the deletion flag.
bool covers_record(const RecordPlacement& placement, int record_length) {
  int next = 1;
  for (int i = 0; i < placement.count; ++i) {
    if (placement.copies[i].to != next) return false;
    next += placement.copies[i].to_length;
  }
  return next == record_length;
}

// The copy of a placement that is one copy of whole bytes, or null.
const FieldCopy* one_whole_copy(const RecordPlacement& placement) {
  const FieldCopy& copy = placement.copies[0];
  const bool whole = !copy.fit_number && copy.from_length == copy.to_length;
  return placement.count == 1 && whole ? &copy : nullptr;
}

// The same placement with each run of fields that lie back to back in both records, copied
// whole, as one copy: one memcpy per record where the layouts agree, not one per field.
RecordPlacement joined_copies(const RecordPlacement& placement) {
  RecordPlacement joined{};
  for (int i = 0; i < placement.count; ++i) {
    const FieldCopy& copy = placement.copies[i];
    const bool whole = !copy.fit_number && copy.from_length == copy.to_length;
    if (joined.count > 0 && whole) {
      FieldCopy& last = joined.copies[joined.count - 1];
      if (!last.fit_number && last.from_length == last.to_length &&
          last.from + last.from_length == copy.from && last.to + last.to_length == copy.to) {
        last.from_length += copy.from_length;
        last.to_length += copy.to_length;
        continue;
      }
    }
    joined.copies[joined.count++] = copy;
  }
  return joined;
}

}  // namespace

RecordPlacement place_fields(const FieldTable& table, const DataFile& open_table) {
  RecordPlacement placement{};
  int count = std::min<int>(table.field_count, open_table.field_count);
  count = std::clamp(count, 0, kMaxFields);
  int from = 0;
  int record_length = open_table.record_length;
  for (int i = 0; i < count; ++i) {
    const FieldDef& source = table.fields[i];
    const FieldDef& target = open_table.fields[i];
    const int from_length = std::max<int>(source.width, 0);
    const int to = std::min<int>(target.offset, record_length);
    const int to_length = std::clamp<int>(target.width, 0, record_length - to);
    // Cutting a number would change its value: "-42.00" would become "-".
    const bool fit_number = (target.type == 'N' || target.type == 'F') && from_length > to_length;
    placement.copies[i] = FieldCopy{from, from_length, to, to_length, fit_number};
    from += from_length;
  }
  placement.count = count;
  return placement;
}

void fit_number_into(const char* value, int length, char* field, int to_length) {
  int begin = 0;
  int end = length;
  while (begin < end && value[begin] == ' ') ++begin;
  while (end > begin && value[end - 1] == ' ') --end;
  const int value_length = end - begin;
  if (value_length > to_length) {
    memset(field, '*', static_cast<size_t>(to_length));
    return;
  }
  const int blanks = to_length - value_length;
  memset(field, ' ', static_cast<size_t>(blanks));
  memcpy(field + blanks, value + begin, static_cast<size_t>(value_length));
}

namespace {

// Whether the n bytes at p are all blanks, eight at a time; `readable` bytes (n or more) may
// be read at p. The usual case, a few bytes in a field of 8 or more, is one masked compare.
inline bool all_blanks(const char* p, int n, int readable) {
  constexpr uint64_t kBlanks = 0x2020202020202020u;
  if (n <= 8 && readable >= 8) {
    // n bytes of 0xFF, then zeros, in the bytes' own order whatever the machine's.
    static constexpr unsigned char kMask[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint64_t word, mask;
    memcpy(&word, p, 8);
    memcpy(&mask, kMask + 8 - n, 8);
    return ((word ^ kBlanks) & mask) == 0;
  }
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, p + i, 8);
    if (word != kBlanks) return false;
  }
  for (; i < n; ++i) {
    if (p[i] != ' ') return false;
  }
  return true;
}

// Copies n bytes; up to 32 of them by two overlapping copies of a fixed size, not a call.
inline void copy_bytes(char* to, const char* from, size_t n) {
  if (n >= 16 && n <= 32) {
    memcpy(to, from, 16);
    memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else {
    memcpy(to, from, n);
  }
}

}  // namespace

void fill_record(const RecordPlacement& placement, const char* data, char* record) {
  for (int i = 0; i < placement.count; ++i) {
    const FieldCopy& copy = placement.copies[i];
    if (copy.fit_number) {
      // A value that ends the field and leaves blanks in the bytes the table has no room
      // for is already its fitted form: its last to_length bytes.
      const char* value = data + copy.from;
      const int cut = copy.from_length - copy.to_length;
      if (value[copy.from_length - 1] != ' ' && all_blanks(value, cut, copy.from_length)) {
        copy_bytes(record + copy.to, value + cut, static_cast<size_t>(copy.to_length));
      } else {
        fit_number_into(value, copy.from_length, record + copy.to, copy.to_length);
      }
      continue;
    }
    const int length = std::min(copy.from_length, copy.to_length);
    memcpy(record + copy.to, data + copy.from, static_cast<size_t>(length));
    if (copy.to_length > length) {
      memset(record + copy.to + length, ' ', static_cast<size_t>(copy.to_length - length));
    }
  }
}

namespace {

// The field table as the loader leaves it: it refuses anything else, and nothing below may
// run past its buffers if it did not.
bool loaded_whole(const FieldTable& table) {
  return table.field_count >= 1 && table.field_count <= kMaxFields && table.record_size >= 1 &&
         table.record_size <= kMaxRecordSize;
}

// Opens the data file. Linux opens a directory for reading, and a failing device may refuse
// the first read: either fails here, with a report, before an existing table is replaced.
DataInput open_data(const char* path) {
  errno = 0;
  DataInput data(open_for_reading(path));
  if (!data) {
    note_reason(path, errno);
    return data;
  }
  if (const int error = first_read_error(data.file()); error != 0) {
    report_read_failure(path, error);
    return DataInput();
  }
  return data;
}

// Creates the table (replacing one of that name) and selects it: its handle, or -1 after the
// engine's report.
int16_t create_table(const FieldTable& table, const char* table_name) {
  return d3create(table_name, table.fields, table.field_count, 0);
}

// The code-page file, replaced along with the table. The old table is gone by now, so a
// code-page file that cannot be written must not cost the data as well: its report goes
// with the warnings and the conversion goes on.
void write_code_page(const char* table_name, FILE* warnings) {
  FILE* const reports = e3output();
  if (warnings != nullptr) e3set_output(warnings);
  if (write_code_page_file(table_name) != 0 && warnings != nullptr) {
    fprintf(warnings,
            "qordan: warning: no code-page file beside the table: readers need to be told "
            "that its text is %s\n",
            kCodePageName);
  }
  e3set_output(reports);
}

// The warnings about fields, after the lines written so far and on lines of their own, where
// both go to one terminal or file.
void warn_about_table(const Conversion& conversion, const DataFile& open_table) {
  if (conversion.warnings == nullptr) return;
  fflush(conversion.out);
  warn_about_fields(*conversion.table, open_table, conversion.warnings);
}

// The loop over the data records: reads them, appends them to the table, shows the count,
// sends gathered records to the file when the input is slow, and asks about aborting on Esc.
class RecordLoop {
 public:
  RecordLoop(const Conversion& conversion, const char* path, FILE* data, char* data_block,
             const DataFile& open_table, char* record)
      : console_(*conversion.console),
        out_(conversion.out),
        path_(path),
        data_(data),
        data_may_wait_(console_.data_may_wait(data)),
        blocks_{data_block},
        placement_(joined_copies(place_fields(*conversion.table, open_table))),
        data_record_size_(static_cast<size_t>(conversion.table->record_size) + 1),
        record_length_(open_table.record_length),
        covers_record_(covers_record(placement_, open_table.record_length)),
        one_copy_(one_whole_copy(placement_)),
        whole_records_(covers_record_ && one_copy_ != nullptr && one_copy_->from == 0 &&
                       one_copy_->to == 1 && data_record_size_ == record_length_),
        blank_record_(record),
        show_count_(conversion.show_count),
        counter_line_(out_, counter_mode(console_, show_count_)),
        warnings_(conversion.warnings),
        values_(conversion.values != nullptr && conversion.values->active() ? conversion.values
                                                                             : nullptr),
        large_table_bytes_(conversion.large_table_bytes),
        large_from_record_(records_past(large_table_bytes_, open_table.header_length,
                                        open_table.record_length)) {}

  // Completed at the end of the data, aborted when the user said so, failed after a report.
  RunOutcome run() {
    for (;;) {
      // A pause for the keyboard (and the terminal's counter) after the first record and
      // then every kPaceMs, after one record: a poll per record would cost a system call per
      // record. Keys read already are taken one after each record, as they would be one poll
      // a record. Between pauses the records already read go in runs, one engine call and
      // one look at the clock a run.
      const bool paced = pace_.due(console_.now_ms());
      const bool key_ahead = console_.key_read_ahead();
      counter_line_.pass(counter_);
      if (paced) counter_line_.show_paced(d3appended());
      const char* source = nullptr;
      if (const std::optional<RunOutcome> outcome = next_record(&source)) return *outcome;
      bool ended = source == nullptr;
      const size_t most = paced || key_ahead ? 1 : kLongestRun;
      if (!ended && !append_run(source, most, &ended)) return RunOutcome::failed;
      if (ended) {
        if (d3flush() != 0) return RunOutcome::failed;
        counter_line_.catch_up(d3appended());
        return RunOutcome::completed;
      }
      if (counter_line_.crowded() && !send_gathered()) return RunOutcome::failed;
      // Asked again: a stalled read may have taken the keys read ahead.
      const bool key = console_.key_read_ahead() || (paced && console_.key_waiting());
      if (!key || console_.read_key() != kEsc) continue;
      if (const std::optional<RunOutcome> outcome = ask_about_abort()) return *outcome;
    }
  }

 private:
  // No counter at all with -q (show_count false), nor where nobody can see it.
  static CounterLine::Mode counter_mode(Console& console, bool show_count) {
    if (!show_count) return CounterLine::Mode::none;
    if (console.output_is_terminal()) return CounterLine::Mode::paced;
    return console.output_discarded() ? CounterLine::Mode::none : CounterLine::Mode::every;
  }

  // The next data record in *source, or null at the end of the data. Nothing to go on; else
  // the outcome: failed after a report (a read that failed, gathered records that could not
  // go to the file), or aborted while the input stalled.
  std::optional<RunOutcome> next_record(const char** source) {
    *source = blocks_.take(data_record_size_);
    while (*source == nullptr && !blocks_.ended) {
      // A regular file never keeps its bytes waiting: it is read without a look first.
      if (data_may_wait_) {
        if (const std::optional<RunOutcome> outcome = wait_for_data()) return outcome;
      }
      if (blocks_.read_more(console_, data_)) *source = blocks_.take(data_record_size_);
    }
    if (*source == nullptr && blocks_.error != 0) {
      // A read that failed is not the end of the data: the conversion did not complete. The
      // records before it stay in the table.
      if (send_gathered()) report_read_failure(path_, blocks_.error);
      return RunOutcome::failed;
    }
    return std::nullopt;
  }

  // Until the data file can be read. Slow input (a FIFO, a terminal, a device) may stall:
  // then the gathered records go to the file when the engine says they have waited long
  // enough, and the count of those on file is shown; what was written reaches the stream
  // before a wait without end, and Esc is answered at once. Nothing to read; else the
  // outcome, as next_record gives it.
  std::optional<RunOutcome> wait_for_data() {
    bool stalled = false;
    for (;;) {
      int wait_ms = 0;
      if (stalled) {
        wait_ms = d3round_due_ms();
        if (wait_ms < 0) {
          counter_line_.catch_up(d3appended());
          counter_line_.flush();
          fflush(out_);
        }
      }
      const Console::Arrival arrival = console_.wait_for_data_or_key(data_, wait_ms);
      if (arrival == Console::Arrival::data) return std::nullopt;
      if (!stalled) {
        stalled = true;
        counter_line_.catch_up(d3appended());
        if (arrival == Console::Arrival::nothing) continue;
      }
      if (arrival == Console::Arrival::nothing) {
        if (!send_gathered()) return RunOutcome::failed;
        continue;
      }
      if (!console_.key_waiting() || console_.read_key() != kEsc) continue;
      if (const std::optional<RunOutcome> outcome = ask_about_abort()) return outcome;
      counter_line_.show_again(d3appended());
    }
  }

  // The records appended so far to the file, and their counts to the stream's block. False
  // after the engine's report.
  bool send_gathered() {
    if (d3flush() != 0) return false;
    counter_line_.catch_up(d3appended());
    return true;
  }

  // Builds the data records already read, from `source` (taken already) on, straight into
  // the table's batch, each once, and appends them in one call: at most `most` of them, as
  // many as the batch has room for at once, up to the record that ends the data (*ended).
  // Where a table record is the data record one byte along (the fields lie alike in both),
  // the records up to the next marked one are built by one copy, then their flags. The pass
  // before each record after the first is noted on the way, as a loop of one record at a
  // time would show it. False after the engine's report.
  bool append_run(const char* source, size_t most, bool* ended) {
    if (static_cast<unsigned char>(source[0]) == kEndMark) {
      *ended = true;
      return true;
    }
    // A run ends at the record that makes the table too large for some readers, so that the
    // warning comes after its counter line, as it would one record at a time.
    if (counter_ < large_from_record_) {
      most = static_cast<size_t>(std::min<uint64_t>(most, large_from_record_ - counter_));
    }
    const size_t read_already = 1 + blocks_.records_left(data_record_size_);
    int32_t room = 0;
    const size_t wanted = std::min({most, read_already, kLongestRun});
    char* const into = d3append_room(static_cast<int32_t>(wanted), &room);
    if (into == nullptr) return false;
    const char flag = blank_record_[0];  // the deletion flag as the engine set it
    size_t built = 0;
    for (size_t taken = 1;; ++taken) {
      const unsigned char mark = static_cast<unsigned char>(source[0]);
      if (mark == kEndMark) {
        *ended = true;
        break;
      }
      char* const record = into + built * record_length_;
      if (mark == kSkipMark) {
        // neither built nor counted
      } else if (whole_records_) {
        const size_t most_here = std::min({static_cast<size_t>(room) - built, most - taken + 1,
                                           1 + blocks_.records_left(data_record_size_)});
        size_t records = 1;
        while (records < most_here && !marked(source + records * record_length_)) ++records;
        memcpy(record + 1, source, records * record_length_ - 1);
        for (size_t i = 0; i < records; ++i) record[i * record_length_] = flag;
        blocks_.take_more(records - 1, data_record_size_);
        taken += records - 1;
        built += records;
        counter_line_.passes_through(counter_ + built - 1);
      } else {
        if (!covers_record_) memcpy(record, blank_record_, record_length_);
        record[0] = flag;
        if (one_copy_ != nullptr) {
          memcpy(record + one_copy_->to, source + one_copy_->from, one_copy_->to_length);
        } else {
          fill_record(placement_, source, record);
        }
        ++built;
      }
      if (built == static_cast<size_t>(room) || taken == most || counter_line_.crowded() ||
          (source = blocks_.take(data_record_size_)) == nullptr) {
        break;
      }
      counter_line_.pass(counter_ + built);
    }
    // One pass over the run's records while they are at hand, only where the table has date
    // or numeric fields.
    if (values_ != nullptr && built > 0) {
      values_->look_at(into, static_cast<int>(built), record_length_, uint64_t{counter_} + 1);
    }
    if (built > 0 && d3append_run(static_cast<int32_t>(built)) != 0) return false;
    if (!count_appended(static_cast<uint32_t>(built))) return false;
    counter_line_.release(d3appended());
    return true;
  }

  static bool marked(const char* record) {
    const unsigned char mark = static_cast<unsigned char>(record[0]);
    return mark == kEndMark || mark == kSkipMark;
  }

  // Counts records appended, and warns once when they make the table larger than readers
  // take. False after the engine's report.
  bool count_appended(uint32_t records) {
    const uint64_t before = counter_;
    counter_ += records;
    if (warnings_ != nullptr && before < large_from_record_ && counter_ >= large_from_record_) {
      return warn_about_large_table();
    }
    return true;
  }

  // After the stream's lines so far, those of the records up to the one that makes the
  // table too large on file first; on a terminal the counter goes on below the warning.
  bool warn_about_large_table() {
    if (!send_gathered()) return false;
    counter_line_.flush();
    if (show_count_ && console_.output_is_terminal()) fputs("\n", out_);
    fflush(out_);
    warn_about_size(large_table_bytes_, large_from_record_, warnings_);
    return true;
  }

  // After Esc. The question waits for the user: the records so far go to the file first, so
  // that an abort keeps exactly the records appended before it. Nothing to go on.
  std::optional<RunOutcome> ask_about_abort() {
    if (!send_gathered()) return RunOutcome::failed;
    counter_line_.flush();
    fprintf(out_, "\nAbort conversion (Y/N)? ");
    fflush(out_);
    const int answer = console_.read_key();
    if (answer == 'Y' || answer == 'y') return RunOutcome::aborted;
    fprintf(out_, "\n");
    return std::nullopt;
  }

  Console& console_;
  FILE* out_;
  const char* path_;
  FILE* data_;
  const bool data_may_wait_;
  DataBlocks blocks_;
  const RecordPlacement placement_;
  const size_t data_record_size_;
  const size_t record_length_;
  // Whether the fields cover every byte after the deletion flag; where they do not, a
  // record starts as a copy of the record buffer, which the engine filled with blanks.
  const bool covers_record_;
  // The placement's one copy where a record is built by one (the layouts agree), else null.
  const FieldCopy* const one_copy_;
  // Whether a table record is its data record one byte along: the flag, then every byte of
  // the data record but its last, so that records read one after the other make records
  // one after the other.
  const bool whole_records_;
  const char* const blank_record_;
  const bool show_count_;  // false with -q: no counter line
  CounterLine counter_line_;
  Pace pace_;
  uint32_t counter_ = 0;
  FILE* const warnings_;
  ValueCheck* const values_;  // null when no field is looked at
  const int64_t large_table_bytes_;
  const uint64_t large_from_record_;  // the record that makes the table too large for readers
};

}  // namespace

RunOutcome convert_records_with(const Conversion& conversion, LeftOpen* left_open) {
  if (!loaded_whole(*conversion.table)) return RunOutcome::failed;
  char path[kPathSize];
  if (snprintf(path, sizeof path, "%s.dta", conversion.base_name) >=
      static_cast<int>(sizeof path)) {
    return RunOutcome::failed;
  }
  // A FIFO without a writer holds the open: what was written so far is seen first.
  fflush(conversion.out);
  DataInput data = open_data(path);
  if (!data) return RunOutcome::failed;

  fprintf(conversion.out, "\nConverting %s", path);
  char table_name[kBaseNameSize + 4];
  make_table_name(conversion.base_name, table_name, sizeof table_name);
  const int16_t handle = create_table(*conversion.table, table_name);
  if (handle < 0) {
    // After the report, on a line of its own where both streams go to one file.
    fflush(conversion.out);
    warn_about_name_clash(table_name, conversion.warnings);
    return RunOutcome::failed;
  }
  left_open->table = handle;
  write_code_page(table_name, conversion.warnings);
  const DataFile* open_table = d3current();
  char* record = d3record();
  if (open_table == nullptr || record == nullptr) return RunOutcome::failed;

  fprintf(conversion.out, "\n");
  warn_about_table(conversion, *open_table);
  if (conversion.values != nullptr) conversion.values->prepare(*open_table);
  KeysSession keys(*conversion.console);
  RunOutcome outcome =
      RecordLoop(conversion, path, data.file(), left_open->data_block, *open_table, record).run();
  // The outcome line tells what the disk holds: the table, its code-page file and their
  // names reach it first, after an abort or a failure too. A sync that fails is a write
  // error: success is never told of a table the disk may not hold.
  if (d3sync() != 0 && outcome == RunOutcome::completed) outcome = RunOutcome::failed;
  if (outcome == RunOutcome::completed) left_open->data_file = data.release();
  if (outcome == RunOutcome::aborted) {
    (void)d3close();
    left_open->table = -1;
  }
  return outcome;
}

void close_left_open(LeftOpen* left_open) {
  if (left_open->table >= 0) {
    // Selected twice: the second call says whether the first found it open.
    d3select(left_open->table);
    if (d3select(left_open->table) == left_open->table) (void)d3close();
    left_open->table = -1;
  }
  if (left_open->data_file != nullptr) fclose(left_open->data_file);
  left_open->data_file = nullptr;
}

namespace {

ValueCheck& program_values() {
  static ValueCheck values;
  return values;
}

}  // namespace

RunOutcome convert_records() {
  // Static: the files stay open until the program ends, which closes them.
  static LeftOpen left_open;
  Conversion conversion{base_name, &field_table, &system_console(), stdout, stderr};
  conversion.values = &program_values();
  conversion.show_count = show_record_count;
  return convert_records_with(conversion, &left_open);
}

void warn_about_values() { program_values().warn(stderr); }
