// Error reporting: one table of messages chosen by code, printed to the engine's output
// stream (standard output, the converter's one ordered stream, unless set) with the context
// lines that say where it happened. e3report never stops the program and never waits; the
// caller returns its own failure.
#pragma once

#include <cstdint>
#include <cstdio>

// Every error code once: the name the code uses, the number, the message. ErrorCode and
// error_table are both made from this list, so a name has its row and a row its name.
#define E3_ERROR_CODES(X)                                                                    \
  X(creating_file, 100, "Creating File")                                                     \
  X(opening_file, 120, "Opening File")                                                       \
  X(reading_file, 140, "Reading from File")                                                  \
  X(writing_file, 160, "Writing to File")                                                    \
  X(closing_file, 180, "Closing File")                                                       \
  X(access_denied, 190, "Unable to access file")                                             \
  X(not_a_database, 200, "File is not a Database:")                                          \
  X(no_open_database, 240, "No Open Database")                                               \
  X(record_too_long, 260, "Record Length is Too Large")                                      \
  X(changing_size, 280, "Changing Database Size")                                            \
  X(closing_database, 290, "Closing Database File")                                          \
  X(building_index, 300, "Building Index File")                                              \
  X(closing_index, 310, "Closing Index File")                                                \
  X(not_an_index, 320, "File is not an Index File")                                          \
  X(index_missing_key, 330, "Index File is Missing a Key")                                   \
  X(index_record_missing, 335, "Index File Record does not Exist")                           \
  X(key_not_unique, 340, "Key is not Unique")                                                \
  X(key_is_logical, 350, "Key Evaluates to Logical Result")                                  \
  X(key_changed, 360, "Key Length or Type has Changed")                                      \
  X(key_too_long, 370, "Key Length over 100 Characters")                                     \
  X(seek_without_index, 380, "Seek on Database with no Index File")                          \
  X(locking, 400, "Locking a File")                                                          \
  X(record_in_use, 401, "Record already in use, file")                                       \
  X(header_in_use, 402, "File header already in use, file")                                  \
  X(file_in_use, 403, "File already in use:")                                                \
  X(unlocking, 450, "Unlocking a File")                                                      \
  X(expression_without_database, 500, "Database not Located while Evaluating Expression")    \
  X(null_expression, 510, "Executing Null Expression")                                       \
  X(illegal_date, 515, "Illegal Date")                                                       \
  X(expecting_comma_or_bracket, 520, "Expecting \",\" or \")\" while Evaluating Expression") \
  X(expression_incomplete, 530, "Expression is not Complete")                                \
  X(expression_overflow, 540, "Overflow while Evaluating Expression")                        \
  X(wrong_type, 550, "Parameter or Operator has the Wrong Type")                             \
  X(right_bracket_missing, 560, "Right Bracket Missing in Expression")                       \
  X(unknown_function, 570, "Unrecognized Function in Expression")                            \
  X(unknown_operator, 575, "Unrecognized Operator in Expression")                            \
  X(unknown_value, 580, "Unrecognized Value in Expression")                                  \
  X(unterminated_string, 590, "Unterminated String in Expression")                           \
  X(memo_in_expression, 591, "Memo Field Not Permissible in Expression")                     \
  X(editing_memo, 600, "Editing Memo File with Editor")                                      \
  X(memo_name_inconsistent, 620, "Memo File Name Inconsistency")                             \
  X(memo_entry_too_large, 640, "Memo File Entry is over 32767 Bytes")                        \
  X(illegal_window, 700, "Illegal Window Reference Number")                                  \
  X(illegal_related_database, 800, "Illegal Related Database")                               \
  X(no_controlling_database, 820, "No Controlling Database")                                 \
  X(relating_databases, 840, "Relating Databases")                                           \
  X(out_of_memory, 900, "Out of Memory")                                                     \
  X(allocation_error, 920, "Memory Allocation Error")                                        \
  X(overwritten_memory, 950, "Overwritten Memory")

// The codes by name: a mistyped one does not compile, and no number stands for one.
enum class ErrorCode : int16_t {
#define E3_ERROR_CODE_NAME(name, number, message) name = (number),
  E3_ERROR_CODES(E3_ERROR_CODE_NAME)
#undef E3_ERROR_CODE_NAME
};

struct ErrorRow {
  int16_t code;
  const char* message;
};

// One row for each code of the list.
#define E3_ERROR_CODE_ROW(name, number, message) +1
inline constexpr int kErrorTableRows = 0 E3_ERROR_CODES(E3_ERROR_CODE_ROW);
#undef E3_ERROR_CODE_ROW
extern const ErrorRow error_table[kErrorTableRows];

// Message of code, or null when the table has none.
const char* e3message(int16_t code);

// Where reports go from now on; null stands for standard output, the stream at start.
void e3set_output(FILE* out);
FILE* e3output();

// Called before each report is printed, so that output a caller holds back in a buffer of
// its own for the same stream goes out first and the stream keeps its order. Null: none.
using E3BeforeReport = void (*)(void* context);
void e3set_before_report(E3BeforeReport before, void* context);

// Where a report of a failed file or lock call (codes 100 to 190, 280, 290, 400, 450) also
// says why, when the system gave a reason (os_last_error, engine/os.h): one line
// "PROGRAM: FILE: REASON" on `out`, FILE being the report's first context line (the line is
// "PROGRAM: REASON" without one), after the report's own lines, which are as they were. Each
// report takes the reason, whatever its code, so that none is given twice or to another
// failure. Null `out`, as at the start: no such lines.
void e3set_reasons(FILE* out, const char* program);
// The system's reason that the latest report took, or null: for a caller (a test) that
// says why an operation failed after its report.
const char* e3reason_taken();

// Prints "\nERROR: <message>\n", then each context text and a line feed, up to the null
// that ends the list. Returns 0. A code cast from a number that is not in the table prints
// the context lines alone, and says so on standard error, so that the lost line shows.
int e3report(ErrorCode code, ...) __attribute__((sentinel));
// As e3report, with the system's reason for a failure as one more line after the context:
// the text of the errno value `error`, as strerror gives it.
int e3report_errno(ErrorCode code, int error, ...) __attribute__((sentinel));
