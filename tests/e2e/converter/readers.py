#!/usr/bin/python3
"""The README's commands for opening a table ("Open the table"), read out of README.md and run
as written, in a folder whose examples/CUSTOMERS.DBF is a table with text above 127, dates and
numbers, converted by qordan: each reader (LibreOffice, GDAL's ogr2ogr and ogrinfo,
python3-dbfread, python3-dbf, dbview with iconv) must show every value of the source. Also
what the README says of them: without the encoding dbfread and dbf stop with a
UnicodeDecodeError; and the man page gives the same commands.

    readers.py QORDAN README MAN_PAGE WORK_DIR
"""
import csv
import datetime
import os
import re
import shutil
import subprocess
import sys

BASE = "customers"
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


def section_commands(readme):
    """The command lines of the fenced block under the README's "## Open the table"."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Open the table\n", 1)[1].split("\n## ", 1)[0]
    block = section.split("```\n", 2)[1]
    return [line for line in block.splitlines() if line and not line.startswith("#")]


def man_page_commands(page):
    """The command lines of the man page's READING THE TABLES, as man shows them."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    section = text.split(".SH READING THE TABLES\n", 1)[1].split("\n.SH ", 1)[0]
    lines = []
    for block in re.findall(r"^\.EX\n(.*?)^\.EE$", section, re.S | re.M):
        for line in block.splitlines():
            line = (line.replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\")
                    .replace("\\(dq", '"').replace("\\&", ""))
            lines.append(line)
    return lines


def run(command, work):
    # As a user's shell on Debian runs it: the system's python3 first on PATH, a home of its own
    # (LibreOffice keeps its profile there).
    env = dict(os.environ, HOME=os.path.join(work, "home"), PATH="/usr/bin:/bin")
    done = subprocess.run(command, shell=True, cwd=work, env=env, capture_output=True,
                          timeout=600)
    if done.returncode != 0:
        sys.exit(f"{command}\n  failed ({done.returncode}): {done.stderr[-600:]!r}")
    return done.stdout.decode("utf-8")


def date_of(text, order):
    parts = list(map(int, re.split(r"[/-]", text)))
    year, month, day = (parts[2], parts[0], parts[1]) if order == "mdy" else parts
    return datetime.date(year, month, day)


def number(text, integer):
    text = text.strip()
    if text == "" or text.startswith("*"):
        return None  # stars in the table: a number that does not fit
    return int(float(text)) if integer else float(text)


def row_of(values):
    """A row of the fields' types from the texts a reader shows: name, amount, count, since,
    note."""
    name, amount, count, since, note = values
    return [name.rstrip(" "), number(amount, False), number(count, True), since,
            note.rstrip(" ")]


