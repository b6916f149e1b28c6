/*
 * Shows one scratch subfolder at a second path through bindfs. The constructor stops at the first
 * thing lacking and leaves its reason, with mounted_ still false.
 */
#include "tests/support/fuse_mount.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

FuseMount::FuseMount() {
  mkdir(under().c_str(), 0755);
  mkdir(dir().c_str(), 0755);
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    reason_ = "no FUSE here (/dev/fuse cannot be opened)";
    return;
  }
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
    reason_ = "no bindfs here (scripts/install-deps test installs it)";
    return;
  }
  // Attributes cached for long, so that a length that lags behind the writes shows.
  const std::string command =
      "bindfs -o attr_timeout=600,entry_timeout=600 " + under() + " " + dir() + " 2>/dev/null";
  struct stat folder, mount;
  // A mount has its own device number, so equal st_dev values mean that nothing was mounted.
  if (std::system(command.c_str()) != 0 || stat(under().c_str(), &folder) != 0 ||
      stat(dir().c_str(), &mount) != 0 || folder.st_dev == mount.st_dev) {
    reason_ = "bindfs would not mount here";
    return;
  }
  mounted_ = true;
}

FuseMount::~FuseMount() {
  if (!mounted_) return;
  // Runs before scratch_ is destroyed, as members go after this body.
  if (std::system(("fusermount -u " + dir() + " 2>/dev/null").c_str()) != 0) {
    [[maybe_unused]] const int ignored = std::system(("umount " + dir() + " 2>/dev/null").c_str());
  }
}
