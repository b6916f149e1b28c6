#!/usr/bin/python3
"""Another program on a shared table: holds an exclusive byte-range lock until told to let go.

Usage: lock_holder.py TABLE OFFSET LENGTH ofd|lockf|shared

ofd takes an open-file-description lock (F_OFD_SETLK), lockf a classic POSIX record lock;
both conflict with the engine's locks on the same bytes. shared takes a shared
open-file-description lock, as the engine marks a table it has open. Prints "locked" once the range is
held, then waits for a line (or the end) on standard input, releases the range and exits."""
import fcntl
import os
import struct
import sys

F_OFD_SETLK = getattr(fcntl, "F_OFD_SETLK", 37)


def lock_ofd(fd, kind, offset, length):
    # struct flock: l_type, l_whence, l_start, l_len, l_pid (0 for OFD locks), padding.
    fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hhqqi4x", kind, os.SEEK_SET, offset, length, 0))


def main():
    table, offset, length, how = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    fd = os.open(table, os.O_RDWR)
    if how == "ofd":
        lock_ofd(fd, fcntl.F_WRLCK, offset, length)
    elif how == "shared":
        lock_ofd(fd, fcntl.F_RDLCK, offset, length)
    else:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, length, offset, os.SEEK_SET)
    print("locked", flush=True)
    sys.stdin.readline()
    if how in ("ofd", "shared"):
        lock_ofd(fd, fcntl.F_UNLCK, offset, length)
    else:
        fcntl.lockf(fd, fcntl.LOCK_UN, length, offset, os.SEEK_SET)
    os.close(fd)
    print("released", flush=True)


if __name__ == "__main__":
    main()
