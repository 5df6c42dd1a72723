#!/usr/bin/env python3
"""tarvex-lint --format=sarif: the document read as JSON, field by field.

Each test runs the real tarvex-lint in a fresh directory on a small fixture
and compares the SARIF document with what the same run writes as text.

Usage: lint_sarif.py TARVEX_LINT MAN_PAGE README
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

LINT = None
MAN_PAGE = None
README = None

# Several kinds of fault: the registry's and the definition files'; one with
# a related location in another file; a byte that is not UTF-8.
FAULTY = {
    "reg/tarvex_t": b".define Disk 3\n.define Net 3\n# sites\n.define Disk 4\n",
    "defs/disk.err": b".facility Disk D_\n.severity ERROR\n"
                     b"FULL \"disk %s full\"\n.severity Fatal\n"
                     b"GONE \"gone??/\"\n.caf\xe9\n",
    "other.err": b".facility Disk O_\n.severity ERROR\nA \"a\"\n",
}
FAULTY_ARGS = ["-Rreg", "defs/disk", "other", "missing"]

# ruleId, level, uri, startLine of each result, in the order of the text.
FAULTY_RESULTS = [
    ("TL402", "warning", "defs/disk.err", 1),
    ("TL407", "warning", "defs/disk.err", 1),
    ("TL403", "warning", "defs/disk.err", 3),
    ("TL404", "warning", "defs/disk.err", 4),
    ("TL305", "error", "defs/disk.err", 5),
    ("TL405", "warning", "defs/disk.err", 6),
    ("TL001", "error", "missing.err", 1),
    ("TL311", "error", "other.err", 1),
    ("TL101", "error", "reg/tarvex_t", 2),
    ("TL108", "note", "reg/tarvex_t", 3),
    ("TL102", "error", "reg/tarvex_t", 4),
]

CLEAN = {
    "reg/tarvex_t": b".define Disk 3\n",
    "disk.err": b".facility Disk D_\n.severity ERROR\nFULL s \"disk %s full\"\n",
}

WARNED = {
    "reg/tarvex_t": b".define Disk 3\n",
    "disk.err": b".facility Disk D_\n.severity Fatal\nFULL s \"disk %s full\"\n",
}


def run(files, args):
    """Runs tarvex-lint on `files` in a fresh directory: status, out, err."""
    with tempfile.TemporaryDirectory(prefix="tarvex-sarif-") as work:
        for path, data in files.items():
            full = os.path.join(work, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        proc = subprocess.run([LINT] + [a.replace("@", work) for a in args],
                              cwd=work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return proc.returncode, proc.stdout, proc.stderr, work


def sarif(files, args):
    """The SARIF run, its document parsed; also the same run as text."""
    status, out, err, work = run(files, ["--format=sarif"] + args)
    gnu_status, gnu_out, gnu_err, _ = run(files, args)
    doc = json.loads(out.decode("utf-8"))  # strict: the bytes must be UTF-8
    return doc, status, err, gnu_status, gnu_err


def text_lines(gnu_err):
    """(path, line, kind, text) of each diagnostic line written as text."""
    lines = []
    for line in gnu_err.decode("utf-8", "replace").splitlines():
        m = re.match(r"^(.*?):(\d+): (error|warning|note): (.*)$", line)
        assert m, "not a diagnostic line: %r" % line
        lines.append((m.group(1), int(m.group(2)), m.group(3), m.group(4)))
    return lines


def where(location):
    physical = location["physicalLocation"]
    return (physical["artifactLocation"]["uri"],
            physical["region"]["startLine"])


class Document(unittest.TestCase):
    def test_faults_are_results_with_rule_level_text_and_place(self):
        doc, status, err, gnu_status, gnu_err = sarif(FAULTY, FAULTY_ARGS)
        self.assertEqual(status, 1)
        self.assertEqual(status, gnu_status)
        self.assertEqual(err, b"")
        self.assertEqual(doc["version"], "2.1.0")
        self.assertIn("sarif-schema-2.1.0.json", doc["$schema"])
        self.assertEqual(len(doc["runs"]), 1)
        results = doc["runs"][0]["results"]
        self.assertEqual([(r["ruleId"], r["level"]) + where(r["locations"][0])
                          for r in results], FAULTY_RESULTS)
        for r in results:
            self.assertEqual(len(r["locations"]), 1)
        # The text of each result and note is the one the text format writes.
        seen = []
        for r in results:
            uri, line = where(r["locations"][0])
            seen.append((uri, line, r["level"], r["message"]["text"]))
            for note in r.get("relatedLocations", []):
                uri, line = where(note)
                seen.append((uri, line, "note", note["message"]["text"]))
        self.assertEqual(seen, text_lines(gnu_err))

    def test_other_definition_is_a_related_location(self):
        doc, _, _, _, _ = sarif(FAULTY, FAULTY_ARGS)
        by_rule = {r["ruleId"]: r for r in doc["runs"][0]["results"]}
        related = by_rule["TL311"]["relatedLocations"]
        self.assertEqual([where(n) + (n["message"]["text"],) for n in related],
                         [("defs/disk.err", 1, "the other definition is here")])
        related = by_rule["TL101"]["relatedLocations"]
        self.assertEqual([where(n) for n in related], [("reg/tarvex_t", 1)])
        self.assertNotIn("relatedLocations", by_rule["TL305"])

    def test_bytes_that_are_not_utf8_are_replaced(self):
        doc, _, _, _, _ = sarif(FAULTY, FAULTY_ARGS)
        by_rule = {r["ruleId"]: r for r in doc["runs"][0]["results"]}
        self.assertEqual(by_rule["TL405"]["message"]["text"],
                         "unknown directive '.caf\ufffd' is ignored")

    def test_tool_and_rules(self):
        doc, _, _, _, _ = sarif(FAULTY, FAULTY_ARGS)
        driver = doc["runs"][0]["tool"]["driver"]
        version = subprocess.run([LINT, "--version"], stdout=subprocess.PIPE,
                                 check=True).stdout.decode().split()[1]
        self.assertEqual((driver["name"], driver["version"]),
                         ("tarvex-lint", version))
        rules = driver["rules"]
        ids = [r["id"] for r in rules]
        self.assertEqual(len(ids), len(set(ids)), "an identifier twice")
        names = [r["name"] for r in rules]
        self.assertEqual(len(names), len(set(names)), "a name twice")
        with open(MAN_PAGE, encoding="utf-8") as f:
            man = f.read().replace("\\-", "-")
        for r in rules:
            with self.subTest(rule=r["id"]):
                self.assertIn(".BR %s \" %s (%s)\"" % (
                    r["id"], r["name"], r["defaultConfiguration"]["level"]),
                    man, "rule not documented as it is")
                self.assertTrue(r["shortDescription"]["text"])
        for result in doc["runs"][0]["results"]:
            rule = rules[result["ruleIndex"]]
            self.assertEqual(rule["id"], result["ruleId"])
            self.assertEqual(rule["defaultConfiguration"]["level"],
                             result["level"])

    def test_clean_input_has_no_results(self):
        doc, status, err, gnu_status, gnu_err = sarif(CLEAN, ["-Rreg", "disk"])
        self.assertEqual((status, gnu_status, err, gnu_err), (0, 0, b"", b""))
        run = doc["runs"][0]
        self.assertEqual(run["results"], [])
        self.assertEqual(run["invocations"], [{"executionSuccessful": True}])

    def test_exit_status_as_without_it_werror_included(self):
        for args, want in ((["-Rreg", "disk"], 0),
                           (["--werror", "-Rreg", "disk"], 1),
                           (["-Werror", "-Rreg", "disk"], 1)):
            with self.subTest(args=args):
                doc, status, err, gnu_status, _ = sarif(WARNED, args)
                self.assertEqual((status, gnu_status, err), (want, want, b""))
                self.assertEqual([r["level"] for r in doc["runs"][0]["results"]],
                                 ["warning"])

    def test_paths_as_given(self):
        files = dict(CLEAN)
        files["a dir/x:y%.err"] = CLEAN["disk.err"]
        doc, _, _, _, _ = sarif(files, ["-Rreg", "a dir/x:y%", "@/disk"])
        uris = sorted({where(loc)[0] for r in doc["runs"][0]["results"]
                       for loc in r["locations"] + r.get("relatedLocations", [])})
        self.assertEqual(len(uris), 2, uris)
        self.assertEqual(uris[0], "a%20dir/x%3Ay%25.err")
        self.assertTrue(uris[1].startswith("file:///") and
                        uris[1].endswith("/disk.err"), uris[1])

    def test_left_out_diagnostics_are_a_notification(self):
        body = b"".join(b".unknown%d\n" % i for i in range(1003))
        files = dict(CLEAN)
        files["many.err"] = b".facility Disk M_\n" + body
        doc, status, _, gnu_status, _ = sarif(files, ["-Rreg", "many"])
        self.assertEqual((status, gnu_status), (1, 1))
        run = doc["runs"][0]
        self.assertEqual(len(run["results"]), 1000)
        notes = run["invocations"][0]["toolExecutionNotifications"]
        self.assertEqual([(n["level"], n["message"]["text"],
                           n["locations"][0]["physicalLocation"]
                           ["artifactLocation"]["uri"]) for n in notes],
                         [("note", "4 more diagnostics not shown; --all "
                           "shows every one", "many.err")])

    def test_gnu_is_the_default(self):
        plain = run(FAULTY, FAULTY_ARGS)[:3]
        for form in (["--format=gnu"], ["--format", "gnu"]):
            with self.subTest(form=form):
                self.assertEqual(run(FAULTY, form + FAULTY_ARGS)[:3], plain)
        self.assertEqual(plain[1], b"")

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_a_document_not_written_is_a_failure(self):
        with tempfile.TemporaryDirectory(prefix="tarvex-sarif-") as work:
            os.makedirs(os.path.join(work, "reg"))
            for path, data in CLEAN.items():
                with open(os.path.join(work, path), "wb") as f:
                    f.write(data)
            with open("/dev/full", "wb") as full:
                proc = subprocess.run([LINT, "--format=sarif", "-Rreg", "disk"],
                                      cwd=work, stdout=full,
                                      stderr=subprocess.PIPE)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr, b"tarvex-lint: cannot write the SARIF "
                         b"document: No space left on device\n")

    def test_explain_refuses_it(self):
        status, out, err, _ = run(CLEAN, ["--format=sarif", "-Rreg",
                                          "--explain", "12288"])
        self.assertEqual((status, out), (2, b""))
        self.assertIn(b"--format=sarif does not go with --explain", err)

    def test_unknown_format(self):
        for arg in ("--format=json", "--format=", "--format"):
            with self.subTest(arg=arg):
                status, out, err, _ = run(CLEAN, [arg, "-Rreg", "disk"])
                self.assertEqual((status, out), (2, b""))
                self.assertIn(b"--format takes gnu or sarif", err)


class ReadmeExample(unittest.TestCase):
    """The README's command for CI code scanning, run as written on two
    good files in errors/ (with the registry of the test for /etc): no
    result, status 0."""

    def test_clean(self):
        with open(README, encoding="utf-8") as f:
            commands = re.findall(r"`(tarvex-lint --format=sarif [^`]*)`", f.read())
        self.assertEqual(len(commands), 1, commands)
        files = {
            "reg/tarvex_t": b".define Disk 3\n.define Net 4\n",
            "errors/disk.err": CLEAN["disk.err"],
            "errors/net.err": b".facility Net N_\n.severity ERROR\nDOWN \"down\"\n",
        }
        with tempfile.TemporaryDirectory(prefix="tarvex-sarif-") as work:
            for path, data in files.items():
                os.makedirs(os.path.join(work, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(work, path), "wb") as f:
                    f.write(data)
            command = commands[0].replace("tarvex-lint", shlex.quote(LINT), 1)
            command = command.replace("-R /etc", "-R reg")
            proc = subprocess.run(command, shell=True, cwd=work, stderr=subprocess.PIPE)
            self.assertEqual((proc.returncode, proc.stderr), (0, b""))
            with open(os.path.join(work, "lint.sarif"), encoding="utf-8") as f:
                self.assertEqual(json.load(f)["runs"][0]["results"], [])


if __name__ == "__main__":
    LINT, MAN_PAGE, README = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
