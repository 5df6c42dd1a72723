#!/usr/bin/env python3
"""tarvex-lint --explain with JSON catalogues: the filter over a log fed a
line at a time, the catalogues found through TARVEX_CATALOG_PATH, and the
JSON answer.

Usage: lint_explain.py TARVEX_LINT
"""
import json
import os
import select
import subprocess
import sys
import tempfile
import unittest

LINT = None


def catalogue(name, prefix, code, errors, **extra):
    """A catalogue of one facility; `errors` as (name, number, text, more)."""
    entries = []
    for line, (err, number, text, more) in enumerate(errors, 4):
        entry = {"name": prefix + err, "code": code * 4096 + number,
                 "severity": "ERROR", "args": "", "text": text, "line": line}
        entry.update(more)
        entries.append(entry)
    facility = {"name": name, "prefix": prefix, "code": code,
                "registry": {"file": "reg/tarvex_t", "line": 1},
                "file": name.lower() + ".err", "errors": entries}
    facility.update(extra)
    # One line: each entry's place is line 1.
    return json.dumps({"facilities": [facility]})


FILEIO = catalogue("FileIO", "FIO_", 3, [
    ("NOTFOUND", 0, "file %s not found",
     {"doc": "Check the *path*.", "url": "https://example.org/FIO_NOTFOUND"}),
    ("BADMODE", 1, "bad\nmode", {"deprecated": "FIO_NOTFOUND"}),
    ("OLD", 2, None, {"deprecated": True}),
])
OLDIO = catalogue("OldIO", "OIO_", 3, [("GONE", 0, "gone", {})])


class Work(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, path, text):
        full = os.path.join(self.dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def run_lint(self, args, path=None, stdin=b""):
        env = {"PATH": "/usr/bin:/bin"}
        if path is not None:
            env["TARVEX_CATALOG_PATH"] = path
        p = subprocess.run([LINT] + args, cwd=self.dir, input=stdin,
                           capture_output=True, env=env)
        return p.returncode, p.stdout.decode(), p.stderr.decode()


class Filter(Work):
    # Each line in, and the line that must come out before the next goes in.
    LINES = [
        ("open failed: 12288", 'open failed: 12288 [FIO_NOTFOUND "file %s '
         'not found"; OIO_GONE "gone"]'),
        ("rc=-12289 (0x3001)", 'rc=-12289 [FIO_BADMODE "bad\\nmode" '
         '(deprecated)] (0x3001 [FIO_BADMODE "bad\\nmode" (deprecated)])'),
        ("FIO_OLD raised", "FIO_OLD [12290 (deprecated)] raised"),
        ("x12288 12288x 1228 FIO_OLDER", "x12288 12288x 1228 FIO_OLDER"),
        ("12300 is in two ranges", "12300 [error 12 of facility FileIO; error "
         "12 of facility OldIO] is in two ranges"),
        ("a-12288b", "a-12288b"),
        ("", ""),
    ]

    def test_each_line_comes_back_annotated_before_the_next_is_read(self):
        self.write("fileio.json", FILEIO)
        self.write("oldio.json", OLDIO)
        p = subprocess.Popen(
            [LINT, "-Rnone", "--catalog", "fileio.json", "--catalog",
             "oldio.json", "--explain", "-"], cwd=self.dir,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env={"PATH": "/usr/bin:/bin"})
        try:
            for line, expected in self.LINES:
                with self.subTest(line=line):
                    p.stdin.write(line.encode() + b"\n")
                    p.stdin.flush()
                    ready, _, _ = select.select([p.stdout], [], [], 20)
                    self.assertTrue(ready, "no answer while the input is open")
                    self.assertEqual(p.stdout.readline().decode(),
                                     expected + "\n")
            # A last line without its newline stays without one.
            p.stdin.write(b"end 12288")
            p.stdin.close()
            self.assertEqual(p.stdout.read().decode(),
                             'end 12288 [FIO_NOTFOUND "file %s not found"; '
                             'OIO_GONE "gone"]')
            self.assertEqual(p.wait(timeout=20), 0)
            self.assertEqual(p.stderr.read(), b"")
        finally:
            p.kill()
            p.wait()
            for f in (p.stdin, p.stdout, p.stderr):
                f.close()

    def test_definition_files_count_as_a_catalogue(self):
        # Their deprecations too, as the catalogue made of them has them.
        self.write("reg/tarvex_t", ".define NetIO 5\n")
        self.write("netio.err", ".facility NetIO NET_\n.severity FATAL\n"
                   "DOWN \"network down\"\nOFF \"off\"\n"
                   ".deprecated NET_DOWN\n")
        status, out, err = self.run_lint(
            ["-Rreg", "--explain", "-", "netio.err"],
            stdin=b"NET_DOWN or 20480 or 20482, NET_OFF\n")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, 'NET_DOWN [20480 "network down"] or 20480 '
                         '[NET_DOWN "network down"] or 20482 [error 2 of '
                         'facility NetIO], NET_OFF [20481 "off" '
                         '(deprecated)]\n')


