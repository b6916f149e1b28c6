#!/usr/bin/python3
"""A table with text above 127 and a numeric field wider than the table holds, converted by
qordan and read by the readers people open tables in: python3-dbfread (encoding='cp437'),
GDAL's ogrinfo (by the BASE.cpg beside the table, with no option) and LibreOffice Calc
(headless, --infilter=dBase:IBMPC_437). Each must see every value of the source.

    readers.py QORDAN WORK_DIR
"""
import csv
import datetime
import os
import shutil
import subprocess
import sys

import dbfread

BASE = "readers"
NUMERIC_LENGTH = 19  # the widest numeric field of a table
# (name line, width, type code, decimals); the amount is wider than a table's numeric field.
FIELDS = [("Name", 14, "1", 0), ("Amount", 24, "5", 2), ("Count", 6, "6", 0),
          ("Since", 8, "3", 0), ("Note", 20, "1", 0)]
RECORDS = [
    ("¥ α Σ π", "   -42.00               ", "    17", "20200131", "µ² ± ½ °C"),
    ("Müller ß", "          1234567.89    ", "-250  ", "19991231", "░▒▓ │┤╣║╗ ÇüéâäàåçêëèïîìÄÅ"[:20]),
    ("Ñoño ¿¡", "0.5                     ", "     0", "20011111", "ƒ ª º ¬ « » ≡ ≥ ≤ ÷ ≈"[:20]),
    ("Γ Φ Θ Ω δ ∞ ε", "99999999999999999.99    ", "999999", "19700101", "£ ¢ ₧ é è ê ë"),
]


def source_files(work):
    lines = ["FileExpress 4.2", f"{len(FIELDS)} fields", "Readers"]
    column = 1
    for name, width, code, decimals in FIELDS:
        lines += [name, "Field on screen", f"{width},{column},{code},{decimals},N"]
        column += width
    with open(os.path.join(work, BASE + ".hdr"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    with open(os.path.join(work, BASE + ".dta"), "wb") as f:
        for record in RECORDS:
            for (_name, width, _code, _decimals), text in zip(FIELDS, record):
                f.write(text.ljust(width).encode("cp437"))
            f.write(b"\r")


def expected_values():
    rows = []
    for record in RECORDS:
        row = []
        for (_name, _width, code, decimals), text in zip(FIELDS, record):
            if code == "3":
                row.append(datetime.date(int(text[:4]), int(text[4:6]), int(text[6:])))
            elif code in "56":
                value = text.strip(" ")
                if len(value) > NUMERIC_LENGTH:
                    row.append(None)  # stars in the table: a number that does not fit
                else:
                    row.append(float(value) if decimals else int(value))
            else:
                row.append(text.rstrip(" "))
        rows.append(row)
    return rows


def check(reader, got, expected):
    if len(got) != len(expected):
        sys.exit(f"{reader}: {len(got)} records, expected {len(expected)}")
    for number, (g, e) in enumerate(zip(got, expected), 1):
        if g != e:
            sys.exit(f"{reader}: record {number} differs:\n  got      {g!r}\n  expected {e!r}")
    print(f"{reader}: {len(got)} records, every value alike", flush=True)


def read_with_dbfread(table):
    rows = []
    for record in dbfread.DBF(table, encoding="cp437", char_decode_errors="strict"):
        rows.append([int(v) if isinstance(v, float) and k == "COUNT" else v
                     for k, v in record.items()])
    return rows


def read_with_ogrinfo(table):
    # No encoding option: GDAL takes the code page from the .cpg beside the table.
    out = subprocess.run(["ogrinfo", "-ro", "-al", table], check=True, capture_output=True,
                         text=True, encoding="utf-8").stdout
    rows = []
    for block in out.split("OGRFeature(")[1:]:
        values = dict(line.strip().split(" = ", 1) for line in block.splitlines()
                      if " = " in line)
        amount = values["AMOUNT (Real)"]
        rows.append([values["NAME (String)"], None if amount == "(null)" else float(amount),
                     int(values["COUNT (Integer)"]),
                     datetime.date(*map(int, values["SINCE (Date)"].split("/"))),
                     values["NOTE (String)"]])
    return rows


def read_with_libreoffice(table, work):
    profile = "file://" + os.path.join(work, "libreoffice-profile")
    run = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                          "--infilter=dBase:IBMPC_437",
                          "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                          "--outdir", os.path.join(work, "csv"), table],
                         capture_output=True, timeout=600)
    path = os.path.join(work, "csv", BASE.upper() + ".csv")
    if run.returncode != 0 or not os.path.exists(path):
        sys.exit(f"soffice failed ({run.returncode}): {run.stdout!r} {run.stderr!r}")
    with open(path, encoding="utf-8", newline="") as f:
        lines = list(csv.reader(f))
    rows = []
    for name, amount, count, since, note in lines[1:]:
        month, day, year = map(int, since.split("/"))  # as shown, M/D/YY
        rows.append([name, float(amount) if amount else None, int(count),
                     datetime.date(year + (1900 if year >= 50 else 2000), month, day), note])
    return rows


def main():
    qordan, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source_files(work)
    run = subprocess.run([qordan, BASE], cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
    if run.returncode != 0 or not run.stdout.endswith(b"\nConversion successfully completed.\n"):
        sys.exit(f"qordan failed ({run.returncode}): {run.stdout[-300:]!r}")
    warning = (b"qordan: warning: field 2 (AMOUNT) is 24 wide in the header: its values are "
               b"fitted to the table's width of 19\n")
    if run.stderr != warning:
        sys.exit(f"standard error: {run.stderr!r}")
    with open(os.path.join(work, BASE.upper() + ".cpg"), "rb") as f:
        if f.read() != b"CP437":
            sys.exit("the .cpg does not hold CP437")

    table = os.path.join(work, BASE.upper() + ".DBF")
    expected = expected_values()
    check("dbfread", read_with_dbfread(table), expected)
    check("ogrinfo", read_with_ogrinfo(table), expected)
    # LibreOffice shows a numeric field of asterisks as 0.
    check("libreoffice", read_with_libreoffice(table, work),
          [[0.0 if v is None else v for v in row] for row in expected])


if __name__ == "__main__":
    main()
