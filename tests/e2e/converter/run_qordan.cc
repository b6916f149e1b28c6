/*
 * Starts the program at QORDAN_PATH for a test, with its path put before the caller's arguments,
 * and builds in memory the table bytes its output is compared with. A test takes today() before
 * and after a run; with_date then evens out a midnight between them.
 */
#include "tests/e2e/converter/run_qordan.h"

#include <ctime>

#include "engine/dbf_format.h"

namespace {

// Least significant byte first, higher bytes dropped: 258 in 2 bytes is 02 01.
std::string le(unsigned value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

std::vector<std::string> qordan_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QORDAN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

RunResult run_qordan(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& input, const std::function<void()>& in_child) {
  return run_program(qordan_argv(args), dir, input, in_child);
}

pid_t start_qordan(const std::string& dir, const std::vector<std::string>& args, int* input_fd,
                   int* output_fd) {
  return start_program(qordan_argv(args), dir, input_fd, output_fd);
}

std::string today() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 2 March 2024 gives 124, 3, 2.
  return std::string{static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1),
                     static_cast<char>(local.tm_mday)};
}

std::string dbf_bytes(const std::vector<Column>& columns, const std::vector<std::string>& records,
                      const std::string& date) {
  // The 1 is the deletion flag: one 256-byte column gives 257.
  unsigned record_length = 1;
  for (const Column& c : columns) record_length += static_cast<unsigned>(c.length);
  const auto header_length =
      static_cast<unsigned>(dbf_header_length(static_cast<int32_t>(columns.size())));
  std::string out = "\x03" + date + le(static_cast<unsigned>(records.size()), 4) +
                    le(header_length, 2) + le(record_length, 2) + std::string(20, '\0');
  for (const Column& c : columns) {
    std::string name = c.name;
    name.resize(11, '\0');
    // A C column keeps its high length byte where other types hold decimals: 256 is stored as 0,
    // 1.
    int byte17 = c.type == 'C' ? c.length >> 8 : c.decimals;
    out += name + c.type + std::string(4, '\0') + static_cast<char>(c.length & 0xff) +
           static_cast<char>(byte17) + std::string(14, '\0');
  }
  out += '\x0d';
  // Nothing is padded here, so each record must already fill all its columns.
  for (const std::string& record : records) out += " " + record;
  out += '\x1a';
  return out;
}

std::string with_date(std::string table, const std::string& before, const std::string& after,
                      const std::string& date) {
  if (table.size() >= 4) {
    std::string found = table.substr(1, 3);
    // Any other date stays, so a wrong one still fails the comparison.
    if (found == before || found == after) table.replace(1, 3, date);
  }
  return table;
}