class SearchPath(Work):
    def test_directories_of_the_variable_each_file_once(self):
        self.write("a/fileio.json", FILEIO)
        self.write("a/notes.txt", "not read")
        self.write("b/oldio.json", OLDIO)
        self.write("b/broken.json", '{"facilities": [}')
        status, out, err = self.run_lint(
            ["-Rnone", "--catalog", "a/fileio.json", "--explain", "12288"],
            path="a::b")
        self.assertEqual(status, 0)
        self.assertEqual(
            [line.split(":")[1].strip() for line in out.splitlines()
             if ": error" not in line and "json:" in line],
            ["a/fileio.json", "b/oldio.json"])
        self.assertEqual(
            err, "tarvex-lint: warning: b/broken.json:1:17: not JSON: "
            "expected a value, found '}' (left out)\n")

    def test_unset_variable_reads_only_the_installed_ones(self):
        self.write("a/fileio.json", FILEIO)
        status, out, _ = self.run_lint(["-Rnone", "--explain", "FIO_OLD"])
        self.assertEqual((status, out),
                         (1, "FIO_OLD: no definition file given defines it\n"))
        status, out, _ = self.run_lint(["-Rnone", "--explain", "FIO_OLD"],
                                       path="a")
        self.assertEqual(status, 0)
        self.assertIn("FIO_OLD: a/fileio.json:", out)


class Json(Work):
    def test_answers_for_tools(self):
        self.write("fileio.json", FILEIO)
        self.write("reg/tarvex_t", ".define NetIO 5\n")
        self.write("netio.err", ".facility NetIO NET_\n.severity FATAL\n"
                   "DOWN \"net\\tdown\"\n")
        status, out, err = self.run_lint(
            ["-Rreg", "--catalog", "fileio.json", "--format=json",
             "--explain", "12288", "FIO_BADMODE", "-12290", "20480", "20481",
             "netio.err"])
        self.assertEqual((status, err), (1, ""))
        answers = json.loads(out)["answers"]
        got = {a["question"]: (a["known"], a["matches"]) for a in answers}
        self.assertEqual(list(got), ["12288", "FIO_BADMODE", "-12290",
                                     "20480", "20481"])
        known, [m] = got["12288"]
        self.assertTrue(known)
        self.assertEqual(
            m, {"source": "catalogue", "from": "fileio.json:1",
                "name": "FIO_NOTFOUND", "code": 12288, "facility": "FileIO",
                "facility_code": 3, "number": 0, "severity": "ERROR",
                "args": "", "text": "file %s not found",
                "doc": "Check the *path*.",
                "url": "https://example.org/FIO_NOTFOUND"})
        self.assertEqual(got["FIO_BADMODE"][1][0]["deprecated"],
                         "FIO_NOTFOUND")
        [old] = got["-12290"][1]
        self.assertEqual((old["name"], old["text"], old["deprecated"]),
                         ("FIO_OLD", None, True))
        [down] = got["20480"][1]
        self.assertEqual((down["source"], down["from"], down["name"],
                          down["text"]),
                         ("definition", "netio.err:3", "NET_DOWN",
                          "net\tdown"))
        self.assertEqual(got["20481"], (False, []))


class CommandLine(Work):
    CASES = [
        (["--format=json", "x.err"], "--format=json goes with --explain"),
        (["--catalog", "c.json", "x.err"], "--catalog goes with --explain"),
        (["--catalog"], "--catalog takes a file"),
        (["--explain", "-", "12288"], "--explain - takes no codes or names"),
        (["--format=json", "--explain", "-"],
         "--format=json does not go with --explain -"),
        (["--catalog", "missing.json", "--explain", "1"],
         "missing.json: cannot open"),
    ]

    def test_refused(self):
        for args, message in self.CASES:
            with self.subTest(args=args):
                status, out, err = self.run_lint(args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)


if __name__ == "__main__":
    LINT = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=1)
