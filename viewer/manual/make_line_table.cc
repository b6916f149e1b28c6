// Build step: turns manual.txt into a C++ source holding the text and its line table, so the
// viewer never scans the text at start-up. It refuses a text that breaks the manual's rules
// (CR LF after every line, printable CP437 only, lines of at most 76 characters, at most
// 65,535 bytes), so a bad edit stops the build instead of showing up on screen.
//
// Usage: make_line_table manual.txt manual_data.cc
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "viewer/document.h"

namespace {
constexpr std::size_t kMaxLineLength = 76;

bool fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "make_line_table: line %zu: %s\n", line + 1, what);
  return false;
}

bool check_text(const std::vector<std::uint8_t>& text) {
  if (text.empty()) return fail("the manual is empty", 0);
  if (text.size() > 65535) return fail("the manual is longer than 65535 bytes", 0);
  std::size_t line = 0, column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t b = text[i];
    if (b == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return fail("CR without LF", line);
      ++i, ++line, column = 0;
    } else if (b == '\n') {
      return fail("LF without CR", line);
    } else if (b < 0x20 || b == 0x7F) {
      return fail("control character", line);
    } else if (++column > kMaxLineLength) {
      return fail("longer than 76 characters", line);
    }
  }
  if (column != 0) return fail("last line does not end with CR LF", line);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_line_table manual.txt manual_data.cc\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> text((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "make_line_table: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!check_text(text)) return 1;
  std::vector<std::uint16_t> table = make_line_table(text.data(), text.size());

  std::string out =
      "// Generated from manual.txt by make_line_table; edit manual.txt instead.\n"
      "#include \"viewer/manual/manual.h\"\n\nnamespace {\nconstexpr std::uint8_t kText[] = {";
  for (std::size_t i = 0; i < text.size(); ++i)
    out += (i % 16 == 0 ? "\n    " : " ") + std::to_string(text[i]) + ",";
  out += "\n};\nconstexpr std::uint16_t kLineTable[] = {";
  for (std::size_t i = 0; i < table.size(); ++i)
    out += (i % 12 == 0 ? "\n    " : " ") + std::to_string(table[i]) + ",";
  out += "\n};\n}  // namespace\n\nconst ManualDocument kManual = {" +
         std::to_string(text.size()) + ", " + std::to_string(table.size()) +
         ", kLineTable, kText};\n";

  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "make_line_table: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
