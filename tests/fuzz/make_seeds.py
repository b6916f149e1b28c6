#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<target>/) from the project's fixtures:
the example database, the viewer's manual, and small tables built by the byte layout the
engine writes. Run it from anywhere; it replaces the seeds it makes and leaves others."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def read(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


# --- header loader: the example header, a minimal one, and near misses
hdr = read("examples", "customers.hdr")
put("header_loader", "customers.hdr", hdr)
minimal = b"FileExpress\r\n2 fields\r\nTitle\r\nName\r\nscreen\r\n10,1,1,0,N\r\nWhen\r\nscreen\r\n8,12,3,0,N\r\n\x1a"
put("header_loader", "minimal.hdr", minimal)
put("header_loader", "lf_only.hdr", minimal.replace(b"\r\n", b"\n"))
put("header_loader", "numeric.hdr", b"x\n1 f\nt\nAmount\ns\n9,1,5,2,N\n")
put("header_loader", "count_hex.hdr", b"x\n0x2 f\nt\nA b-c\ns\n256,1,6,0\nZ\ns\n1,1,9,0,Nmore\n")

# --- table read: tables as the engine writes them
def table(fields, records, count=None, version=3):
    desc = b""
    reclen = 1
    for name, typ, length, dec in fields:
        d = bytearray(32)
        d[0:len(name)] = name
        d[11] = ord(typ)
        if typ == "C":
            struct.pack_into("<H", d, 16, length)
        else:
            d[16], d[17] = length, dec
        desc += bytes(d)
        reclen += length
    header_len = 32 + len(desc) + 1
    n = len(records) if count is None else count
    head = struct.pack("<B3BIHH20x", version, 126, 12, 20, n, header_len, reclen)
    body = b"".join(b" " + r for r in records)
    return head + desc + b"\x0d" + body + b"\x1a"

fields = [(b"NAME", "C", 6, 0), (b"AMOUNT", "N", 5, 2), (b"WHEN", "D", 8, 0)]
recs = [b"Smith 12.50" + b"19911203", b"Jones  1.00" + b"20261220"]
put("table_read", "two_records.dbf", table(fields, recs))
put("table_read", "torn_append.dbf", table(fields, recs)[:-7])
put("table_read", "count_too_high.dbf", table(fields, recs, count=5))
put("table_read", "no_records.dbf", table(fields, []))
put("table_read", "no_fields.dbf", table([], []))
put("table_read", "memo.dbf", table([(b"NOTE", "M", 10, 0)], [b"         1"], version=0x83))
put("table_read", "wide_char.dbf", table([(b"TEXT", "C", 300, 0)], [b"x" * 300]))

# --- conversion: flags byte, .hdr length (2 bytes LE), .hdr, .dta
def pair(h, d, flags=0):
    return bytes([flags]) + struct.pack("<H", len(h)) + h + d

dta = read("examples", "customers.dta")
recsize = 0
lines = hdr.replace(b"\r\n", b"\n").split(b"\n")
for i in range(5, 3 + 3 * int(lines[1].split()[0]), 3):
    recsize += int(lines[i].split(b",")[0])
step = recsize + 1
put("conversion", "customers_first3", pair(hdr, dta[: 3 * step] + b"\x5c"))
put("conversion", "customers_skip", pair(hdr, b"\xfe" + dta[1:step] + dta[step : 2 * step]))
small = b"x\n2 f\nt\nName\ns\n4,1,1,0,N\nDay\ns\n2,5,3,0,N\n"
put("conversion", "small", pair(small, b" abcd12 efgh34\x5c"))
put("conversion", "small_abort", pair(small, b" abcd12" * 6, flags=1 | (2 << 1)))
put("conversion", "small_short_tail", pair(small, b" abcd12 ef"))

# --- viewer text: key count, key bytes, document
# the manual's text with the version put in, as the build does
version = re.search(rb"project\(qordan VERSION (\S+)", read("CMakeLists.txt")).group(1)
manual = (read("viewer", "manual", "manual.txt.in").replace(b"@PROJECT_VERSION@", version)
          .replace(b"@QORDAN_MANUAL_VERSION_BOX@", (b"Version " + version).center(50)))
first_lines = b"\r\n".join(manual.split(b"\r\n")[:40]) + b"\r\n"
markup = (b"~1Ecolour line ~07back\r\n~#1 first mark\r\nliteral ~~ tilde and ~# and ~x\r\n"
          + b"a" * 150 + b"~#2 far\r\n~4\r\nlone\rcr\r\n~#3")
# keys: 7 = Down, 5 = PgDn, 1 = Right, 9 = 'f' (find), 22 = Enter, 12 = F1, 10 = 'c', 11 = 'n'
put("viewer_text", "manual_scroll", bytes([6, 7, 5, 5, 1, 4, 2]) + first_lines)
put("viewer_text", "manual_find", bytes([7, 9, ord("Q"), ord("O"), ord("R"), 22, 10, 10]) + first_lines)
put("viewer_text", "markup_marks", bytes([5, 12, 13, 14, 11, ord("3")]) + markup)
put("viewer_text", "goto_line", bytes([4, 11, ord("2"), ord("0"), 22]) + b"line\r\n" * 60)
put("viewer_text", "empty", b"\x00")

# --- entry field: (character, scan) pairs
def keys(*pairs):
    return b"".join(bytes(p) for p in pairs)

ENTER, ESC = (0x0D, 0x1C), (0x1B, 0x01)
LEFT, RIGHT, HOME, INS, DEL, BS = (0, 0x4B), (0, 0x4D), (0, 0x47), (0, 0x52), (0, 0x53), (8, 0x0E)
def typed(s):
    return [(c, 0x10) for c in s.encode()]
put("entry_field", "type_enter", keys(*typed("123"), ENTER, *typed("find me"), ENTER, *typed("OUT.TXT"), ENTER))
put("entry_field", "edit_keys", keys(*typed("abcdef"), LEFT, LEFT, DEL, INS, *typed("XY"), BS, RIGHT, RIGHT, RIGHT, LEFT, ENTER))
put("entry_field", "overflow", keys(*typed("9" * 70), INS, HOME, *typed("7" * 70), ESC))

# --- key decoding: what terminals send, whole and cut short
put("key_decoding", "cursor_keys", b"\033[A\033OB\033[1;5C\033[5~\033Ox\033[[A\033OP")
put("key_decoding", "foreign_keys", b"\0331\033[29~\033[E\033\033[A\033n\xc3\xa9x\033")
put("key_decoding", "cut_short", b"\033[1;\033[B\xc3\033O\033\033")
# terminal reports among keys: X10 and SGR mouse, OSC, DCS (tmux's doubled Escs), APC, PM, SOS,
# and one left open at the end
put("key_decoding", "reports", b"\033[M`tf\033[A\033[<0;12;5Mn\033]11;rgb:ffff/0000/0000\007t"
    b"\033P>|tmux 3.3a\033\\\033Ptmux;\033\033]11;?\007\033\033\\\033\\\033_Gi=1;OK\033\\"
    b"\033^pm\033\\\033Xsos\033\\\033\033]0;x\007\033]52;c;ZmluZA==")
