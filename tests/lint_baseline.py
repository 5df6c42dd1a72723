#!/usr/bin/env python3
"""tarvex-lint --baseline: changes made to a fixture, checked against the
catalogue that the real tarvex-catalog wrote from the fixture before them.

Each case starts from the fixture in a fresh directory, writes base.json with
`tarvex-catalog -Rreg --format=json fileio.err netio.err`, makes its change
and runs `tarvex-lint -Rreg --baseline base.json` on the files; standard error
and the exit status must be exactly as written here, standard output empty.
Then baselines that are no catalogue: a wrong command line, reported alone.

Usage: lint_baseline.py TARVEX_LINT TARVEX_CATALOG
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

LINT = None
CATALOG = None

FIXTURE = {
    "reg/tarvex_t": ".define FileIO 3\n.define NetIO 4\n.define Storage 5\n",
    "fileio.err": ".facility FileIO FIO_\n"
                  ".severity ERROR\n"
                  "NOTFOUND s \"file %s not found\"\n"
                  "BADMODE \"bad open mode\"\n"
                  ".severity WARNING\n"
                  "SHORTREAD d \"short read at record %d\"\n",
    "netio.err": ".facility NetIO NET_\n"
                 ".severity FATAL\n"
                 "DOWN \"network down\"\n"
                 ".severity INFO\n"
                 "RETRY d \"retry %d\"\n",
}
FILES = ["fileio.err", "netio.err"]

# Where the catalogue puts the entries: FileIO at line 3, its codes at 10 to
# 12; NetIO at 15, its codes at 22 and 23.


def replace(path, old, new):
    """A change: `old` in the fixture's file replaced by `new`."""
    return lambda files: files.update({path: files[path].replace(old, new, 1)})


def add(path, text):
    return lambda files: files.update({path: files.get(path, "") + text})


def each(*changes):
    def change(files):
        for c in changes:
            c(files)
    return change


def unchanged(files):
    pass


