// The real write-out: files on disk and the printer names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"
#include "viewer/manual/manual.h"
#include "viewer/output_files_posix.h"
#include "viewer/test_support.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PosixWriteOut, WritesTheManualByteForByteOverAnExistingFile) {
  ScratchDir dir;
  const std::string path = dir.path("manual.txt");
  std::ofstream(path) << std::string(9000, 'z');  // cut to length 0 by the creation
  TestDocument unused("x\r\n");
  ViewerState state;
  MemScreen screen;
  ScriptedKeyboard keys;
  Viewer v{kManual, state, screen, keys, system_output_files()};
  keys.add(key_char('t'));
  keys.type(path);
  keys.add(kEnterKey);
  run_viewer(v);
  EXPECT_EQ(read_file(path),
            std::string(reinterpret_cast<const char*>(kManual.text), kManual.length));
}

TEST(PosixWriteOut, OpeningAnExistingFileWritesOverItsStart) {
  ScratchDir dir;
  const std::string path = dir.path("f");
  std::ofstream(path) << "0123456789";
  OutputFiles& files = system_output_files();
  EXPECT_LT(files.open_existing(dir.path("missing").c_str()), 0);
  int h = files.open_existing(path.c_str());
  ASSERT_GE(h, 0);
  files.write(h, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  files.close(h);
  EXPECT_EQ(read_file(path), "abc3456789");
  EXPECT_LT(files.create(dir.path("no/such/dir").c_str()), 0);
}

TEST(PosixWriteOut, AFifoNoOneReadsCannotBeOpenedAndOneWhoseReaderLeftEndsNothing) {
  ScratchDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  OutputFiles& files = system_output_files();
  // No reader: both ways of opening fail at once instead of waiting for one.
  EXPECT_LT(files.create(fifo.c_str()), 0);
  EXPECT_LT(files.open_existing(fifo.c_str()), 0);
  // A reader: the text reaches it.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int h = files.create(fifo.c_str());
  ASSERT_GE(h, 0);
  files.write(h, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  EXPECT_STREQ(got, "abc");
  // The reader goes away: the write fails quietly, and no SIGPIPE ends this process.
  close(reader);
  files.write(h, reinterpret_cast<const std::uint8_t*>("def"), 3);
  files.close(h);
}

TEST(PrinterNames, MapToTheFirstTwoPrinterDevices) {
  struct Case { const char* name; const char* device; };
  const Case cases[] = {{"LPT1", "/dev/lp0"}, {"lpt2", "/dev/lp1"}, {"Lpt1", "/dev/lp0"},
                        {"LPT3", ""},         {"LPT1.txt", ""},     {"out", ""}};
  for (const Case& c : cases) EXPECT_EQ(printer_device(c.name, "/dev"), c.device) << c.name;
}

TEST(PrinterNames, APrinterIsOpenedNeverCreated) {
  ScratchDir dir;
  auto files = make_posix_output_files(dir.dir);
  // No device: nothing is made in its place, and nothing named LPT1 either.
  EXPECT_LT(files->create("LPT1"), 0);
  EXPECT_LT(files->open_existing("LPT1"), 0);
  EXPECT_NE(access(dir.path("lp0").c_str(), F_OK), 0);
  EXPECT_NE(access("LPT1", F_OK), 0);
  // With the device there, the text goes to it as it is, appended to nothing and cut from nothing.
  std::ofstream(dir.path("lp1")) << "";
  int h = files->create("lpt2");
  ASSERT_GE(h, 0);
  files->write(h, reinterpret_cast<const std::uint8_t*>("page\r\n"), 6);
  files->close(h);
  EXPECT_EQ(read_file(dir.path("lp1")), "page\r\n");
}

}  // namespace
