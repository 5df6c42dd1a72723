#!/usr/bin/env python3
"""tarvex-lint and tarvex-catalog take options as tarvex does.

A value joined to its option or as the next argument, which must be there
and not be empty; options before the files, with a hint for one that comes
after; "--" ends them. Where outputs go is judged only with -C or --beside.
Each row is one command line run in a small project.

Usage: command_line.py TARVEX TARVEX-LINT TARVEX-CATALOG
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = {}

FILES = {
    "reg/tarvex_t": ".define Disk 3\n",
    "disk.err": ".facility Disk D_\n.severity ERROR\nFULL \"disk full\"\n",
    "errors/io.err": ".facility Disk I_\n.severity ERROR\nBAD \"bad\"\n",
    "errors/io.h": "int io;\n",
}

FOREIGN = ("errors/io.err:1: warning: tarvex would overwrite errors/io.h, "
           "which it did not write")

JSON = ["--format=json"]

# program, arguments, status, first line of standard error ("" for none).
# A usage error goes on with the usage and "see --help".
ROWS = [
    ("lint", ["-R"], 2, "tarvex-lint: no directory for -R"),
    ("lint", ["-r"], 2, "tarvex-lint: no directory for -r"),
    ("lint", ["-R", "", "disk.err"], 2, "tarvex-lint: no directory for -R"),
    ("lint", ["-Rreg", "-C"], 2, "tarvex-lint: no directory for -C"),
    ("lint", ["-Rreg", "-C", "", "disk.err"], 2,
     "tarvex-lint: no directory for -C"),
    ("lint", ["-Rreg", "--baseline"], 2, "tarvex-lint: --baseline takes a file"),
    ("lint", ["-R", "reg", "disk.err"], 0, ""),
    ("lint", ["-Rreg", "disk.err"], 0, ""),
    ("lint", ["-Rreg", "--", "disk.err"], 0, ""),
    ("lint", ["-Rreg", "disk.err", "-R", "reg"], 2,
     "tarvex-lint: -R after the first file: options come before the files "
     "(for a file of that name, write ./-R)"),
    ("lint", ["-Rreg", "disk.err", "--format=sarif"], 2,
     "tarvex-lint: --format=sarif after the first file: options come before "
     "the files (for a file of that name, write ./--format=sarif)"),
    ("lint", ["-Rreg", "disk.err", "--help"], 2,
     "tarvex-lint: --help after the first file: options come before the "
     "files (for a file of that name, write ./--help)"),
    # Not an option of the linter's: a file, as in tarvex.
    ("lint", ["-Rreg", "disk.err", "-x"], 1,
     "-x.err:1: error: cannot open: No such file or directory"),
    ("lint", ["-Rreg", "-C", ".", "--beside", "disk.err"], 2,
     "tarvex-lint: -C does not go with --beside"),
    # A file in a folder: named as with -o, placed only when told where.
    ("lint", ["-Rreg", "--werror", "errors/io.err"], 0, ""),
    ("lint", ["-Rreg", "--beside", "errors/io.err"], 0, FOREIGN),
    ("lint", ["-Rreg", "-C", "errors", "errors/io.err"], 0, FOREIGN),
    ("lint", ["-Rreg", "-Cerrors", "errors/io.err"], 0, FOREIGN),
    ("lint", ["-Rreg", "-C", ".", "--werror", "errors/io.err"], 0, ""),
    ("catalog", JSON + ["-Rreg", "-C", "errors", "errors/io.err"], 0, ""),
    ("catalog", JSON + ["-R"], 2, "tarvex-catalog: no directory for -R"),
    ("catalog", JSON + ["-R", "", "disk.err"], 2,
     "tarvex-catalog: no directory for -R"),
    ("catalog", JSON + ["-Rreg", "-C"], 2,
     "tarvex-catalog: no directory for -C"),
    ("catalog", JSON + ["-Rreg", "-o"], 2, "tarvex-catalog: -o takes a file name"),
    ("catalog", ["-Rreg", "--format"], 2,
     "tarvex-catalog: --format takes pot, json, markdown, xmacro, cxx, rust "
     "or python"),
    ("catalog", JSON + ["-Rreg", "disk.err", "-q"], 2,
     "tarvex-catalog: -q after the first file: options come before the files "
     "(for a file of that name, write ./-q)"),
    ("catalog", JSON + ["-Rreg", "--", "disk.err"], 0, ""),
    # tarvex itself, whose messages the others follow.
    ("tarvex", ["-R"], 1, "no directory for -R"),
    ("tarvex", ["-R", "", "disk.err"], 1, "no directory for -R"),
]


def run(program, args, cwd):
    done = subprocess.run([TOOLS[program]] + args, cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stderr.decode("utf-8", "replace")


class CommandLine(unittest.TestCase):
    def test_rows(self):
        with tempfile.TemporaryDirectory() as work:
            for path, text in FILES.items():
                os.makedirs(os.path.join(work, os.path.dirname(path)),
                            exist_ok=True)
                with open(os.path.join(work, path), "w") as f:
                    f.write(text)
            for program, args, status, first in ROWS:
                with self.subTest(program=program, args=args):
                    got_status, err = run(program, args, work)
                    self.assertEqual(got_status, status, err)
                    self.assertEqual(err.split("\n")[0], first, err)
                    if status == 2:
                        self.assertTrue(err.endswith("\nsee --help\n"), err)
                        self.assertIn("\nusage: ", err)


if __name__ == "__main__":
    TOOLS.update(zip(("tarvex", "lint", "catalog"), sys.argv[1:4]))
    del sys.argv[1:4]
    unittest.main(verbosity=2)