def csv_rows(path, columns, date_order):
    """The rows of a CSV file a reader wrote, under a first line of the expected columns."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = list(csv.reader(f))
    if lines[0] != columns:
        sys.exit(f"{path}: columns {lines[0]}")
    rows = []
    for values in lines[1:]:
        values[3] = date_of(values[3], date_order)
        rows.append(row_of(values))
    return rows


def libreoffice(out, work):
    # The first line: each field's name, type, length and decimals.
    return csv_rows(os.path.join(work, "CUSTOMERS.csv"),
                    ["NAME,C,14", "AMOUNT,N,19,2", "COUNT,N,6,0", "SINCE,D", "NOTE,C,20"], "mdy")


def ogr2ogr(out, work):
    return csv_rows(os.path.join(work, "customers.csv"),
                    ["NAME", "AMOUNT", "COUNT", "SINCE", "NOTE"], "ymd")


def ogrinfo(out, work):
    rows = []
    for block in out.split("OGRFeature(")[1:]:
        values = dict(line.strip().split(" = ", 1) for line in block.splitlines()
                      if " = " in line)
        amount = values.get("AMOUNT (Real)", "")
        rows.append(row_of([values["NAME (String)"], "" if amount == "(null)" else amount,
                            values["COUNT (Integer)"],
                            date_of(values["SINCE (Date)"], "ymd"), values["NOTE (String)"]]))
    return rows


def python_values(out):
    return [eval(line, {"datetime": datetime, "__builtins__": {}}) for line in out.splitlines()]


def dbfread_reader(out, work):
    return [[r["NAME"], r["AMOUNT"], r["COUNT"], r["SINCE"], r["NOTE"]]
            for r in python_values(out)]


def dbf_reader(out, work):
    return [[name.rstrip(" "), amount, count, since, note.rstrip(" ")]
            for name, amount, count, since, note in python_values(out)]


def dbview(out, work):
    rows = []
    for line in out.splitlines():
        values = line.split(":")
        if values[-1] != "" or len(values) != 6:
            sys.exit(f"dbview: a line not of five fields: {line!r}")
        values = values[:5]
        values[3] = datetime.date(int(values[3][:4]), int(values[3][4:6]), int(values[3][6:]))
        rows.append(row_of(values))
    return rows


# Each documented command by what it starts with, and how its output is read.
READERS = [
    ("soffice ", "libreoffice", libreoffice),
    ("ogr2ogr ", "ogr2ogr", ogr2ogr),
    ("ogrinfo ", "ogrinfo", ogrinfo),
    ('python3 -c "import dbfread;', "dbfread", dbfread_reader),
    ('python3 -c "import dbf;', "dbf", dbf_reader),
    ("dbview ", "dbview", dbview),
]


def main():
    qordan, readme, man_page, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    examples = os.path.join(work, "examples")
    os.makedirs(examples)
    os.makedirs(os.path.join(work, "home"))
    source_files(examples)
    run_qordan = subprocess.run([qordan, "examples/" + BASE], cwd=work, stdin=subprocess.DEVNULL,
                                capture_output=True)
    if (run_qordan.returncode != 0
            or not run_qordan.stdout.endswith(b"\nConversion successfully completed.\n")):
        sys.exit(f"qordan failed ({run_qordan.returncode}): {run_qordan.stdout[-300:]!r}")
    warning = (b"qordan: warning: field 2 (AMOUNT) is 24 wide in the header: its values are "
               b"fitted to the table's width of 19\n")
    if run_qordan.stderr != warning:
        sys.exit(f"standard error: {run_qordan.stderr!r}")
    with open(os.path.join(examples, BASE.upper() + ".cpg"), "rb") as f:
        if f.read() != b"CP437":
            sys.exit("the .cpg does not hold CP437")

    commands = section_commands(readme)
    expected = expected_values()
    seen = set()
    for command in commands:
        found = [(name, read) for start, name, read in READERS if command.startswith(start)]
        if not found:
            sys.exit(f"README: a command this test has no check for: {command}")
        name, read = found[0]
        seen.add(name)
        got = read(run(command, work), work)
        # LibreOffice shows a numeric field of asterisks as 0.
        check(f"{name} ({command[:40]}...)", got,
              [[0.0 if v is None and name == "libreoffice" else v for v in row]
               for row in expected])
    missing = [name for _start, name, _read in READERS if name not in seen]
    if missing:
        sys.exit(f"README: no command for {missing}")

    # What the README says happens without the encoding.
    for module, call in (("dbfread", "list(dbfread.DBF('examples/CUSTOMERS.DBF'))"),
                         ("dbf", "t = dbf.Table('examples/CUSTOMERS.DBF'); t.open(); [tuple(r) for r in t]")):
        done = subprocess.run(["/usr/bin/python3", "-c", f"import {module}; {call}"], cwd=work,
                              capture_output=True, text=True)
        if done.returncode == 0 or "UnicodeDecodeError" not in done.stderr:
            sys.exit(f"{module} without the encoding did not stop with a UnicodeDecodeError: "
                     f"{done.stderr[-300:]!r}")
    print("dbfread and dbf without the encoding: UnicodeDecodeError, as the README says")

    in_man = man_page_commands(man_page)
    from_readme = [c.replace("examples/", "") for c in commands]
    if in_man != from_readme:
        sys.exit("the man page's commands are not the README's:\n  "
                 + "\n  ".join(in_man) + "\nREADME:\n  " + "\n  ".join(from_readme))
    print(f"the man page gives the README's {len(commands)} commands")


if __name__ == "__main__":
    main()