# Name, change, options before the files, files (None: both), stderr, status.
CASES = [
    ("unchanged", unchanged, [], None, "", 0),
    ("line removed in the middle", replace("fileio.err", "BADMODE \"bad open mode\"\n", ""), [], None,
     "fileio.err:5:1: error: 'FIO_BADMODE' of the baseline (12289) is gone: programs that use it no "
     "longer compile; keep its line where it was, also for an error no longer raised\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:5:1: error: 'FIO_SHORTREAD' is 12289, but 12290 in the baseline: a code line was "
     "removed above it\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n", 1),
    ("two lines removed above the last", replace(
        "fileio.err", "NOTFOUND s \"file %s not found\"\nBADMODE \"bad open mode\"\n", ""), [], None,
     "fileio.err:4:1: error: 'FIO_NOTFOUND' of the baseline (12288) is gone: programs that use it no "
     "longer compile; keep its line where it was, also for an error no longer raised\n"
     "base.json:10:9: note: the baseline's entry, written from fileio.err:3\n"
     "fileio.err:4:1: error: 'FIO_BADMODE' of the baseline (12289) is gone: programs that use it no "
     "longer compile; keep its line where it was, also for an error no longer raised\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:4:1: error: 'FIO_SHORTREAD' is 12288, but 12290 in the baseline: 2 code lines were "
     "removed above it\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n", 1),
    ("line inserted above", replace("fileio.err", "BADMODE", "READONLY \"read-only file\"\nBADMODE"),
     [], None,
     "fileio.err:4:1: error: 12289 is 'FIO_READONLY', but 'FIO_BADMODE' in the baseline: a program or "
     "log that holds the number now means another error; add new codes after the last one\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:5:1: error: 'FIO_BADMODE' is 12290, but 12289 in the baseline: a code line was "
     "inserted above it\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:7:1: error: 'FIO_SHORTREAD' is 12291, but 12290 in the baseline: a code line was "
     "inserted above it\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n", 1),
    # The numbers alone cannot say which line moved: not "inserted above".
    ("line moved below the next", replace(
        "fileio.err", "NOTFOUND s \"file %s not found\"\nBADMODE \"bad open mode\"\n",
        "BADMODE \"bad open mode\"\nNOTFOUND s \"file %s not found\"\n"), [], None,
     "fileio.err:3:1: error: 'FIO_BADMODE' is 12288, but 12289 in the baseline: its line moved, or "
     "other lines moved across it\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:4:1: error: 'FIO_NOTFOUND' is 12289, but 12288 in the baseline: its line moved, or "
     "other lines moved across it\n"
     "base.json:10:9: note: the baseline's entry, written from fileio.err:3\n", 1),
    ("lines inserted and removed above", each(
        replace("fileio.err", "NOTFOUND s \"file %s not found\"\n", ""),
        replace("fileio.err", ".severity WARNING", "A \"a\"\nB \"b\"\n.severity WARNING")),
     [], None,
     "fileio.err:3:1: error: 'FIO_NOTFOUND' of the baseline (12288) is gone: programs that use it no "
     "longer compile; keep its line where it was, also for an error no longer raised\n"
     "base.json:10:9: note: the baseline's entry, written from fileio.err:3\n"
     "fileio.err:3:1: error: 'FIO_BADMODE' is 12288, but 12289 in the baseline: a code line was "
     "removed above it\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:4:1: error: 12289 is 'FIO_A', but 'FIO_BADMODE' in the baseline: a program or log "
     "that holds the number now means another error; add new codes after the last one\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:5:1: error: 12290 is 'FIO_B', but 'FIO_SHORTREAD' in the baseline: a program or log "
     "that holds the number now means another error; add new codes after the last one\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n"
     "fileio.err:7:1: error: 'FIO_SHORTREAD' is 12291, but 12290 in the baseline: 2 code lines were "
     "inserted and a code line was removed above it\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n", 1),
    ("name changed", replace("fileio.err", "BADMODE", "BADOPENMODE"), [], None,
     "fileio.err:4:1: error: 'FIO_BADMODE' of the baseline (12289) is gone: programs that use it no "
     "longer compile; keep its line where it was, also for an error no longer raised\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
     "fileio.err:4:1: error: 12289 is 'FIO_BADOPENMODE', but 'FIO_BADMODE' in the baseline: a program "
     "or log that holds the number now means another error; add new codes after the last one\n"
     "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n", 1),
    ("argument word changed", replace("fileio.err", "NOTFOUND s \"file %s", "NOTFOUND d \"file %d"),
     [], None,
     "fileio.err:3:10: error: argument word of 'FIO_NOTFOUND' is 'd', but 's' in the baseline: "
     "callers pass other arguments\n"
     "base.json:10:9: note: the baseline's entry, written from fileio.err:3\n"
     "fileio.err:3:12: warning: conversions of the text of 'FIO_NOTFOUND' changed from '%s' to '%d': "
     "callers' arguments and the translations made for the baseline no longer fit it\n"
     "base.json:10:9: note: the baseline's entry, written from fileio.err:3\n", 1),
    # INFORMATION is INFO: the same severity.
    ("severity changed", each(replace("fileio.err", ".severity WARNING", ".severity ERROR"),
                              replace("netio.err", ".severity INFO", ".severity INFORMATION")),
     [], None,
     "fileio.err:6:1: warning: severity of 'FIO_SHORTREAD' is ERROR (-3), but WARNING (-2) in the "
     "baseline\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n", 0),
    ("severity changed, with --werror",
     replace("netio.err", ".severity FATAL", ".severity Fatal"), ["--werror"], None,
     "netio.err:2:11: warning: unknown severity 'Fatal' is taken as SUCCESS (0); did you mean "
     "'FATAL'?\n"
     "netio.err:3:1: warning: severity of 'NET_DOWN' is Fatal (0), but FATAL (-4) in the baseline\n"
     "base.json:22:9: note: the baseline's entry, written from netio.err:3\n", 1),
    # Widths and flags change the look, not the arguments.
    ("text changed with the same conversions",
     each(replace("fileio.err", "short read at record %d", "short read at record %5d"),
          replace("netio.err", "network down", "the network is down")), [], None, "", 0),
    ("text changed with other conversions",
     replace("fileio.err", "short read at record %d", "short read"), [], None,
     "fileio.err:6:11: warning: argument word 'd' does not match the text, which has no conversions: they want ''\n"
     "fileio.err:6:13: warning: conversions of the text of 'FIO_SHORTREAD' changed from '%d' to none: "
     "callers' arguments and the translations made for the baseline no longer fit it\n"
     "base.json:12:9: note: the baseline's entry, written from fileio.err:6\n", 0),
    ("registry code changed", replace("reg/tarvex_t", "FileIO 3", "FileIO 7"), [], None,
     "reg/tarvex_t:1:9: error: facility 'FileIO' has code 7, but 3 in the baseline: every error code "
     "of it changes\n"
     "base.json:3:5: note: the baseline's entry of 'FileIO'\n", 1),
    ("short name changed", replace("fileio.err", "FIO_", "FILE_"), [], None,
     "fileio.err:1:11: error: short name of facility 'FileIO' is 'FILE_', but 'FIO_' in the baseline: "
     "every macro name of it changes\n"
     "base.json:3:5: note: the baseline's entry of 'FileIO'\n", 1),
    ("codes appended at the end",
     each(add("fileio.err", "TRUNCATED \"file truncated\"\n"),
          add("netio.err", ".severity ERROR\nREFUSED \"connection refused\"\n")),
     [], None, "", 0),
    ("a new facility", add("storage.err", ".facility Storage STO_\n.severity ERROR\nFULL \"full\"\n"),
     ["--baseline-all"], ["fileio.err", "netio.err", "storage.err"], "", 0),
    ("a facility not given", unchanged, [], ["fileio.err"], "", 0),
    ("a facility not given, with --baseline-all", unchanged, ["--baseline-all"], ["fileio.err"],
     "base.json:15:5: error: facility 'NetIO' of the baseline is defined in none of the files given: "
     "every code of it is gone\n", 1),
    # Another project's catalogue, or one whose files were all left out.
    ("no facility in common", add("storage.err", ".facility Storage STO_\n.severity ERROR\nFULL \"full\"\n"),
     [], ["storage.err"],
     "base.json:3:5: error: the baseline shares no facility with the files given (it has 'FileIO', "
     "'NetIO'): it is another project's, or their files are not given; --baseline-partial where "
     "that is meant\n", 1),
    ("no facility in common, with --baseline-partial",
     add("storage.err", ".facility Storage STO_\n.severity ERROR\nFULL \"full\"\n"),
     ["--baseline-partial"], ["storage.err"], "", 0),
    # Every facility of the release gone is said of each, not as unrelated.
    ("no facility in common, with --baseline-all",
     add("storage.err", ".facility Storage STO_\n.severity ERROR\nFULL \"full\"\n"),
     ["--baseline-all"], ["storage.err"],
     "base.json:3:5: error: facility 'FileIO' of the baseline is defined in none of the files given: "
     "every code of it is gone\n"
     "base.json:15:5: error: facility 'NetIO' of the baseline is defined in none of the files given: "
     "every code of it is gone\n", 1),
    # A facility that moved to another file is still the same facility.
    ("a facility moved to another file", lambda files: files.update(
        {"network.err": files.pop("netio.err")}),
     ["--baseline-all"], ["fileio.err", "network.err"], "", 0),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())


