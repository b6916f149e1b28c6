#!/usr/bin/python3
"""The README's commands for opening a table ("Open the table"), read out of README.md and run
as written, in a folder whose examples/CUSTOMERS.DBF is a table with text above 127, dates and
numbers, converted by qordan: each reader (LibreOffice to CSV and to .xlsx, GDAL's ogr2ogr,
ogrinfo and its UTF-8 copy, python3-dbfread, python3-dbf, dbview, pgdbf into a PostgreSQL
server of the test's own, R's foreign, Perl's XBase, shapelib's dbfdump, SheetJS and dbffile)
must show every value of the source. Also what the README says of them: without the encoding
dbfread and dbf stop with a UnicodeDecodeError, blank dates come out of SheetJS as 1899-11-30,
SheetJS, dbffile and dbfread fail on tables qordan warns of as the README says;
the man page gives the first block's commands; what the commands write into the folder is in
.gitignore; and the first steps show both make demo and make test.

    readers.py QORDAN README MAN_PAGE WORK_DIR NODE_MODULES
"""
import csv
import datetime
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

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


def source_files(work, records=None):
    lines = ["FileExpress 4.2", f"{len(FIELDS)} fields", "Readers"]
    column = 1
    for name, width, code, decimals in FIELDS:
        lines += [name, "Field on screen", f"{width},{column},{code},{decimals},N"]
        column += width
    with open(os.path.join(work, BASE + ".hdr"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    with open(os.path.join(work, BASE + ".dta"), "wb") as f:
        for record in records or RECORDS:
            for (_name, width, _code, _decimals), text in zip(FIELDS, record):
                f.write(text.ljust(width).encode("cp437"))
            f.write(b"\r")


def expected_values(records=None):
    rows = []
    for record in records or RECORDS:
        row = []
        for (_name, _width, code, decimals), text in zip(FIELDS, record):
            if code == "3":
                row.append(datetime.date(int(text[:4]), int(text[4:6]), int(text[6:]))
                           if text.strip() else None)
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


def section_blocks(readme):
    """The command lines of each fenced block under the README's "## Open the table" (its
    subsections too)."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Open the table\n", 1)[1].split("\n## ", 1)[0]
    blocks = section.split("```\n")[1::2]
    return [[line for line in block.splitlines() if line and not line.startswith("#")]
            for block in blocks]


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


def run(command, work, **more_env):
    # As a user's shell on Debian runs it: the system's python3 first on PATH, a home of its own
    # (LibreOffice keeps its profile there).
    env = dict(os.environ, HOME=os.path.join(work, "home"), PATH="/usr/bin:/bin", **more_env)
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


def xlsx_rows(out, work):
    """The rows of the workbook LibreOffice wrote: shared strings, numbers, dates as days
    since 1899-12-30."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(os.path.join(work, "CUSTOMERS.xlsx")) as book:
        strings = ["".join(t.text or "" for t in si.iter(f"{{{ns['m']}}}t"))
                   for si in ElementTree.fromstring(book.read("xl/sharedStrings.xml"))]
        sheet = ElementTree.fromstring(book.read("xl/worksheets/sheet1.xml"))
    lines = []
    for row in sheet.iter(f"{{{ns['m']}}}row"):
        values = {}
        for cell in row.iter(f"{{{ns['m']}}}c"):
            column = ord(re.match(r"[A-Z]", cell.get("r")).group(0)) - ord("A")
            v = cell.find("m:v", ns)
            if v is not None:
                values[column] = strings[int(v.text)] if cell.get("t") == "s" else v.text
        lines.append([values.get(i, "") for i in range(5)])
    if lines[0] != ["NAME,C,14", "AMOUNT,N,19,2", "COUNT,N,6,0", "SINCE,D", "NOTE,C,20"]:
        sys.exit(f"CUSTOMERS.xlsx: columns {lines[0]}")
    rows = []
    for values in lines[1:]:
        values[3] = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(values[3]))
        rows.append(row_of(values))
    return rows


def utf8_copy(out, work):
    import dbfread
    with open(os.path.join(work, "customers-utf8.cpg"), encoding="ascii") as f:
        if f.read().strip() != "UTF-8":
            sys.exit("customers-utf8.cpg does not say UTF-8")
    return [[r["NAME"], r["AMOUNT"], r["COUNT"], r["SINCE"], r["NOTE"]]
            for r in dbfread.DBF(os.path.join(work, "customers-utf8.dbf"), encoding="utf-8",
                                 char_decode_errors="strict")]


def r_csv(out, work):
    lines = list(csv.reader(out.splitlines()))
    if lines[0] != ["NAME", "AMOUNT", "COUNT", "SINCE", "NOTE"]:
        sys.exit(f"R: columns {lines[0]}")
    rows = []
    for values in lines[1:]:
        values = ["" if v == "NA" else v for v in values]
        values[3] = date_of(values[3], "ymd")
        rows.append(row_of(values))
    return rows


def xbase(out, work):
    rows = []
    for line in out.splitlines():
        values = line.split("\t")
        values[3] = datetime.date(int(values[3][:4]), int(values[3][4:6]), int(values[3][6:]))
        rows.append(row_of(values))
    return rows


def dbfdump(out, work):
    # Each field in a column of its width and a blank: 14, 19, 6, 8, 20.
    lines = out.splitlines()
    if lines[0].split() != ["NAME", "AMOUNT", "COUNT", "SINCE", "NOTE"]:
        sys.exit(f"dbfdump: columns {lines[0]!r}")
    rows = []
    for line in lines[1:]:
        values, at = [], 0
        for width in (14, 19, 6, 8, 20):
            values.append(line[at:at + width].strip(" "))
            at += width + 1
        values[3] = datetime.date(int(values[3][:4]), int(values[3][4:6]), int(values[3][6:]))
        rows.append(row_of(values))
    return rows


def json_lines(out, work):
    rows = []
    for line in out.splitlines():
        r = json.loads(line)
        since = r["SINCE"] and datetime.date.fromisoformat(r["SINCE"])
        rows.append([r["NAME"].rstrip(" "), r["AMOUNT"], r["COUNT"], since,
                     r["NOTE"].rstrip(" ")])
    return rows


class Postgres:
    """A PostgreSQL server of the test's own, on a Unix socket in a folder of its own (no TCP),
    run as the postgres user when the test runs as root (the server refuses root)."""

    def __init__(self):
        bindir = sorted(d for d in os.listdir("/usr/lib/postgresql"))[-1]
        self.bin = f"/usr/lib/postgresql/{bindir}/bin"
        self.dir = tempfile.mkdtemp(prefix="qordan-pg-")
        self.as_user = []
        if os.geteuid() == 0:
            os.chown(self.dir, pwd.getpwnam("postgres").pw_uid, -1)
            self.as_user = ["runuser", "-u", "postgres", "--"]
        data = os.path.join(self.dir, "data")
        subprocess.run(self.as_user + [f"{self.bin}/initdb", "-D", data, "--auth=trust",
                                       "-U", "postgres", "-E", "UTF8", "--locale=C.UTF-8"],
                       check=True, capture_output=True)
        subprocess.run(self.as_user + [f"{self.bin}/pg_ctl", "-D", data, "-w", "-l",
                                       os.path.join(self.dir, "log"), "-o",
                                       f"-k {self.dir} -c listen_addresses=''", "start"],
                       check=True, capture_output=True)
        self.env = {"PGHOST": self.dir, "PGUSER": "postgres", "PGDATABASE": "postgres"}

    def rows(self):
        out = subprocess.run(["psql", "-X", "-A", "-t", "-F", "\t", "-c",
                              "select name, amount, count, since, note from customers"],
                             env=dict(os.environ, **self.env), check=True, capture_output=True,
                             text=True).stdout
        rows = []
        for line in out.splitlines():
            values = line.split("\t")
            values[3] = date_of(values[3], "ymd") if values[3] else None
            rows.append(row_of(values))
        return rows

    def stop(self):
        subprocess.run(self.as_user + [f"{self.bin}/pg_ctl", "-D",
                                       os.path.join(self.dir, "data"), "-m", "immediate", "stop"],
                       capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


# Each documented command by what it starts with (the first that fits), and how its output is
# read; pgdbf's is read back from the server.
READERS = [
    ("soffice --headless --infilter=dBase:IBMPC_437 --convert-to xlsx ", "libreoffice-xlsx",
     xlsx_rows),
    ("soffice ", "libreoffice", libreoffice),
    ("ogr2ogr -lco ENCODING=UTF-8 ", "ogr2ogr-utf8", utf8_copy),
    ("ogr2ogr ", "ogr2ogr", ogr2ogr),
    ("ogrinfo ", "ogrinfo", ogrinfo),
    ('python3 -c "import dbfread;', "dbfread", dbfread_reader),
    ('python3 -c "import dbf;', "dbf", dbf_reader),
    ("dbview ", "dbview", dbview),
    ("pgdbf ", "pgdbf", None),
    ("Rscript ", "R", r_csv),
    ("perl -MXBase ", "XBase", xbase),
    ("dbfdump ", "dbfdump", dbfdump),
    ("node -e \"const X = require('xlsx');", "SheetJS", json_lines),
    ("node -e \"require('dbffile')", "dbffile", json_lines),
]
# Readers that show a numeric field of asterisks as 0 (the others as nothing).
STARS_AS_ZERO = {"libreoffice", "libreoffice-xlsx", "SheetJS"}
# pgdbf refuses a numeric field of asterisks (the README says so): it loads a table whose
# amounts fit, and whose third date is blank, as the second table's.
SECOND_RECORDS = [list(r) for r in RECORDS]
SECOND_RECORDS[3][1] = "9999999999999999.99     "
SECOND_RECORDS[2][3] = "        "



def convert(work, records=None):
    examples = os.path.join(work, "examples")
    os.makedirs(examples)
    os.makedirs(os.path.join(work, "home"))
    source_files(examples, records)
    done = subprocess.run([QORDAN, "examples/" + BASE], cwd=work, stdin=subprocess.DEVNULL,
                          capture_output=True)
    if done.returncode != 0 or not done.stdout.endswith(b"\nConversion successfully completed.\n"):
        sys.exit(f"qordan failed ({done.returncode}): {done.stdout[-300:]!r}")
    return done


def check_ignored(work, before, source):
    """What the commands wrote into the folder is what .gitignore keeps out of the source
    folder's git status."""
    made = []
    for folder, dirs, files in os.walk(work):
        dirs[:] = [d for d in dirs if os.path.relpath(os.path.join(folder, d), work) != "home"]
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.relpath(os.path.join(folder, name), work)
            if path not in before:
                made.append(path)
    if shutil.which("git") is None or subprocess.run(
            ["git", "-C", source, "rev-parse"], capture_output=True).returncode != 0:
        print("no git checkout: .gitignore not checked")
        return
    # Folders as what they hold, so that patterns for folders match.
    paths = [p + "/x" if os.path.isdir(os.path.join(work, p)) else p for p in made]
    ignored = subprocess.run(["git", "-C", source, "check-ignore", "--no-index", "--stdin"],
                             input="\n".join(paths), capture_output=True, text=True).stdout
    missing = sorted(set(paths) - set(ignored.splitlines()))
    if missing:
        sys.exit(f".gitignore does not cover what the README's commands write: {missing}")
    print(f".gitignore covers the {len(made)} files the commands write: {' '.join(sorted(made))}")


def check_first_steps(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## First steps\n", 1)[1].split("\n## ", 1)[0]
    block = section.split("```\n")[1]
    for command in ("make demo", "make test"):
        if not any(line.startswith(command + " ") for line in block.splitlines()):
            sys.exit(f"README: the first steps do not show {command}")
    if "make test` needs" not in section:
        sys.exit("README: the first steps do not say what make test needs")
    print("the first steps show make demo and make test, and what make test needs")


def check_claims(work):
    """What the README and the warnings say of readers on tables that qordan warns of: SheetJS
    opens no sheet of a table with a field 256 wide, dbffile refuses two fields of one name
    unless read loosely, and dbfread stops with a ValueError at a date that is none."""
    def table(base, fields, record):
        folder = os.path.join(work, "claims")
        os.makedirs(folder, exist_ok=True)
        lines = ["FileExpress 4.2", f"{len(fields)} fields", "Claims"]
        for name, width, code in fields:
            lines += [name, "Field on screen", f"{width},1,{code},0,N"]
        with open(os.path.join(folder, base + ".hdr"), "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(folder, base + ".dta"), "wb") as f:
            f.write(record.encode("ascii") + b"\r")
        subprocess.run([QORDAN, base], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                       check=True)
        return folder, base.upper() + ".DBF"

    def node(folder, script):
        return subprocess.run(["node", "-e", script], cwd=folder, capture_output=True, text=True,
                              env=dict(os.environ, NODE_PATH=NODE_MODULES))

    folder, name = table("wide", [("Notes", 256, "1"), ("Code", 3, "1")], "n" * 256 + "abc")
    done = node(folder, f"const b = require('xlsx').readFile('{name}', {{codepage: 437}}); "
                        "console.log(b.SheetNames.length)")
    if done.stdout.strip() != "0":
        sys.exit(f"SheetJS opened a sheet of a field 256 wide: {done.stdout!r} {done.stderr!r}")
    folder, name = table("twice", [("Customer Name", 3, "1"), ("Customer Number", 3, "1")],
                         "abc123")
    script = (f"require('dbffile').DBFFile.open('{name}', {{encoding: 'cp437'MODE}})"
              ".then(t => t.readRecords()).then(r => console.log(JSON.stringify(r)), "
              "e => console.log(e.message))")
    strict = node(folder, script.replace("MODE", "")).stdout
    loose = node(folder, script.replace("MODE", ", readMode: 'loose'")).stdout
    if "Duplicate field name" not in strict or loose.strip() != '[{"CUSTOMER_N":"123"}]':
        sys.exit(f"dbffile on two fields of one name: {strict!r}, loosely {loose!r}")
    folder, name = table("dates", [("Since", 8, "3")], "19890230")
    done = subprocess.run(["/usr/bin/python3", "-c", "import dbfread; "
                           f"list(dbfread.DBF('{name}', encoding='cp437'))"], cwd=folder,
                          capture_output=True, text=True)
    if done.returncode == 0 or "ValueError" not in done.stderr:
        sys.exit(f"dbfread took 19890230 for a date: {done.stderr[-300:]!r}")
    shutil.rmtree(os.path.join(work, "claims"))
    print("SheetJS opens no sheet of a field 256 wide, dbffile refuses two fields of one name "
          "(loosely keeps the last), dbfread stops at 19890230: as the README says")


def main():
    global QORDAN, NODE_MODULES
    QORDAN, readme, man_page, work, NODE_MODULES = sys.argv[1:6]
    node_modules = NODE_MODULES
    shutil.rmtree(work, ignore_errors=True)
    run_qordan = convert(work)
    warning = (b"qordan: warning: field 2 (AMOUNT) is 24 wide in the header: its values are "
               b"fitted to the table's width of 19; one still longer becomes asterisks, which "
               b"pgdbf refuses and other readers show as empty\n")
    if run_qordan.stderr != warning:
        sys.exit(f"standard error: {run_qordan.stderr!r}")
    with open(os.path.join(work, "examples", BASE.upper() + ".cpg"), "rb") as f:
        if f.read() != b"CP437":
            sys.exit("the .cpg does not hold CP437")
    # As `npm install xlsx dbffile` in the folder leaves it.
    os.symlink(node_modules, os.path.join(work, "node_modules"))
    before = {os.path.relpath(os.path.join(d, n), work)
              for d, _dirs, files in os.walk(work) for n in files}
    before.add("node_modules")

    blocks = section_blocks(readme)
    commands = [c for block in blocks for c in block]
    expected = expected_values()
    seen = set()
    postgres = None
    try:
        for command in commands:
            found = [(name, read) for start, name, read in READERS if command.startswith(start)]
            if not found:
                sys.exit(f"README: a command this test has no check for: {command}")
            name, read = found[0]
            seen.add(name)
            want = [[0.0 if v is None and name in STARS_AS_ZERO and i == 1 else v
                     for i, v in enumerate(row)] for row in expected]
            if name == "pgdbf":
                second = os.path.join(work, "second")
                convert(second, SECOND_RECORDS)
                # Nothing loaded from the first table: it holds a number that did not fit.
                postgres = postgres or Postgres()
                done = subprocess.run(command, shell=True, cwd=work, capture_output=True,
                                      env=dict(os.environ, PATH="/usr/bin:/bin", **postgres.env))
                if b"invalid input syntax for type numeric" not in done.stderr:
                    sys.exit(f"pgdbf took asterisks: {done.stderr[-300:]!r}")
                run(command, second, **postgres.env)
                check(f"pgdbf ({command[:40]}...)", postgres.rows(),
                      expected_values(SECOND_RECORDS))
                continue
            if command.startswith("node "):
                # The day each date means, on either side of UTC.
                for zone in ("Asia/Tokyo", "America/Los_Angeles"):
                    check(f"{name} in {zone}", read(run(command, work, TZ=zone), work), want)
            check(f"{name} ({command[:40]}...)", read(run(command, work), work), want)
            if name == "SheetJS":
                # Blank dates come out as 1899-11-30, as the README says.
                second = os.path.join(work, "second")
                if not os.path.isdir(second):
                    convert(second, SECOND_RECORDS)
                os.symlink(node_modules, os.path.join(second, "node_modules"))
                got = json_lines(run(command, second), second)
                if got[2][3] != datetime.date(1899, 11, 30):
                    sys.exit(f"SheetJS: a blank date came out as {got[2][3]!r}")
                os.remove(os.path.join(second, "node_modules"))
                print("SheetJS: a blank date is 1899-11-30, as the README says")
    finally:
        if postgres:
            postgres.stop()
    missing = [name for _start, name, _read in READERS if name not in seen]
    if missing:
        sys.exit(f"README: no command for {missing}")
    shutil.rmtree(os.path.join(work, "second"), ignore_errors=True)
    check_ignored(work, before, os.path.dirname(os.path.abspath(readme)))

    # What the README says happens without the encoding.
    for module, call in (("dbfread", "list(dbfread.DBF('examples/CUSTOMERS.DBF'))"),
                         ("dbf", "t = dbf.Table('examples/CUSTOMERS.DBF'); t.open(); [tuple(r) for r in t]")):
        done = subprocess.run(["/usr/bin/python3", "-c", f"import {module}; {call}"], cwd=work,
                              capture_output=True, text=True)
        if done.returncode == 0 or "UnicodeDecodeError" not in done.stderr:
            sys.exit(f"{module} without the encoding did not stop with a UnicodeDecodeError: "
                     f"{done.stderr[-300:]!r}")
    print("dbfread and dbf without the encoding: UnicodeDecodeError, as the README says")
    check_claims(work)

    in_man = man_page_commands(man_page)
    from_readme = [c.replace("examples/", "") for c in blocks[0]]
    if in_man != from_readme:
        sys.exit("the man page's commands are not the README's:\n  "
                 + "\n  ".join(in_man) + "\nREADME:\n  " + "\n  ".join(from_readme))
    print(f"the man page gives the README's first {len(blocks[0])} commands")
    check_first_steps(readme)

if __name__ == "__main__":
    main()
