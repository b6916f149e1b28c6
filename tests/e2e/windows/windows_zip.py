#!/usr/bin/python3
"""The Windows zip as a user gets it: one folder qordan-VERSION-win64 holding the two
programs, stripped, each with its version resource, the Windows README as Windows text and
the example database; then, under Wine, every command of the README as it is written there
(the lines indented by four spaces, in order, in one Command Prompt, with the folder
unpacked to C:\\Tools as the README has it).

    windows_zip.py WINDOWS_BUILD VERSION OBJDUMP
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

WIN, VERSION, OBJDUMP = sys.argv[1], sys.argv[2], sys.argv[3]
FOLDER = f"qordan-{VERSION}-win64"
ZIP = os.path.join(WIN, FOLDER + ".zip")
PROGRAMS = {"qordan.exe": "FileExpress to dBASE converter",
            "qordanman.exe": "Manual viewer of the FileExpress to dBASE converter"}


def version_string(exe, key):
    """The value of `key` in the exe's version resource (UTF-16 key, padding, UTF-16 value)."""
    at = exe.find(key.encode("utf-16-le") + b"\0\0")
    if at < 0:
        return None
    at += len(key) * 2 + 2
    while exe[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while exe[end:end + 2] != b"\0\0":
        end += 2
    return exe[at:end].decode("utf-16-le")


class Zip(unittest.TestCase):
    def setUp(self):
        self.zip = zipfile.ZipFile(ZIP)

    def read(self, name):
        return self.zip.read(f"{FOLDER}/{name}")

    def test_one_folder_with_the_programs_the_readme_and_the_example(self):
        files = sorted(n for n in self.zip.namelist() if not n.endswith("/"))
        self.assertEqual(files, sorted(f"{FOLDER}/{n}" for n in [
            "README.txt", "LICENSE.txt", "qordan.exe", "qordanman.exe",
            "examples/customers.hdr", "examples/customers.dta"]))

    def test_the_programs_are_stripped(self):
        for name in PROGRAMS:
            with tempfile.NamedTemporaryFile(suffix=".exe") as exe:
                exe.write(self.read(name))
                exe.flush()
                headers = subprocess.run([OBJDUMP, "-h", "-f", exe.name], check=True,
                                         capture_output=True, text=True).stdout
            self.assertNotIn(".debug", headers, name)
            self.assertNotRegex(headers, r"HAS_SYMS", name)

    def test_each_program_has_its_version_resource(self):
        major, minor = (int(part) for part in VERSION.split("."))
        for name, description in PROGRAMS.items():
            exe = self.read(name)
            fixed = exe.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO
            self.assertGreater(fixed, 0, name)
            file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", exe, fixed + 8)
            self.assertEqual((file_ms, file_ls), (major << 16 | minor, 0), name)
            self.assertEqual((product_ms, product_ls), (major << 16 | minor, 0), name)
            self.assertEqual(version_string(exe, "ProductName"), "qordan", name)
            self.assertEqual(version_string(exe, "ProductVersion"), VERSION, name)
            self.assertEqual(version_string(exe, "FileVersion"), VERSION, name)
            self.assertEqual(version_string(exe, "FileDescription"), description, name)
            self.assertEqual(version_string(exe, "OriginalFilename"), name, name)

    def test_the_readme_is_windows_text(self):
        text = self.read("README.txt")
        self.assertTrue(text.endswith(b"\r\n"))
        lines = text[:-2].split(b"\r\n")
        for line in lines:
            self.assertNotIn(b"\n", line)
            self.assertNotIn(b"\r", line)
            self.assertLessEqual(len(line), 79, line)
            line.decode("ascii")
        self.assertNotIn(b"@", text)  # every placeholder filled in
        self.assertIn(f"{FOLDER}".encode(), text)


class ReadmeCommands(unittest.TestCase):
    """Under Wine: the folder unpacked to C:\\Tools, then the README's commands."""

    def setUp(self):
        self.tools = os.path.join(WIN, "wineprefix", "drive_c", "Tools")
        shutil.rmtree(self.tools, ignore_errors=True)
        os.makedirs(self.tools)
        zipfile.ZipFile(ZIP).extractall(self.tools)
        self.examples = os.path.join(self.tools, FOLDER, "examples")
        readme = zipfile.ZipFile(ZIP).read(f"{FOLDER}/README.txt").decode("ascii")
        self.commands = [line[4:] for line in readme.split("\r\n") if re.match(r"    \S", line)]

    def tearDown(self):
        shutil.rmtree(self.tools, ignore_errors=True)

    def run_commands(self, commands):
        """The commands as a batch file in one Command Prompt: its output and status."""
        with tempfile.TemporaryDirectory() as scratch:
            batch = os.path.join(scratch, "readme.bat")
            with open(batch, "wb") as f:
                f.write(("@echo off\r\n" + "\r\n".join(commands) + "\r\n").encode("ascii"))
            run = subprocess.run([os.path.join(WIN, "wine-run"), "cmd", "/c", batch],
                                 cwd=scratch, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=300)
        return run.stdout.decode("latin-1") + run.stderr.decode("latin-1"), run.returncode

    def test_every_command_works_as_written(self):
        self.assertGreaterEqual(len(self.commands), 8)
        table = os.path.join(self.examples, "CUSTOMERS.DBF")
        for count in range(1, len(self.commands) + 1):
            command = self.commands[count - 1]
            with self.subTest(command=command):
                for name in ("CUSTOMERS.DBF", "CUSTOMERS.cpg", "manual.txt"):
                    if os.path.exists(os.path.join(self.examples, name)):
                        os.remove(os.path.join(self.examples, name))
                out, status = self.run_commands(self.commands[:count])
                self.assertEqual(status, 0, out)
                for refusal in ("not recognized", "not found", "cannot find", "ERROR"):
                    self.assertNotIn(refusal, out)
                words = command.split()
                if words[0].endswith("qordan.exe") or words[0] == "qordan":
                    if words[1:] == ["CUSTOMERS"]:
                        self.assertIn("Conversion successfully completed.", out)
                        with open(table, "rb") as f:
                            header = f.read(32)
                        self.assertEqual(struct.unpack_from("<I", header, 4)[0], 299)
                        self.assertTrue(os.path.exists(table[:-4] + ".cpg"))
                    if words[1:] == ["/?"]:
                        self.assertIn("Usage: qordan [-q] BASE", out)
                if words[0] == "qordanman":
                    with open(os.path.join(self.examples, "manual.txt"), "rb") as f:
                        self.assertIn(f"QORDAN V{VERSION}".encode(), f.read())
                if words[0] == "if":
                    self.assertNotIn(command.split(" echo ", 1)[1], out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
