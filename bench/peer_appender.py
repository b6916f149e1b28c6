#!/usr/bin/python3
"""Another program appending to a table that qordan is writing, by the lock protocol and its
retry rule: the header byte (offset 1,000,000,000) is tried three times, each retry once the
clock shows a later second; still held, the append fails, as the engine's 402 does. An
append counts the records from the file length under the lock, writes its record and the
end-of-file byte, then the count.

    peer_appender.py TABLE COUNT GAP_MS     prints a line per append: start (epoch s), ms,
                                            ok (1 or 0), tries at the header byte

COUNT 0: until SIGTERM. Record i (from 1) is ' PEER' and i in 8 digits, blank-filled to the
table's record length.
"""
import fcntl
import os
import signal
import struct
import sys
import time

stopped = False


def stop(signum, frame):
    global stopped
    stopped = True

LOCK = 1_000_000_000


def later_second():
    start = int(time.time())
    while int(time.time()) == start:
        time.sleep(max(0.0005, 1 - (time.time() % 1)))


def lock_header(fd):
    """The tries it took (1 to 3), or 0 when the byte stayed held."""
    for attempt in range(3):
        if attempt:
            later_second()
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, LOCK, os.SEEK_SET)
            return attempt + 1
        except OSError:
            pass
    return 0


def main():
    table, count, gap_ms = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    fd = os.open(table, os.O_RDWR)
    head = os.pread(fd, 12, 0)
    header_length, record_length = struct.unpack("<H", head[8:10])[0], struct.unpack("<H", head[10:12])[0]
    signal.signal(signal.SIGTERM, stop)
    i = 0
    while not stopped and (count == 0 or i < count):
        i += 1
        record = (b" PEER%08d" % i).ljust(record_length, b" ")
        started = time.time()
        start = time.perf_counter()
        tries = lock_header(fd)
        ok = tries > 0
        if ok:
            n = (os.fstat(fd).st_size - header_length) // record_length
            os.pwrite(fd, record + b"\x1a", header_length + n * record_length)
            os.pwrite(fd, struct.pack("<I", n + 1), 4)
            fcntl.lockf(fd, fcntl.LOCK_UN, 1, LOCK, os.SEEK_SET)
        print(f"{started:.6f} {(time.perf_counter() - start) * 1000:.3f} {int(ok)} {tries or 3}")
        if gap_ms > 0:
            time.sleep(gap_ms / 1000)
    os.close(fd)


if __name__ == "__main__":
    main()
