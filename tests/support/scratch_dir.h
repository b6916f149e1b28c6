// A scratch directory for tests that need real files: made fresh, removed with everything in
// it when the object goes. Portable (std::filesystem only), so every suite can use it.
#pragma once

#include <string>
#include <vector>

// REQUIRES: parent exists. "" stands for the system's temporary directory. The directory's
// name is lower-case letters, digits and dashes only, so that a path the engine upper-cases
// still finds it by the file layer's case-blind match. It is readable and searchable by
// everyone (a test may run a child without privileges in it).
struct ScratchDir {
  explicit ScratchDir(const std::string& parent = "");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // "" when missing
  bool exists(const std::string& name) const;
  std::vector<std::string> names() const;  // of the entries, sorted

  std::string dir;
};
