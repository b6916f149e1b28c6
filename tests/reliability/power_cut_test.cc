// A power cut seen from the disk: an ext4 file system on a loop device whose image lives in
// memory (tmpfs) is what a disk has been sent; a copy of the image taken at a moment is what
// a power cut at that moment leaves, and mounting the copy replays its journal as the next
// boot would. Right after the outcome line the copy must hold the whole table. Needs root
// and loop devices; skipped, saying why, where there are none.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dbf_format.h"
#include "tests/reliability/support.h"

namespace {

constexpr int kRecords = 20000;  // 1.3 MB of table

// The first of the names that is an executable file, or "".
std::string program(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Loop devices and mounts made by the test, given back whatever happens.
struct LoopDisks {
  std::string losetup = program({"/usr/sbin/losetup", "/sbin/losetup"});
  std::vector<std::string> mounts;
  std::vector<std::string> devices;

  // The image attached to a free loop device: the device, or "" (why in *why).
  std::string attach(const std::string& image, std::string* why) {
    RunResult run = run_program({losetup, "--find", "--show", image}, "/");
    if (run.status != 0) {
      *why = "losetup: " + run.err;
      return "";
    }
    std::string device = run.out.substr(0, run.out.find('\n'));
    devices.push_back(device);
    return device;
  }
  bool mount_ext4(const std::string& device, const std::string& at, std::string* why) {
    if (mount(device.c_str(), at.c_str(), "ext4", 0, nullptr) != 0) {
      *why = "mount " + device + ": " + strerror(errno);
      return false;
    }
    mounts.push_back(at);
    return true;
  }
  ~LoopDisks() {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    for (const std::string& device : devices) run_program({losetup, "--detach", device}, "/");
  }
};

TEST(PowerCut, RightAfterTheOutcomeLineTheDiskHoldsTheWholeTable) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
  const std::string mkfs = program({"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"});
  if (mkfs.empty()) GTEST_SKIP() << "no mkfs.ext4 here";
  struct stat shm;
  if (stat("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm to keep the image in memory";
  char memory_dir[] = "/dev/shm/qordan-power-cut-XXXXXX";
  ASSERT_NE(mkdtemp(memory_dir), nullptr) << strerror(errno);
  struct RemoveDir {
    std::string dir;
    ~RemoveDir() { std::filesystem::remove_all(dir); }
  } memory{memory_dir};
  ScratchDir scratch;
  const std::string live = scratch.path("live");
  const std::string after = scratch.path("after");
  ASSERT_EQ(mkdir(live.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(after.c_str(), 0755), 0);
  // Unmounted and detached first, before the directories go.
  LoopDisks disks;
  if (disks.losetup.empty()) GTEST_SKIP() << "no losetup here";
  const std::string image = memory.dir + "/disk.img";
  const std::string copy = memory.dir + "/cut.img";
  spit(image, "");
  std::filesystem::resize_file(image, 64 << 20);
  RunResult made = run_program({mkfs, "-q", "-F", image}, "/");
  ASSERT_EQ(made.status, 0) << made.err;
  std::string why;
  const std::string device = disks.attach(image, &why);
  if (device.empty()) GTEST_SKIP() << "no loop device here: " << why;
  if (!disks.mount_ext4(device, live, &why)) GTEST_SKIP() << "cannot mount ext4 here: " << why;

  // The database and an old table, all on the disk before the run.
  const Source source = make_source(kRecords, 31);
  write_source(live, "cust", source);
  const std::string old_table = "the table of an earlier run";
  spit(live + "/CUST.DBF", old_table);
  sync();

  RunResult run = run_program({QORDAN_PATH, "cust"}, live);
  // The power cut: what the disk holds now.
  std::filesystem::copy_file(image, copy);
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_NE(run.out.find("\nConversion successfully completed.\n"), std::string::npos);

  const std::string cut_device = disks.attach(copy, &why);
  if (cut_device.empty()) GTEST_SKIP() << "no second loop device for the copy: " << why;
  ASSERT_TRUE(disks.mount_ext4(cut_device, after, &why)) << why;  // the journal replayed
  const std::string table = slurp(after + "/CUST.DBF");
  const size_t header = dbf_header_length(4);
  ASSERT_EQ(table.size(), header + kRecords * 65 + 1) << "the table as the cut left it";
  EXPECT_EQ(header_count(after + "/CUST.DBF"), kRecords);
  EXPECT_EQ(table, slurp(live + "/CUST.DBF"));
  EXPECT_EQ(slurp(after + "/CUST.cpg"), "CP437");
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(after + "/CUST.DBF", source, &kept), "");
  EXPECT_EQ(kept, kRecords);
}

}  // namespace
