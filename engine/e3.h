// Error reporting: one table of messages chosen by code, printed to standard output (the
// converter's one ordered stream) with the context lines that say where it happened.
// e3report never stops the program and never waits; the caller returns its own failure.
#pragma once

#include <cstdint>

struct ErrorRow {
  int16_t code;
  const char* message;
};

inline constexpr int kErrorTableRows = 49;
extern const ErrorRow error_table[kErrorTableRows];

// Message of code, or null when the table has none.
const char* e3message(int16_t code);

// Prints "\nERROR: <message>\n" (nothing for a code not in the table), then each context
// text and a line feed, up to the null that ends the list. Returns 0.
// The code is taken as int because a variadic routine cannot take a 16-bit last parameter.
int e3report(int code, ...) __attribute__((sentinel));
