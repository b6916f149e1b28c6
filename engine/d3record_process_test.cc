// The engine against other processes on Linux: locks taken in a child process, and several
// processes appending to one table at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/test_support.h"

namespace {

class D3recordProcessTest : public TextTableTest {
 protected:
  std::string error(const std::string& message, const std::string& context = "") {
    return "\nERROR: " + message + "\n" + (context.empty() ? "" : context + "\n");
  }
};

// Another process holding bytes of the protocol: through the engine (open-file-description
// locks) or as a program that takes classic process-owned fcntl locks.
TEST_F(D3recordProcessTest, LocksOfAnotherProcessAreRespected) {
  append("abcd");
  append("efgh");
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic fcntl lock" : "engine lock");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    std::string name = file();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (null_stream() == nullptr) _exit(3);
      quiet_engine();
      bool held;
      if (classic) {
        int fd = open(name.c_str(), O_RDWR);
        struct flock region = {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_start = kLockBase;  // the header
        region.l_len = 1;
        held = fd >= 0 && fcntl(fd, F_SETLK, &region) == 0;
        region.l_start = kLockBase + 2;  // and record 2
        held = held && fcntl(fd, F_SETLK, &region) == 0;
      } else {
        current_table = -1;  // the parent's table is not this process's to close
        last_opened = -1;
        held = d3open(name.c_str()) >= 0 && d3lock(2, 0) == 0 && d3lock(0, 0) == 0;
      }
      char byte = held ? 'y' : 'n';
      if (write(ready[1], &byte, 1) != 1) _exit(4);
      if (read(done[0], &byte, 1) != 1) _exit(5);
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    use_faulty_os();  // retries without waiting for the clock
    std::string out = output_of([&] { EXPECT_EQ(d3read(2), -1); });
    EXPECT_EQ(out, error("Record already in use, file", upper(name)));
    out = output_of([&] { EXPECT_EQ(d3write(0), -1); });
    EXPECT_EQ(out, error("File header already in use, file", upper(name)));
    EXPECT_EQ(d3read(1), 0);  // record 1 is free
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(d3read(2), 0);  // released when the other process ended
    EXPECT_EQ(d3write(0), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    (void)d3unlock(-1);
  }
}


// Several programs appending to one table at once through the engine: every record lands
// exactly once, whole, and the header count matches the records on file. A writer that finds
// the header still held after its retries (402, nothing done) tries its open or record again.
TEST(D3recordConcurrency, ParallelAppendsFromSeveralProcesses) {
  constexpr int kWriters = 4;
  constexpr int kEach = 2000;
  ScratchDir scratch;
  reset_engine();
  FieldDef fields[2] = {};
  std::strcpy(fields[0].name, "WRITER");
  fields[0].type = 'N';
  fields[0].width = 2;
  std::strcpy(fields[1].name, "SEQ");
  fields[1].type = 'C';
  fields[1].width = 20;
  std::string name = scratch.path("SHARED");
  ASSERT_GE(d3create(name.c_str(), fields, 2, 0), 0) << last_system_reason();
  ASSERT_EQ(d3close(), 0);

  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      if (null_stream() == nullptr) _exit(3);
      quiet_engine();
      int status = 1;
      for (int tries = 0; tries < 100 && status != 0; ++tries) {
        status = d3open(name.c_str()) >= 0 ? 0 : 1;  // the open takes the header byte too
      }
      for (int i = 0; i < kEach && status == 0; ++i) {
        char text[24];
        std::snprintf(text, sizeof text, "%2d%-20d", w, i);
        std::memcpy(d3record() + 1, text, 22);
        int refused = 0;
        while (d3write(0) != 0) {
          if (++refused == 100) status = 2;
          if (status != 0) break;
        }
      }
      _exit(status);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  Bytes bytes = read_file(scratch.path("SHARED.DBF"));
  const size_t header = dbf_header_length(2);
  const size_t record = 23;
  ASSERT_EQ(bytes.size(), header + kWriters * kEach * record + 1);
  EXPECT_EQ(get32(&bytes[4]), kWriters * kEach);
  EXPECT_EQ(bytes.back(), 0x1A);
  std::set<std::string> seen;
  int next_seq[kWriters] = {};
  for (size_t r = 0; r < size_t{kWriters} * kEach; ++r) {
    std::string text(bytes.begin() + static_cast<long>(header + r * record),
                     bytes.begin() + static_cast<long>(header + (r + 1) * record));
    ASSERT_EQ(text[0], ' ') << r;
    int w = std::atoi(text.substr(1, 2).c_str());
    int i = std::atoi(text.substr(3).c_str());
    ASSERT_TRUE(w >= 0 && w < kWriters) << text;
    EXPECT_EQ(i, next_seq[w]++) << "each writer's records keep their order";
    char expected[24];
    std::snprintf(expected, sizeof expected, " %2d%-20d", w, i);
    EXPECT_EQ(text, expected);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), size_t{kWriters} * kEach);
  reset_engine();
}

}  // namespace
