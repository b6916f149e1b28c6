// What the Linux OS seam (os_posix.cc) takes from the system where its tests must choose the
// answer. Renaming without replacing: a kernel or file system that refuses the one-step call
// (EINVAL, ENOSYS) is met with a second link and the removal of the old name, and one without
// links (EPERM, EOPNOTSUPP: FAT) with a look and a rename; a test swaps an entry for one that
// refuses, to take a fallback on any file system. Listing a directory for the case-blind
// match: the directory's change time, which a test may hold still or set.
#pragma once

#include <sys/stat.h>

struct PosixRenameCalls {
  // rename(from, to) failing with EEXIST when to names anything: 0, or -1 with errno.
  int (*rename_no_replace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);  // link(2): 0, or -1 with errno
};
extern PosixRenameCalls posix_rename_calls;

struct PosixListingCalls {
  int (*stat)(const char* path, struct stat* st);  // stat(2) of a listed directory
};
extern PosixListingCalls posix_listing_calls;
