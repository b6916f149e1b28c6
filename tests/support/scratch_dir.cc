/*
 * Gives a test a directory of its own under a random name, with small helpers for the files in it.
 * The constructor settles `dir` or aborts, and the helpers build their paths from it. The
 * destructor first restores permissions, then removes the tree, and drops errors on the way.
 */
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& parent) {
  fs::path base = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int tries = 0; tries < 100; ++tries) {
    fs::path candidate = base / ("qordan-test-" + std::to_string(random() % 1000000000000ULL));
    std::error_code error;
    // A directory already there gives false with no error, so the loop draws another name.
    if (fs::create_directory(candidate, error)) {
      // Set outright, because the umask may have taken bits from the new directory.
      fs::permissions(candidate, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec, error);
      dir = candidate.string();
      return;
    }
    if (error) break;  // not "exists": trying other names will not help
  }
  std::abort();  // no scratch directory, no test: nothing sensible to go on with
}

ScratchDir::~ScratchDir() {
  // Tests take permissions away to provoke refusals; give them back so everything goes.
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows a link, so without this skip a target outside the directory
    // could be changed.
    if (it->is_symlink(ignored)) continue;
    if (it->is_directory(ignored)) {
      // This must come before the iterator steps on, since that step opens the directory to go
      // down into it.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    } else {  // a read-only file on Windows would stay
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(dir, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  // A file that did not open makes both iterators equal, which gives "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::exists(const std::string& name) const {
  std::error_code ignored;
  return fs::exists(path(name), ignored);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
