// What the Linux OS seam (os_posix.cc) takes from the system to rename without replacing,
// open to its tests: a kernel or file system that refuses the one-step call (EINVAL,
// ENOSYS) is met with a second link and the removal of the old name, and one without links
// (EPERM, EOPNOTSUPP: FAT) with a look and a rename. A test swaps an entry for one that
// refuses, to take a fallback on any file system.
#pragma once

struct PosixRenameCalls {
  // rename(from, to) failing with EEXIST when to names anything: 0, or -1 with errno.
  int (*rename_no_replace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);  // link(2): 0, or -1 with errno
};
extern PosixRenameCalls posix_rename_calls;
