#!/usr/bin/python3
"""The example database converted by qordan, then read by three independent dBASE readers
(python3-dbfread, python3-dbf and GDAL's ogrinfo): each must see the field names, types,
lengths and decimals, the record count and every value of the FileExpress source.

    interop.py QORDAN EXAMPLES_DIR WORK_DIR
"""
import datetime
import os
import re
import shutil
import subprocess
import sys

import dbf
import dbfread

BASE = "customers"


def source_fields(header_bytes):
    """(dBASE name, type, length, decimals, width in the data) for each header field."""
    text = header_bytes.split(b"\x1a")[0].replace(b"\r\n", b"\n").decode("cp437")
    lines = text.split("\n")
    count = int(lines[1].split()[0])
    fields = []
    for i in range(count):
        name_line, _prompt, layout = lines[3 + 3 * i: 6 + 3 * i]
        width, _column, type_code, decimals = layout.split(",")[:4]
        width, decimals = int(width), int(decimals)
        name = re.sub(r"[^0-9A-Za-z]", "_", name_line.rstrip(" "))[:11].upper()
        name = re.match(r"[A-Z0-9_]{0,10}", name).group(0)
        kind = {"3": "D", "5": "N", "6": "N"}.get(type_code, "C")
        length = {"D": 8, "N": min(width, 19)}.get(kind, width)
        fields.append((name, kind, length, decimals if kind == "N" else 0, width))
    return fields


def source_records(data, fields):
    """Each record's values as Python values: str, int or float, datetime.date, or None."""
    size = sum(f[4] for f in fields) + 1
    records = []
    for start in range(0, len(data) - size + 1, size):
        raw = data[start:start + size]
        if raw[0] == 0x5C:
            break
        if raw[0] == 0xFE:
            continue
        values, at = [], 0
        for _name, kind, _length, decimals, width in fields:
            text = raw[at:at + width].decode("cp437")
            at += width
            if kind == "C":
                values.append(text.rstrip(" ") or None)
            elif kind == "D":
                values.append(datetime.date(int(text[:4]), int(text[4:6]), int(text[6:]))
                              if text.strip() else None)
            else:
                values.append(float(text) if decimals else int(text))
        records.append(values)
    return records


def check(reader, what, got, expected):
    if got != expected:
        sys.exit(f"{reader}: {what} differ:\n  got      {got!r}\n  expected {expected!r}")


def read_with_dbfread(path):
    table = dbfread.DBF(path, encoding="cp437", char_decode_errors="strict")
    structure = [(f.name, f.type, f.length, f.decimal_count) for f in table.fields]
    records = [[value if value != "" else None for value in record.values()] for record in table]
    return structure, records


def read_with_dbf(path):
    table = dbf.Table(path, codepage="cp437")
    table.open(dbf.READ_ONLY)
    structure = []
    for name in table.field_names:
        kind, length, decimals, _ = table.field_info(name)
        structure.append((name.upper(), chr(kind), length, decimals))
    records = []
    for record in table:
        values = []
        for name in table.field_names:
            value = record[name]
            if isinstance(value, str):
                value = value.rstrip(" ") or None
            values.append(value)
        records.append(values)
    table.close()
    return structure, records


def read_with_ogrinfo(path):
    out = subprocess.run(["ogrinfo", "-ro", "-al", "-oo", "ENCODING=CP437", path], check=True,
                         capture_output=True, text=True, encoding="utf-8").stdout
    kinds = {"String": "C", "Integer": "N", "Real": "N", "Date": "D"}
    # OGR gives every date field the width of its own form, YYYY/MM/DD: 10 for dBASE's 8.
    structure = [(name, kinds[kind], 8 if kind == "Date" and length == "10" else int(length),
                  int(decimals))
                 for name, kind, length, decimals
                 in re.findall(r"^(\w+): (\w+) \((\d+)\.(\d+)\)$", out, re.M)]
    count = int(re.search(r"^Feature Count: (\d+)$", out, re.M).group(1))
    names = [s[0] for s in structure]
    records = []
    for block in out.split("OGRFeature(")[1:]:
        found = dict(re.findall(r"^  (\w+) \(\w+\) = (.*)$", block, re.M))
        values = []
        for name, kind, _length, decimals in structure:
            value = found.get(name, "(null)")
            if value == "(null)":
                values.append(None)
            elif kind == "D":
                values.append(datetime.date(*map(int, value.split("/"))))
            elif kind == "N":
                values.append(float(value) if decimals else int(value))
            else:
                values.append(value)
        records.append(values)
    check("ogrinfo", "feature count", count, len(records))
    return structure, records


def main():
    qordan, examples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for ext in (".hdr", ".dta"):
        shutil.copy(os.path.join(examples, BASE + ext), work)
    run = subprocess.run([qordan, BASE], cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
    if run.returncode != 0 or not run.stdout.endswith(b"\nConversion successfully completed.\n"):
        sys.exit(f"qordan failed ({run.returncode}): {run.stdout[-300:]!r}")

    with open(os.path.join(work, BASE + ".hdr"), "rb") as f:
        fields = source_fields(f.read())
    with open(os.path.join(work, BASE + ".dta"), "rb") as f:
        expected_records = source_records(f.read(), fields)
    expected_structure = [f[:4] for f in fields]
    if len(expected_records) < 100:
        sys.exit(f"the example holds only {len(expected_records)} records")

    table = os.path.join(work, BASE.upper() + ".DBF")
    for reader, read in (("dbfread", read_with_dbfread), ("dbf", read_with_dbf),
                         ("ogrinfo", read_with_ogrinfo)):
        structure, records = read(table)
        check(reader, "fields", structure, expected_structure)
        check(reader, "record counts", len(records), len(expected_records))
        for number, (got, expected) in enumerate(zip(records, expected_records), 1):
            check(reader, f"values of record {number}", got, expected)
        print(f"{reader}: {len(structure)} fields, {len(records)} records, all values alike",
              flush=True)


if __name__ == "__main__":
    main()
