#include "engine/error_report.h"

#include "engine/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

constexpr ErrorRow error_table[kErrorTableRows] = {
#define E3_ERROR_ROW(name, number, message) {(number), (message)},
    E3_ERROR_CODES(E3_ERROR_ROW)
#undef E3_ERROR_ROW
};

namespace {

// In ascending order, so that no code occurs twice.
constexpr bool rows_ascending() {
  for (int i = 1; i < kErrorTableRows; ++i) {
    if (error_table[i - 1].code >= error_table[i].code) return false;
  }
  return true;
}
static_assert(rows_ascending(), "error_table: each code once, in ascending order");

}  // namespace

const char* e3message(int16_t code) {
  for (const ErrorRow& row : error_table) {
    if (row.code == code) return row.message;
  }
  return nullptr;
}

namespace {

FILE* report_stream = nullptr;  // null: standard output
FILE* reasons_stream = nullptr;  // null: no reason lines
const char* reasons_program = "";
char reason_taken[256];  // the system's reason the latest report took; "" for none
E3BeforeReport before_report = nullptr;
void* before_report_context = nullptr;

// The codes of a file or lock call that failed, whose reason the system may know.
bool is_system_failure(ErrorCode code) {
  switch (code) {
    case ErrorCode::creating_file:
    case ErrorCode::opening_file:
    case ErrorCode::reading_file:
    case ErrorCode::writing_file:
    case ErrorCode::closing_file:
    case ErrorCode::access_denied:
    case ErrorCode::changing_size:
    case ErrorCode::closing_database:
    case ErrorCode::locking:
    case ErrorCode::unlocking:
      return true;
    default:
      return false;
  }
}

// The reason line of a report, when it has one; the seam's reason is taken either way.
// reason_shown: the report's own lines gave the system's reason already.
void print_reason(ErrorCode code, const char* first_context, bool reason_shown) {
  const char* reason = os_last_error();
  std::snprintf(reason_taken, sizeof reason_taken, "%s", reason != nullptr ? reason : "");
  if (reason != nullptr && reasons_stream != nullptr && !reason_shown &&
      is_system_failure(code)) {
    std::fflush(e3output());  // after the report's lines where both streams go to one file
    if (first_context != nullptr) {
      std::fprintf(reasons_stream, "%s: %s: %s\n", reasons_program, first_context, reason);
    } else {
      std::fprintf(reasons_stream, "%s: %s\n", reasons_program, reason);
    }
  }
  os_clear_error();
}

void print_report(ErrorCode code, va_list context, const char* reason) {
  if (before_report != nullptr) before_report(before_report_context);
  FILE* out = e3output();
  const int16_t number = static_cast<int16_t>(code);
  if (const char* message = e3message(number)) {
    std::fprintf(out, "\nERROR: %s\n", message);
  } else {
    std::fprintf(stderr, "e3report: code %d is not in the table; its ERROR line is missing\n",
                 number);
  }
  const char* first_context = nullptr;
  while (const char* line = va_arg(context, const char*)) {
    if (first_context == nullptr) first_context = line;
    std::fprintf(out, "%s\n", line);
  }
  if (reason != nullptr) std::fprintf(out, "%s\n", reason);
  print_reason(code, first_context, reason != nullptr);
}

}  // namespace

void e3set_output(FILE* out) { report_stream = out; }

const char* e3reason_taken() { return reason_taken[0] != 0 ? reason_taken : nullptr; }

void e3set_reasons(FILE* out, const char* program) {
  reasons_stream = out;
  reasons_program = program != nullptr ? program : "";
}

void e3set_before_report(E3BeforeReport before, void* context) {
  before_report = before;
  before_report_context = context;
}

FILE* e3output() { return report_stream != nullptr ? report_stream : stdout; }

int e3report(ErrorCode code, ...) {
  va_list context;
  va_start(context, code);
  print_report(code, context, nullptr);
  va_end(context);
  return 0;
}

int e3report_errno(ErrorCode code, int error, ...) {
  va_list context;
  va_start(context, error);
  print_report(code, context, std::strerror(error));
  va_end(context);
  return 0;
}
