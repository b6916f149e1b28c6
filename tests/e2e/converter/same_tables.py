#!/usr/bin/python3
"""Two builds of qordan write the same bytes: each database below is converted by both, each
in a folder of its own, and both runs must leave the same files (names and bytes), print the
same on each stream and end with the same status. The databases: the example, the .hdr and
.dta pair of each conversion seed of the fuzz corpus, and each header seed alone.

    same_tables.py QORDAN OTHER_QORDAN EXAMPLES_DIR CORPUS_DIR WORK_DIR
"""
import datetime
import os
import shutil
import subprocess
import sys


def databases(examples, corpus):
    """(name, {file name: bytes}) for each database, qordan's argument being `name`."""
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    yield "customers", {n: read(os.path.join(examples, n))
                        for n in ("customers.hdr", "customers.dta")}
    seeds = os.path.join(corpus, "conversion")
    for seed in sorted(os.listdir(seeds)):
        # As the fuzz target takes it: a flags byte, the .hdr length (two bytes, little-endian,
        # modulo what is left), the .hdr, then the .dta.
        data = read(os.path.join(seeds, seed))
        rest = data[3:]
        hdr_size = (data[1] | data[2] << 8) % (len(rest) + 1)
        yield "f", {"f.hdr": rest[:hdr_size], "f.dta": rest[hdr_size:]}
    headers = os.path.join(corpus, "header_loader")
    for seed in sorted(os.listdir(headers)):
        yield "h", {"h.hdr": read(os.path.join(headers, seed))}


def convert(qordan, folder, name, files):
    os.makedirs(folder)
    for file_name, data in files.items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)
    run = subprocess.run([qordan, name], cwd=folder, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=300)
    left = {}
    for file_name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, file_name), "rb") as f:
            left[file_name] = f.read()
    return run.returncode, run.stdout, run.stderr, left


def without_dates(left):
    """The files with each table's date of last update blanked (bytes 1 to 3)."""
    return {n: d[:1] + b"\0\0\0" + d[4:] if n.upper().endswith(".DBF") else d
            for n, d in left.items()}


def differences(first, second):
    if sorted(first) != sorted(second):
        return [f"the files left differ: {sorted(first)} against {sorted(second)}"]
    faults = []
    for name, a in first.items():
        b = second[name]
        if a != b:
            at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            faults.append(f"{name} differs from byte {at} on ({len(a)} and {len(b)} bytes)")
    return faults


def main():
    qordan, other, examples, corpus, work = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    faults = []
    count = 0
    for number, (name, files) in enumerate(databases(examples, corpus)):
        before = datetime.date.today()
        first = convert(qordan, os.path.join(work, str(number), "a"), name, files)
        second = convert(other, os.path.join(work, str(number), "b"), name, files)
        if datetime.date.today() != before:  # midnight between the runs
            first = first[:3] + (without_dates(first[3]),)
            second = second[:3] + (without_dates(second[3]),)
        count += 1
        for what, a, b in zip(("status", "output", "error output"), first, second):
            if a != b:
                faults.append(f"database {number}: the {what} differs: {a!r:.200} against "
                              f"{b!r:.200}")
        faults += [f"database {number}: {fault}" for fault in differences(first[3], second[3])]
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print(f"same_tables: {count} databases, the same files, output and status from both")
    return 0


if __name__ == "__main__":
    sys.exit(main())
