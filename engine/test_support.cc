#include "engine/test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/d3workspace.h"
#include "engine/engine.h"
#include "engine/h4.h"
#include "engine/u3.h"

ScratchDir::ScratchDir() {
  char name[] = "/tmp/engine-test-XXXXXX";
  if (mkdtemp(name) == nullptr) std::abort();
  dir = name;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir, ignored);
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string upper(std::string path) {
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

OsDate test_date{91, 3, 5};

namespace {
OsDate fixed_date() { return test_date; }
}  // namespace

void reset_engine() {
  output_of([] {
    while (data_pool != nullptr && last_opened >= 0) {
      current_table = last_opened;
      d3close();
    }
  });
  if (data_pool != nullptr) u3free(data_pool - sizeof(HandlePool));
  data_pool = nullptr;
  engine_fresh = 1;
  current_table = -1;
  last_opened = -1;
}

void EngineTest::SetUp() {
  ops = os_posix;
  ops.local_date = fixed_date;
  os_ops = &ops;
  test_date = OsDate{91, 3, 5};
  reset_engine();
}

void EngineTest::TearDown() {
  reset_engine();
  os_ops = &os_posix;
}
