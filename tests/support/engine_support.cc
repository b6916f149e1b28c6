#include "tests/support/engine_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/d3open.h"

namespace {

// In every test program, a report of a failed file or lock call says the system's reason
// on standard error, which ctest shows beside a failure: the report alone ("ERROR: Writing
// to File") does not say why.
const bool reasons_shown = [] {
  e3set_reasons(stderr, "reason");
  return true;
}();

}  // namespace

std::string last_system_reason() {
  const char* reason = os_last_error();
  if (reason == nullptr) reason = e3reason_taken();
  return reason != nullptr ? std::string("the system's reason: ") + reason
                           : std::string("the system gave no reason");
}

FieldDef field(const char* name, char type, int width, int decimals, int offset) {
  FieldDef f{};
  // No terminator is copied: f starts zeroed, so a shorter name is followed by zeros.
  std::memcpy(f.name, name, std::min(std::strlen(name), sizeof f.name));
  f.type = type;
  f.width = static_cast<int16_t>(width);
  f.decimals = static_cast<int16_t>(decimals);
  f.offset = static_cast<uint16_t>(offset);
  return f;
}

void reset_engine(const OsOps* ops) {
  const OsOps* before = os_ops;
  os_ops = ops;
  std::fflush(stdout);
  d3reset();
  std::fflush(stdout);
  os_ops = before;
}

FILE* null_stream() {
#ifdef _WIN32
  static FILE* sink = std::fopen("NUL", "w");
#else
  static FILE* sink = std::fopen("/dev/null", "w");
#endif
  return sink;
}

void quiet_engine() {
  e3set_output(null_stream());
  e3set_reasons(nullptr, nullptr);
}