def run(work, args):
    proc = subprocess.run([LINT] + args, cwd=work, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def catalogue(work):
    """The baseline, written by the real tarvex-catalog from the fixture."""
    with open(os.path.join(work, "base.json"), "wb") as out:
        subprocess.run([CATALOG, "-Rreg", "--format=json"] + FILES, cwd=work,
                       stdout=out, check=True)


class Changes(unittest.TestCase):
    maxDiff = None

    def test_changes(self):
        for name, change, options, files, want_err, want_status in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
                write(work, FIXTURE)
                catalogue(work)
                changed = dict(FIXTURE)
                change(changed)
                for path in set(FIXTURE) - set(changed):
                    os.remove(os.path.join(work, path))
                write(work, changed)
                status, out, err = run(work, ["-Rreg", "--baseline", "base.json"] + options +
                                       (files or FILES))
                self.assertEqual(err, want_err)
                self.assertEqual(status, want_status)
                self.assertEqual(out, "")

    def test_deprecated_code_reused(self):
        """A code that the baseline marks deprecated is never to be reused:
        the error says so; a deprecated code kept as it was is no change."""
        deprecated = dict(FIXTURE)
        deprecated["fileio.err"] = FIXTURE["fileio.err"].replace(
            "BADMODE \"bad open mode\"\n", "BADMODE \"bad open mode\"\n.deprecated FIO_NOTFOUND\n")
        reused = dict(FIXTURE)
        reused["fileio.err"] = FIXTURE["fileio.err"].replace("BADMODE \"bad open", "READONLY \"read-only")
        cases = [
            ("kept", deprecated, "", 0),
            ("reused", reused,
             "fileio.err:4:1: error: 'FIO_BADMODE' of the baseline (12289) is gone: programs that use it no "
             "longer compile; keep its line where it was, also for an error no longer raised\n"
             "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n"
             "fileio.err:4:1: error: 12289 is 'FIO_READONLY', but 'FIO_BADMODE' in the baseline, deprecated "
             "there and never to be reused: a program or log that holds the number now means another "
             "error; add new codes after the last one\n"
             "base.json:11:9: note: the baseline's entry, written from fileio.err:4\n", 1),
        ]
        for name, files, want_err, want_status in cases:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
                write(work, deprecated)
                catalogue(work)
                write(work, files)
                status, out, err = run(work, ["-Rreg", "--baseline", "base.json"] + FILES)
                self.assertEqual(err, want_err)
                self.assertEqual(status, want_status)

    def test_sarif(self):
        """The rule of each result, and its note as a related location in the
        baseline: the code name where it stands, the baseline's entry from
        its brace to past its end."""
        with tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
            write(work, FIXTURE)
            catalogue(work)
            write(work, {"fileio.err": FIXTURE["fileio.err"].replace("BADMODE \"bad open mode\"\n", "")})
            status, out, err = run(work, ["-Rreg", "--format=sarif", "--baseline=base.json"] + FILES)
            self.assertEqual((status, err), (1, ""))
            results = json.loads(out)["runs"][0]["results"]
            self.assertEqual(
                [(r["ruleId"], r["level"], r["locations"][0]["physicalLocation"]["region"],
                  [(rel["physicalLocation"]["artifactLocation"]["uri"],
                    rel["physicalLocation"]["region"]) for rel in r["relatedLocations"]])
                 for r in results],
                [("TL504", "error", {"startLine": 5, "startColumn": 1, "endColumn": 10},
                  [("base.json", {"startLine": 11, "startColumn": 9, "endColumn": 116})]),
                 ("TL503", "error", {"startLine": 5, "startColumn": 1, "endColumn": 10},
                  [("base.json", {"startLine": 12, "startColumn": 9, "endColumn": 131})])])


# The lines after the problem on a wrong command line.
USAGE = ("usage: tarvex-lint [options] [definition-file...]\n"
         "       tarvex-lint [-R dir] --explain CODE|NAME... [definition-file...]\n"
         "see --help\n")

FACILITY = ('{"name": "FileIO", "prefix": "FIO_", "code": 3, '
            '"registry": {"file": "reg/tarvex_t", "line": 1}, "file": "fileio.err", "errors": [%s]}')
ERROR = '{"name": "FIO_NOTFOUND", "code": 12288, "severity": "ERROR", "args": "s", "text": "t", "line": 3}'


def entry(short, number, **fields):
    """An error of FileIO as ERROR is, named FIO_`short`, of code `number`,
    with its fields changed: a value None leaves the field out, others are
    written as they are."""
    error = dict(json.loads(ERROR), name="FIO_" + short, code=number)
    return "{" + ", ".join('"%s": %s' % (k, fields.get(k, json.dumps(v)))
                           for k, v in error.items() if fields.get(k, "") is not None) + "}"


def one_error(**fields):
    """The catalogue of FileIO with one error, ERROR with its fields changed."""
    return '{"facilities": [\n' + FACILITY % entry("NOTFOUND", 12288, **fields) + "]}\n"


def entries(*errors, at):
    """The catalogue of FileIO with `errors`, and the place of the one
    whose index is `at`, as a problem there starts."""
    column = len(FACILITY.split("%s")[0]) + sum(len(e) + 2 for e in errors[:at]) + 1
    return ('{"facilities": [\n' + FACILITY % ", ".join(errors) + "]}\n").encode(), ":2:%d: " % column


def first_problem(errors, at, what):
    content, place = entries(*errors, at=at)
    return content, place + what


A, B = entry("A", 12288), entry("B", 12289)

# Contents of base.json, and the problem after "tarvex-lint: base.json".
BAD = [
    # A name listed again is reported where it is, before what is wrong
    # with the entries after it, and after what is wrong with those before.
    first_problem([A, B, entry("A", 12290), entry("C", "\"x\"")], 2, "'FIO_A' is listed twice"),
    first_problem([A, B, entry("B", 12290), entry("A", 12291)], 2, "'FIO_B' is listed twice"),
    first_problem([A, B, entry("A", 12290), entry("B", 12291)], 2, "'FIO_A' is listed twice"),
    first_problem([A, entry("B", 12288), entry("A", 12290)], 1, "'FIO_B': code 12288 is listed twice"),
    first_problem([A, entry("B", 12289, text=None), entry("A", 12290)], 1, "'FIO_B' has no 'text'"),
    first_problem([A, B, entry("A", 12289)], 2, "'FIO_A' is listed twice"),
    first_problem([A, B, entry("A", 12290), entry("C", 12291, name='"C"')], 2,
                  "'FIO_A' is listed twice"),
    (b"", ":1:1: not JSON: expected a value, found the end of the file"),
    (b"facilities: []\n", ":1:1: not JSON: expected a value, found 'f'"),
    (b'{"facilities": [],}', ":1:19: not JSON: expected a string that names a field, found '}'"),
    (b'{"facilities": []} []', ":1:20: not JSON: more after the end of the document"),
    (b'{"facilities": [01]}', ":1:17: not JSON: a number with a leading zero"),
    (b'{"facilities": ["\t"]}', ":1:18: not JSON: a control character in a string: byte 0x09"),
    (b'{"facilities": ["\\x"]}', ":1:18: not JSON: an unknown escape '\\x'"),
    (b'{"facilities": [],\n "note": "\\ud800"}',
     ":2:11: not JSON: a lone surrogate '\\ud800', which is no character"),
    (b'{"facilities": ["abc', ":1:21: not JSON: a string that does not end"),
    (b'{"facilities": [], "facilities": []}', ":1:20: not JSON: field 'facilities' is given twice"),
    (b"[" * 300 + b"]" * 300, ":1:201: not JSON: nested too deeply"),
    (b'{"facilities": [],\n "x": "caf\xe9"}', ":2:11: not UTF-8"),
    (b'{"facilities": [],\n "x": "\xef\xbb\xbf\xed\xa0\x80"}', ":2:9: not UTF-8"),
    (b"[]", ":1:1: the catalogue is not an object"),
    (b'{"facility": []}', ":1:1: the catalogue has no 'facilities'"),
    (b'{"facilities": {}}', ":1:16: the catalogue: 'facilities' is not an array"),
    (b'{"facilities": [3]}', ":1:17: facility 1 is not an object"),
    ((FACILITY % "").replace(', "errors": []', "").join(['{"facilities": [\n', "]}"]).encode(),
     ":2:1: facility 'FileIO' has no 'errors'"),
    ((FACILITY % "").replace('"code": 3', '"code": "3"').join(['{"facilities": [\n', "]}"]).encode(),
     ":2:46: facility 'FileIO': 'code' is not a number"),
    ((FACILITY % "").replace('"line": 1', '"line": 0').join(['{"facilities": [\n', "]}"]).encode(),
     ":2:94: facility 'FileIO''s registry: 'line' 0 is not from 1 to %d" % (2**63 - 1)),
    ((FACILITY % ", ".join([ERROR, ERROR])).join(['{"facilities": [\n', "]}"]).encode(),
     ":2:230: 'FIO_NOTFOUND' is listed twice"),
    (one_error(code="12288.0").encode(), ":2:164: 'FIO_NOTFOUND': 'code' 12288.0 is not an integer"),
    (one_error(code="1.2288e4").encode(), ":2:164: 'FIO_NOTFOUND': 'code' 1.2288e4 is not an integer"),
    (one_error(code="99").encode(), ":2:164: 'FIO_NOTFOUND': 'code' 99 is not from 12288 to 16383"),
    (one_error(code=None).encode(), ":2:131: 'FIO_NOTFOUND' has no 'code'"),
    (one_error(severity='"error"').encode(), ":2:183: 'FIO_NOTFOUND': 'error' is no severity name"),
    (one_error(severity='""').encode(), ":2:183: 'FIO_NOTFOUND': '' is no severity name"),
    (one_error(severity="-5").encode(), ":2:183: 'FIO_NOTFOUND': 'severity' -5 is not from -4 to 0"),
    (one_error(severity="[]").encode(),
     ":2:183: 'FIO_NOTFOUND': 'severity' is neither a severity name nor a number"),
    (one_error(text="3").encode(), ":2:213: 'FIO_NOTFOUND': 'text' is neither a string nor null"),
    (one_error(args="null").encode(), ":2:200: 'FIO_NOTFOUND': 'args' is not a string"),
    (one_error(name='"NOTFOUND"').encode(),
     ":2:131: 'NOTFOUND' does not start with the facility's prefix 'FIO_'"),
]


class BadBaselines(unittest.TestCase):
    """A wrong command line: one message, status 2, and nothing else
    checked, although the definition file has an error of its own."""

    def test_bad(self):
        for content, problem in BAD:
            with self.subTest(problem), tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
                write(work, FIXTURE)
                write(work, {"base.json": content, "broken.err": ".severity ERROR\n"})
                status, out, err = run(work, ["-Rreg", "--baseline", "base.json", "fileio.err", "broken.err"])
                self.assertEqual(err, "tarvex-lint: base.json" + problem + "\n" + USAGE)
                self.assertEqual((status, out), (2, ""))

    def test_endless_streams(self):
        """A stream that never ends is refused at the first byte that no
        JSON document can begin or continue with, not read until memory
        runs out; the run is bounded so that a regression fails, not hangs."""
        for path, problem in [("/dev/zero", ":1:1: not JSON: expected a value, found byte 0x00")]:
            with self.subTest(path), tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
                write(work, FIXTURE)
                proc = subprocess.run([LINT, "-Rreg", "--baseline", path, "fileio.err"], cwd=work,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual(proc.stderr.decode(), "tarvex-lint: " + path + problem + "\n" + USAGE)
                self.assertEqual((proc.returncode, proc.stdout), (2, b""))

    def test_missing_file(self):
        with tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
            write(work, FIXTURE)
            status, out, err = run(work, ["-Rmissing", "--baseline", "base.json", "fileio.err"])
            self.assertEqual(err, "tarvex-lint: base.json: cannot open: No such file or directory\n" + USAGE)
            self.assertEqual((status, out), (2, ""))

    def test_empty_catalogue(self):
        """No facility: nothing to compare, also with --baseline-all; fields
        that the schema does not name are left alone."""
        with tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
            write(work, FIXTURE)
            write(work, {"base.json": '{"facilities": [], "version": {"of": [1, true, null]}}'})
            self.assertEqual(run(work, ["-Rreg", "--baseline", "base.json", "--baseline-all"] + FILES),
                             (0, "", ""))

    def test_options(self):
        with tempfile.TemporaryDirectory(prefix="tarvex-baseline-") as work:
            write(work, FIXTURE)
            for args, problem in [
                    (["--baseline"], "--baseline takes a file"),
                    (["--baseline="], "--baseline takes a file"),
                    (["--baseline-all", "fileio.err"], "--baseline-all goes with --baseline"),
                    (["--baseline-partial", "fileio.err"], "--baseline-partial goes with --baseline"),
                    (["--baseline", "b.json", "--baseline-all", "--baseline-partial", "fileio.err"],
                     "--baseline-all does not go with --baseline-partial"),
                    (["--baseline", "b.json", "--explain", "12288", "fileio.err"],
                     "--baseline does not go with --explain")]:
                with self.subTest(args):
                    self.assertEqual(run(work, args), (2, "", "tarvex-lint: " + problem + "\n" + USAGE))


if __name__ == "__main__":
    LINT, CATALOG = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
