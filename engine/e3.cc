/*
 * Turns an error code and a null-ended list of strings into lines of text on one stream. e3report
 * and e3report_errno each collect their arguments and hand them to print_report, which runs the
 * hook, looks up the message and prints. The stream, the hook and its context are globals, so a
 * setting holds for later reports until it is changed.
 */
#include "engine/e3.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

constexpr ErrorRow error_table[kErrorTableRows] = {
#define E3_ERROR_ROW(name, number, message) {(number), (message)},
    E3_ERROR_CODES(E3_ERROR_ROW)
#undef E3_ERROR_ROW
};

namespace {

// Every row filled, in ascending order, so that no code occurs twice (a row short of 49
// would be left as code 0 at the end).
constexpr bool rows_ascending() {
  // Strict order rejects a repeat such as 340, 340; a missing last row fails too, since 0 would
  // follow 950.
  for (int i = 1; i < kErrorTableRows; ++i) {
    if (error_table[i - 1].code >= error_table[i].code) return false;
  }
  return true;
}
static_assert(rows_ascending(), "error_table: 49 codes, each once, in ascending order");

}  // namespace

const char* e3message(int16_t code) {
  for (const ErrorRow& row : error_table) {
    if (row.code == code) return row.message;
  }
  return nullptr;
}

namespace {

FILE* report_stream = nullptr;  // null: standard output
E3BeforeReport before_report = nullptr;
void* before_report_context = nullptr;

void print_report(ErrorCode code, va_list context, const char* reason) {
  // Runs before the stream is looked up, so a hook that calls e3set_output redirects this same
  // report.
  if (before_report != nullptr) before_report(before_report_context);
  FILE* out = e3output();
  const int16_t number = static_cast<int16_t>(code);
  if (const char* message = e3message(number)) {
    std::fprintf(out, "\nERROR: %s\n", message);
  } else {
    std::fprintf(stderr, "e3report: code %d is not in the table; its ERROR line is missing\n",
                 number);
  }
  while (const char* line = va_arg(context, const char*)) std::fprintf(out, "%s\n", line);
  if (reason != nullptr) std::fprintf(out, "%s\n", reason);
}

}  // namespace

void e3set_output(FILE* out) { report_stream = out; }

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
  // The caller passes the errno value in, so nothing done here can change which reason is printed.
  print_report(code, context, std::strerror(error));
  va_end(context);
  return 0;
}
