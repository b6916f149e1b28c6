#include "engine/e3.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const ErrorRow error_table[kErrorTableRows] = {
    {100, "Creating File"},
    {120, "Opening File"},
    {140, "Reading from File"},
    {160, "Writing to File"},
    {180, "Closing File"},
    {190, "Unable to access file"},
    {200, "File is not a Database:"},
    {240, "No Open Database"},
    {260, "Record Length is Too Large"},
    {280, "Changing Database Size"},
    {290, "Closing Database File"},
    {300, "Building Index File"},
    {310, "Closing Index File"},
    {320, "File is not an Index File"},
    {330, "Index File is Missing a Key"},
    {335, "Index File Record does not Exist"},
    {340, "Key is not Unique"},
    {350, "Key Evaluates to Logical Result"},
    {360, "Key Length or Type has Changed"},
    {370, "Key Length over 100 Characters"},
    {380, "Seek on Database with no Index File"},
    {400, "Locking a File"},
    {401, "Record already in use, file"},
    {402, "File header already in use, file"},
    {403, "File already in use:"},
    {450, "Unlocking a File"},
    {500, "Database not Located while Evaluating Expression"},
    {510, "Executing Null Expression"},
    {515, "Illegal Date"},
    {520, "Expecting \",\" or \")\" while Evaluating Expression"},
    {530, "Expression is not Complete"},
    {540, "Overflow while Evaluating Expression"},
    {550, "Parameter or Operator has the Wrong Type"},
    {560, "Right Bracket Missing in Expression"},
    {570, "Unrecognized Function in Expression"},
    {575, "Unrecognized Operator in Expression"},
    {580, "Unrecognized Value in Expression"},
    {590, "Unterminated String in Expression"},
    {591, "Memo Field Not Permissible in Expression"},
    {600, "Editing Memo File with Editor"},
    {620, "Memo File Name Inconsistency"},
    {640, "Memo File Entry is over 32767 Bytes"},
    {700, "Illegal Window Reference Number"},
    {800, "Illegal Related Database"},
    {820, "No Controlling Database"},
    {840, "Relating Databases"},
    {900, "Out of Memory"},
    {920, "Memory Allocation Error"},
    {950, "Overwritten Memory"},
};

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

void print_report(int code, va_list context, const char* reason) {
  if (before_report != nullptr) before_report(before_report_context);
  FILE* out = e3output();
  if (const char* message = e3message(static_cast<int16_t>(code))) {
    std::fprintf(out, "\nERROR: %s\n", message);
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

int e3report(int code, ...) {
  va_list context;
  va_start(context, code);
  print_report(code, context, nullptr);
  va_end(context);
  return 0;
}

int e3report_errno(int code, int error, ...) {
  va_list context;
  va_start(context, error);
  print_report(code, context, std::strerror(error));
  va_end(context);
  return 0;
}
