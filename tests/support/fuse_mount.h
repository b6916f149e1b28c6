// A FUSE mount (bindfs) of a scratch folder for a test's time, where the machine has FUSE
// and bindfs and lets the test mount; the reason it has not been made otherwise, for the
// test's skip message. POSIX only (fuse_mount_posix.cc).
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"

class FuseMount {
 public:
  FuseMount();
  ~FuseMount();  // unmounts
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  std::string dir() const { return scratch_.path("mount"); }   // the mount
  std::string under() const { return scratch_.path("under"); }  // the folder it shows

 private:
  ScratchDir scratch_;
  bool mounted_ = false;
  std::string reason_;
};
