// Error reporting: one table of messages chosen by code, printed to the engine's output
// stream (standard output, the converter's one ordered stream, unless set) with the context
// lines that say where it happened. e3report never stops the program and never waits; the
// caller returns its own failure.
#pragma once

#include <cstdint>
#include <cstdio>

struct ErrorRow {
  int16_t code;
  const char* message;
};

inline constexpr int kErrorTableRows = 49;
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

// Prints "\nERROR: <message>\n" (nothing for a code not in the table), then each context
// text and a line feed, up to the null that ends the list. Returns 0.
// The code is taken as int because a variadic routine cannot take a 16-bit last parameter.
int e3report(int code, ...) __attribute__((sentinel));
// As e3report, with the system's reason for a failure as one more line after the context:
// the text of the errno value `error`, as strerror gives it.
int e3report_errno(int code, int error, ...) __attribute__((sentinel));
