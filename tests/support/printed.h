// What a routine prints to the stdio stream it is given, read back after it: through a file
// of its own in the temporary directory, since Windows has no memory streams (and its
// tmpfile() names clash between test programs run side by side).
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

// print(FILE*) runs with the stream; the bytes it wrote come back.
template <class F>
std::string printed_by(F&& print) {
  namespace fs = std::filesystem;
  static std::mt19937_64 random{std::random_device{}()};
  std::error_code error;
  const fs::path name =
      fs::temp_directory_path(error) / ("qordan-printed-" + std::to_string(random()));
  std::FILE* out = std::fopen(name.string().c_str(), "w+b");
  if (out == nullptr) return "(no file to print to)";
  print(out);
  std::fflush(out);
  std::rewind(out);
  std::string text;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, out)) > 0) text.append(block, got);
  std::fclose(out);
  fs::remove(name, error);
  return text;
}
