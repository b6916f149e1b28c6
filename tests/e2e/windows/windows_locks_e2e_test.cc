// qordan.exe and another Windows program on one table, both under Wine: the other program
// takes the header byte with LockFileEx while the conversion waits for the rest of its data.
// The next round finds the byte held after its retries: the run ends with the report that
// names the table and exit status 1, the records before it kept, as on Linux. And a table
// whose data reaches the lock bytes at 1,000,000,000, read there by another program while
// qordan.exe converts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr int kRecords = 300;
constexpr int kFirstPart = 100;
constexpr size_t kRecordBytes = 11;  // ten characters and the extra byte
constexpr size_t kHeaderBytes = 32 + 32 + 1;

std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') {
    if (c != '\r') line += c;
  }
  return line;
}

TEST(WindowsLocks, AHeaderByteHeldByAnotherWindowsProgramEndsTheRunWith402) {
  ScratchDir scratch;
  scratch.write("conv.hdr", "FileExpress\r\n1 fields\r\nLocks\r\nName\r\nName\r\n10,1,1,0,N\r\n");
  std::string data;
  for (int i = 0; i < kRecords; ++i) data += std::to_string(1000000000 + i) + "\r";
  ASSERT_EQ(mkfifo(scratch.path("conv.dta").c_str(), 0644), 0);

  // Open for reading and writing before qordan.exe starts, so that the FIFO has a writer from
  // the first: Wine opens it without waiting for one, and a read that found it empty with no
  // writer would be the end of the data.
  const int fifo = open(scratch.path("conv.dta").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  RunResult run;
  std::atomic<bool> ended{false};
  std::thread converter([&] {
    run = run_program({QORDAN_PATH, "conv"}, scratch.dir);
    ended = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const size_t first = kFirstPart * kRecordBytes;
  // The first records on file while the data stalls: the header byte is free between rounds.
  const auto first_on_file = [&] {
    return scratch.read("CONV.DBF").size() == kHeaderBytes + first + 1;
  };
  const bool fed = write(fifo, data.data(), first) == static_cast<ssize_t>(first);
  while (fed && !first_on_file() && !ended && std::chrono::steady_clock::now() < give_up) {
    usleep(10000);
  }
  if (!fed || !first_on_file()) {
    close(fifo);
    converter.join();
    FAIL() << "qordan.exe never waited for its data with the first " << kFirstPart
           << " records on file\n" << run.out << run.err;
  }

  int to_holder = -1, from_holder = -1;
  pid_t holder = start_program({WINE_RUN, LOCK_HOLDER, "CONV.DBF", "1000000000", "1"},
                               scratch.dir, &to_holder, &from_holder);
  EXPECT_EQ(read_line(from_holder), "locked");
  ASSERT_EQ(write(fifo, data.data() + first, data.size() - first),
            static_cast<ssize_t>(data.size() - first));
  close(fifo);
  converter.join();
  EXPECT_EQ(write(to_holder, "\n", 1), 1);
  close(to_holder);
  EXPECT_EQ(read_line(from_holder), "released");
  close(from_holder);
  EXPECT_EQ(wait_for(holder), 0);

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("\nERROR: File header already in use, file\nCONV.DBF\n"
                         "\nError occurred during conversion.\n"),
            std::string::npos)
      << run.out;
  const std::string table = scratch.read("CONV.DBF");
  ASSERT_GE(table.size(), 8u);
  const unsigned count = static_cast<unsigned char>(table[4]) |
                         static_cast<unsigned char>(table[5]) << 8;
  EXPECT_GE(count, static_cast<unsigned>(kFirstPart));
  EXPECT_LT(count, static_cast<unsigned>(kRecords));
  EXPECT_EQ(table.size(), kHeaderBytes + count * kRecordBytes + 1);
}

// Past 1,000,000,000 bytes the table's data lies over the protocol's lock bytes: qordan.exe
// writes its rounds there through the handle that holds the header byte, and another
// program reads the records there meanwhile. Windows locks are mandatory: each of its reads
// made while qordan.exe holds the header byte is refused (ERROR_LOCK_VIOLATION), and served
// once the round is done; Wine does not enforce them, so here every read is served. Either
// way no read fails otherwise, the conversion completes, and the bytes there are read once
// it has ended. The data file is sparse and 16 fields of 254 make few records of it.
TEST(WindowsLocks, ATablePastTheLockBytesIsConvertedWhileAnotherProgramReadsThere) {
  constexpr int kFields = 16;
  constexpr int kWidth = 254;
  constexpr long kLargeRecords = 260000;  // a table of 1,056,900,546 bytes
  const off_t data_record = kFields * kWidth + 1;
  ScratchDir scratch;
  std::string header = "FileExpress\r\n" + std::to_string(kFields) + " fields\r\nLarge\r\n";
  for (int i = 0; i < kFields; ++i) {
    header += "Text" + std::to_string(i) + "\r\nText\r\n" + std::to_string(kWidth) + "," +
              std::to_string(1 + i * kWidth) + ",1,0,N\r\n";
  }
  scratch.write("large.hdr", header);
  scratch.write("large.dta", "");
  ASSERT_EQ(truncate(scratch.path("large.dta").c_str(), data_record * kLargeRecords), 0);

  RunResult run;
  std::atomic<bool> ended{false};
  std::thread converter([&] {
    run = run_program({QORDAN_PATH, "large"}, scratch.dir);
    ended = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const auto table_made = [&] { return access(scratch.path("LARGE.DBF").c_str(), F_OK) == 0; };
  while (!table_made() && !ended && std::chrono::steady_clock::now() < give_up) usleep(1000);
  if (!table_made()) {
    converter.join();
    FAIL() << "qordan.exe never made LARGE.DBF\n" << run.out << run.err;
  }
  const RunResult reader = run_program({WINE_RUN, RANGE_READER, "LARGE.DBF", "1000000000",
                                        "4096", std::to_string(kLargeRecords)},
                                       scratch.dir);
  converter.join();
  // Standard error gives the system's reason for a report on standard output.
  EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0)
                           << run.err;
  EXPECT_NE(run.out.find("\nConversion successfully completed.\n"), std::string::npos);
  EXPECT_EQ(reader.status, 0) << reader.out;
  EXPECT_EQ(reader.out.rfind("refused ", 0), 0u) << reader.out;
  RecordProperty("reads_refused", reader.out);

  const RunResult after = run_program({WINE_RUN, RANGE_READER, "LARGE.DBF", "1000000000",
                                       "4096"}, scratch.dir);
  EXPECT_EQ(after.out, "read 4096\r\n");
  struct stat table;
  ASSERT_EQ(stat(scratch.path("LARGE.DBF").c_str(), &table), 0);
  EXPECT_EQ(table.st_size, 32 + 32 * kFields + 1 + data_record * kLargeRecords + 1);
}

}  // namespace
