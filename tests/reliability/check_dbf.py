#!/usr/bin/python3
"""Reads engine tables with python3-dbfread and compares them with their FileExpress data.

Standard input: one line per table, "TABLE<TAB>DTA<TAB>EXPECTED". Argument: the data
record size (a .dta record is one byte longer). Each table must read, its header count must
be EXPECTED, and record i must hold the fields of .dta record i byte for byte. dbfread reads
up to the first end-of-file byte and ignores the count: EXPECTED with a "+" after it (a table
as a killed writer left it) lets it read more records than the count, each whole and equal
to its source, where EXPECTED alone wants exactly the count. Exit 0, or 1 with one line per
complaint."""
import sys

from dbfread import DBF


def check(table, dta, expected, at_least, record_size):
    data = open(dta, "rb").read()
    dbf = DBF(table, raw=True, encoding="cp437", char_decode_errors="strict")
    if dbf.header.numrecords != expected:
        return "%s: header count %d, expected %d" % (table, dbf.header.numrecords, expected)
    read = 0
    for i, record in enumerate(dbf):
        source = data[i * (record_size + 1):i * (record_size + 1) + record_size]
        if b"".join(record.values()) != source:
            return "%s: record %d differs from its source" % (table, i + 1)
        read += 1
    if read < expected or (read > expected and not at_least):
        return "%s: %d records read, expected %s%d" % (table, read, "at least " * at_least, expected)
    return None


def main():
    record_size = int(sys.argv[1])
    complaints = []
    for line in sys.stdin:
        table, dta, expected = line.rstrip("\n").split("\t")
        try:
            complaint = check(table, dta, int(expected.rstrip("+")), expected.endswith("+"),
                              record_size)
        except Exception as error:  # a reader that cannot read the table at all
            complaint = "%s: %r" % (table, error)
        if complaint:
            complaints.append(complaint)
    for complaint in complaints:
        print(complaint)
    return 1 if complaints else 0


if __name__ == "__main__":
    sys.exit(main())
