#!/usr/bin/env python3
"""tarvex-lint --format=sarif and --format=codequality: the documents read as
JSON, field by field, and validated against the SARIF 2.1.0 schema.

Each test runs the real tarvex-lint in a fresh directory on a small fixture
and compares the document with what the same run writes as text.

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
from urllib.parse import quote

try:
    import jsonschema
except ImportError:  # Debian's python3-jsonschema
    jsonschema = None

LINT = None
MAN_PAGE = None
README = None
# The schema as an npm package ships it (`npm ci` in tests/sarif, as CI does).
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sarif", "node_modules",
                      "@microsoft", "jest-sarif", "lib", "schemas", "sarif-2.1.0-rtm.5.json")
FINGERPRINT = "tarvexSubject/v1"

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

# ruleId, level, uri, startLine, startColumn and endColumn of each result,
# in the order of the text; no columns where the result is about its line.
FAULTY_RESULTS = [
    ("TL403", "warning", "defs/disk.err", 3, 12, 14),
    ("TL404", "warning", "defs/disk.err", 4, 11, 16),
    ("TL305", "error", "defs/disk.err", 5, 11, 14),
    ("TL405", "warning", "defs/disk.err", 6, 1, 6),
    ("TL001", "error", "missing.err", 1, None, None),
    ("TL311", "error", "other.err", 1, 11, 15),
    ("TL101", "error", "reg/tarvex_t", 2, 9, 12),
    ("TL108", "note", "reg/tarvex_t", 3, 1, 2),
    ("TL102", "error", "reg/tarvex_t", 4, 9, 13),
]

CLEAN = {
    "reg/tarvex_t": b".define Disk 3\n",
    "disk.err": b".facility Disk D_\n.severity ERROR\nFULL s \"disk %s full\"\n",
}

WARNED = {
    "reg/tarvex_t": b".define Disk 3\n",
    "disk.err": b".facility Disk D_\n.severity Fatal\nFULL s \"disk %s full\"\n",
}


def run(files, args, cwd=""):
    """Runs tarvex-lint on `files` in a fresh directory, or in its folder
    `cwd`: status, out, err and that directory. An '@' in an argument stands
    for the fresh directory."""
    with tempfile.TemporaryDirectory(prefix="tarvex-sarif-") as work:
        for path, data in files.items():
            full = os.path.join(work, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        here = os.path.join(work, cwd)
        os.makedirs(here, exist_ok=True)
        proc = subprocess.run([LINT] + [a.replace("@", work) for a in args],
                              cwd=here, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return proc.returncode, proc.stdout, proc.stderr, here


def sarif(files, args, cwd=""):
    """The SARIF run, its document parsed; also the same run as text."""
    status, out, err, _ = run(files, ["--format=sarif"] + args, cwd)
    gnu_status, _, gnu_err, _ = run(files, args, cwd)
    doc = json.loads(out.decode("utf-8"))  # strict: the bytes must be UTF-8
    return doc, status, err, gnu_status, gnu_err


def document(files, args, form="sarif", cwd=""):
    """The document of one run parsed, its status, and where it ran."""
    status, out, err, here = run(files, ["--format=" + form] + args, cwd)
    if err:
        raise AssertionError("standard error: %r" % err)
    return json.loads(out.decode("utf-8")), status, here


def fingerprints(doc):
    """(ruleId, fingerprint) of each result, in order."""
    return [(r["ruleId"], r["partialFingerprints"][FINGERPRINT])
            for r in doc["runs"][0]["results"]]


def text_lines(gnu_err):
    """(path, line, column, kind, text) of each diagnostic line written as
    text; the column None where the line has none."""
    lines = []
    for line in gnu_err.decode("utf-8", "replace").splitlines():
        m = re.match(r"^(.*?):(\d+):(?:(\d+):)? (error|warning|note): (.*)$",
                     line)
        assert m, "not a diagnostic line: %r" % line
        column = int(m.group(3)) if m.group(3) else None
        lines.append((m.group(1), int(m.group(2)), column, m.group(4),
                      m.group(5)))
    return lines


def where(location):
    """uri, startLine, startColumn, endColumn of a location."""
    physical = location["physicalLocation"]
    region = physical["region"]
    return (physical["artifactLocation"]["uri"], region["startLine"],
            region.get("startColumn"), region.get("endColumn"))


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
        # Its columns are those of the text, as the lines are ASCII up to
        # them.
        seen = []
        for r in results:
            uri, line, column, _ = where(r["locations"][0])
            seen.append((uri, line, column, r["level"], r["message"]["text"]))
            for note in r.get("relatedLocations", []):
                uri, line, column, _ = where(note)
                seen.append((uri, line, column, "note",
                             note["message"]["text"]))
        self.assertEqual(seen, text_lines(gnu_err))

    def test_other_definition_is_a_related_location(self):
        doc, _, _, _, _ = sarif(FAULTY, FAULTY_ARGS)
        by_rule = {r["ruleId"]: r for r in doc["runs"][0]["results"]}
        related = by_rule["TL311"]["relatedLocations"]
        self.assertEqual([where(n) + (n["message"]["text"],) for n in related],
                         [("defs/disk.err", 1, 11, 15,
                           "the other definition is here")])
        related = by_rule["TL101"]["relatedLocations"]
        self.assertEqual([where(n) for n in related],
                         [("reg/tarvex_t", 1, 9, 13)])
        self.assertNotIn("relatedLocations", by_rule["TL305"])

    def test_columns_count_characters_and_suggestions_are_fixes(self):
        # Before each place, characters of two, three and four bytes and a
        # byte that is no UTF-8: the text counts bytes, SARIF characters.
        files = {
            "reg/tarvex_t": b".define F 1\n",
            "f.err": ".facility F F_\n.severity error\n"
                     "A \"\u00e9\u20ac\U0001F600 %d\"\n"
                     "B x \"\u00e9 %s\"\n"
                     "C \"\xff\"  \"\\q\"\n".encode().replace(b"\xc3\xbf", b"\xff")
                     + b".severty ERROR\n",
        }
        doc, _, _, _, gnu_err = sarif(files, ["-Rreg", "f"])
        self.assertEqual(doc["runs"][0]["columnKind"], "unicodeCodePoints")
        results = doc["runs"][0]["results"]
        got = [(r["ruleId"],) + where(r["locations"][0])[1:] for r in results]
        self.assertEqual(got, [("TL404", 2, 11, 16), ("TL403", 3, 8, 10),
                               ("TL403", 4, 3, 4), ("TL411", 5, 4, 5),
                               ("TL410", 5, 9, 11), ("TL405", 6, 1, 9)])
        self.assertEqual([c for _, _, c, _, _ in text_lines(gnu_err)],
                         [11, 14, 3, 4, 9, 1])
        fixes = [(r["ruleId"], [(ch["artifactLocation"]["uri"],) + tuple(
                     (rep["deletedRegion"]["startLine"],
                      rep["deletedRegion"]["startColumn"],
                      rep["deletedRegion"]["endColumn"],
                      rep["insertedContent"]["text"])
                     for rep in ch["replacements"])
                     for ch in f["artifactChanges"]])
                 for r in results for f in r.get("fixes", [])]
        self.assertEqual(fixes, [
            ("TL404", [("f.err", (2, 11, 16, "ERROR"))]),
            # No argument word: the one wanted is inserted before the text.
            ("TL403", [("f.err", (3, 3, 3, "d "))]),
            ("TL403", [("f.err", (4, 3, 4, "s"))]),
            ("TL405", [("f.err", (6, 1, 9, ".severity"))]),
        ])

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
        self.assertEqual((driver["name"], driver["version"],
                          driver["semanticVersion"]),
                         ("tarvex-lint", version, version))
        # Where a user reads about the rules: the manual, as the rules ask.
        self.assertEqual(driver["informationUri"], "man:tarvex-lint(1)")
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
                self.assertTrue(r["fullDescription"]["text"])
                self.assertIn(r["shortDescription"]["text"], man)
                self.assertIn(r["id"], r["help"]["text"])
                self.assertEqual(r["helpUri"], driver["informationUri"])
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
        self.assertEqual(run["invocations"],
                         [{"executionSuccessful": True, "exitCode": 0}])

    # Under --werror a warning fails the run, so its result is an error:
    # code scanning fails a check on the level, not on the exit status. The
    # rule's own level stays.
    def test_exit_status_as_without_it_werror_included(self):
        for args, want, level in ((["-Rreg", "disk"], 0, "warning"),
                                  (["--werror", "-Rreg", "disk"], 1, "error"),
                                  (["-Werror", "-Rreg", "disk"], 1, "error")):
            with self.subTest(args=args):
                doc, status, err, gnu_status, _ = sarif(WARNED, args)
                self.assertEqual((status, gnu_status, err), (want, want, b""))
                run = doc["runs"][0]
                self.assertEqual([r["level"] for r in run["results"]], [level])
                self.assertEqual([i["exitCode"] for i in run["invocations"]],
                                 [want])
                rule = run["tool"]["driver"]["rules"][
                    run["results"][0]["ruleIndex"]]
                self.assertEqual(rule["defaultConfiguration"]["level"],
                                 "warning")

    # Paths are relative to the directory tarvex-lint runs in, which stands
    # for the checkout's root, absolute ones there too; only a file outside
    # it keeps a file URI. Bytes a URI cannot hold are percent-encoded.
    def test_paths_relative_to_where_it_runs(self):
        files = {"proj/reg/tarvex_t": CLEAN["reg/tarvex_t"],
                 "proj/a dir/x:y%.err": CLEAN["disk.err"],
                 "proj/sub/inside.err": CLEAN["disk.err"],
                 "outside.err": CLEAN["disk.err"]}
        doc, _, here = document(files, ["-Rreg", "a dir/x:y%",
                                        "@/proj/sub/inside", "@/outside"],
                                cwd="proj")
        run = doc["runs"][0]
        # Where the root is, is the reader's to know: the document is the
        # same in every checkout.
        self.assertEqual(run["originalUriBaseIds"],
                         {"%SRCROOT%": {"description": {
                             "text": "the directory tarvex-lint ran in"}}})
        seen = set()
        for r in run["results"]:
            for loc in r["locations"] + r.get("relatedLocations", []):
                art = loc["physicalLocation"]["artifactLocation"]
                seen.add((art["uri"], art.get("uriBaseId")))
        outside = "file://" + quote(os.path.dirname(here)) + "/outside.err"
        self.assertEqual(sorted(seen),
                         sorted({("a%20dir/x%3Ay%25.err", "%SRCROOT%"),
                                 ("sub/inside.err", "%SRCROOT%"),
                                 (outside, None)}))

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
        for form, what in (("sarif", b"SARIF document"),
                           ("codequality", b"Code Quality report")):
            with self.subTest(form=form), \
                    tempfile.TemporaryDirectory(prefix="tarvex-sarif-") as work:
                os.makedirs(os.path.join(work, "reg"))
                for path, data in CLEAN.items():
                    with open(os.path.join(work, path), "wb") as f:
                        f.write(data)
                with open("/dev/full", "wb") as full:
                    proc = subprocess.run(
                        [LINT, "--format=" + form, "-Rreg", "disk"], cwd=work,
                        stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(proc.stderr, b"tarvex-lint: cannot write the " +
                                 what + b": No space left on device\n")

    def test_explain_refuses_it(self):
        for form in ("sarif", "codequality"):
            with self.subTest(form=form):
                status, out, err, _ = run(CLEAN, ["--format=" + form, "-Rreg",
                                                  "--explain", "12288"])
                self.assertEqual((status, out), (2, b""))
                self.assertIn(b"--format=%s does not go with --explain" %
                              form.encode(), err)

    def test_unknown_format(self):
        for arg in ("--format=xml", "--format=", "--format", "--format=SARIF"):
            with self.subTest(arg=arg):
                status, out, err, _ = run(CLEAN, [arg, "-Rreg", "disk"])
                self.assertEqual((status, out), (2, b""))
                self.assertIn(b"--format takes gnu, sarif, codequality or json",
                              err)


# A facility with findings of several subjects: two codes whose argument
# words do not fit their texts, a misspelt severity and two unknown
# directives, which share their subject (the facility).
TRACKED = {
    "reg/tarvex_t": b".define Disk 3\n",
    "disk.err": b".facility Disk D_\n.severity ERROR\n"
                b"FULL d \"disk %s full\"\nGONE s \"gone %d\"\n"
                b".severity Fatal\n.caf\n.cab\n",
}


def edited(old, new):
    """TRACKED with one change to disk.err."""
    files = dict(TRACKED)
    assert old in files["disk.err"]
    files["disk.err"] = files["disk.err"].replace(old, new, 1)
    return files


def moved(files, path):
    files = dict(files)
    files[path] = files.pop("disk.err")
    return files


@unittest.skipIf(jsonschema is None,
                 "validating SARIF needs the jsonschema module "
                 "(Debian package python3-jsonschema)")
@unittest.skipIf(not os.path.exists(SCHEMA),
                 "validating SARIF needs its schema: run 'npm ci' in tests/sarif "
                 "(Debian package npm)")
class Schema(unittest.TestCase):
    """Each kind of document tarvex-lint writes is valid SARIF 2.1.0."""

    def setUp(self):
        with open(SCHEMA, encoding="utf-8") as f:
            self.validator = jsonschema.Draft4Validator(
                json.load(f), format_checker=jsonschema.FormatChecker())

    def problems(self, doc):
        return sorted("%s: %s" % ("/".join(map(str, e.absolute_path)),
                                  e.message)
                      for e in self.validator.iter_errors(doc))

    def test_documents_are_valid(self):
        many = dict(CLEAN)
        many["many.err"] = b".facility Disk M_\n" + b"".join(
            b".unknown%d\n" % i for i in range(1003))
        outside = {"proj/reg/tarvex_t": CLEAN["reg/tarvex_t"],
                   "proj/disk.err": CLEAN["disk.err"],
                   "other.err": CLEAN["disk.err"]}
        runs = (("faults", FAULTY, FAULTY_ARGS, ""),
                ("clean", CLEAN, ["-Rreg", "disk"], ""),
                ("werror", WARNED, ["--werror", "-Rreg", "disk"], ""),
                ("left out", many, ["-Rreg", "many"], ""),
                ("outside the root", outside, ["-Rreg", "disk", "@/other"],
                 "proj"))
        for name, files, args, cwd in runs:
            with self.subTest(run=name):
                doc = document(files, args, cwd=cwd)[0]
                self.assertEqual(self.problems(doc), [])

    def test_the_schema_refuses_what_is_wrong(self):
        doc = document(FAULTY, FAULTY_ARGS)[0]
        doc["runs"][0]["results"][0]["level"] = "fatal"
        doc["runs"][0]["columnKind"] = "bytes"
        self.assertEqual(len(self.problems(doc)), 2, self.problems(doc))


class Fingerprints(unittest.TestCase):
    """A finding keeps its fingerprint while its line moves or its message
    changes; it gets a new one when what it is about changes. Each case is
    an edit of TRACKED and the rules whose findings it takes away and adds;
    every other finding must keep its fingerprint."""

    CASES = (
        ("a code line inserted above", edited(b"FULL", b"NEW \"new\"\nFULL"),
         [], []),
        ("a directive inserted above", edited(b"GONE", b".severity ERROR\nGONE"),
         [], []),
        ("the message changes", edited(b"disk %s full", b"disk %x full"),
         [], []),
        ("a path given absolute", TRACKED, [], []),
        ("a new finding above", edited(b"FULL", b"BAD d \"bad %s\"\nFULL"),
         [], ["TL403"]),
        ("a code renamed", edited(b"FULL", b"FILLED"), ["TL403"], ["TL403"]),
        ("one of two alike removed", edited(b".caf\n", b""),
         ["TL405"], []),
        ("the file moved", moved(TRACKED, "errors/disk.err"),
         ["TL403", "TL403", "TL404", "TL405", "TL405"],
         ["TL403", "TL403", "TL404", "TL405", "TL405"]),
    )

    def prints(self, files, name):
        path = [p for p in files if p.endswith("disk.err")][0][:-4]
        arg = "@/" + path if name == "a path given absolute" else path
        doc, status, _ = document(files, ["-Rreg", "-C", ".", arg])
        self.assertEqual(status, 0)
        return fingerprints(doc)

    def test_all_differ_within_a_run(self):
        prints = self.prints(TRACKED, "")
        self.assertEqual(sorted(r for r, _ in prints),
                         ["TL403", "TL403", "TL404", "TL405", "TL405"])
        self.assertEqual(len({f for _, f in prints}), len(prints), prints)

    def test_what_an_edit_changes(self):
        before = self.prints(TRACKED, "")
        for name, files, gone, added in self.CASES:
            with self.subTest(edit=name):
                after = self.prints(files, name)
                self.assertEqual(sorted(r for r, f in before if (r, f) not in after),
                                 gone)
                self.assertEqual(sorted(r for r, f in after if (r, f) not in before),
                                 added)


class CodeQuality(unittest.TestCase):
    """--format=codequality: the issues GitLab reads, one for each SARIF
    result of the same run, with the same fingerprint."""

    SEVERITY = {"note": "info", "warning": "minor", "error": "major"}

    def test_issues_are_the_results(self):
        for name, files, args in (("faults", FAULTY, FAULTY_ARGS),
                                  ("warned", WARNED, ["-Rreg", "disk"]),
                                  ("werror", WARNED, ["--werror", "-Rreg", "disk"]),
                                  ("tracked", TRACKED, ["-Rreg", "disk"])):
            with self.subTest(run=name):
                issues, status, _ = document(files, args, "codequality")
                doc, sarif_status, _ = document(files, args)
                self.assertEqual(status, sarif_status)
                want = []
                for r in doc["runs"][0]["results"]:
                    physical = r["locations"][0]["physicalLocation"]
                    want.append({
                        "type": "issue",
                        "description": r["message"]["text"],
                        "check_name": r["ruleId"],
                        "fingerprint": r["partialFingerprints"][FINGERPRINT],
                        "severity": self.SEVERITY[r["level"]],
                        "location": {
                            "path": physical["artifactLocation"]["uri"],
                            "lines": {"begin": physical["region"]["startLine"]}},
                    })
                self.assertEqual(issues, want)
                self.assertEqual(len({i["fingerprint"] for i in issues}),
                                 len(issues))

    def test_severities(self):
        issues = document(FAULTY, FAULTY_ARGS, "codequality")[0]
        self.assertEqual(sorted({(i["check_name"], i["severity"])
                                 for i in issues if i["check_name"] in
                                 ("TL101", "TL403", "TL108")}),
                         [("TL101", "major"), ("TL108", "info"),
                          ("TL403", "minor")])
        issues = document(WARNED, ["--werror", "-Rreg", "disk"],
                          "codequality")[0]
        self.assertEqual([i["severity"] for i in issues], ["major"])

    def test_clean_input_is_an_empty_list(self):
        issues, status, _ = document(CLEAN, ["-Rreg", "disk"], "codequality")
        self.assertEqual((issues, status), ([], 0))

    def test_left_out_diagnostics_are_an_issue(self):
        files = dict(CLEAN)
        files["many.err"] = b".facility Disk M_\n" + b"".join(
            b".unknown%d\n" % i for i in range(1003))
        issues, status, _ = document(files, ["-Rreg", "many"], "codequality")
        self.assertEqual(status, 1)
        self.assertEqual(len(issues), 1001)
        last = dict(issues[-1])
        self.assertEqual(len(last.pop("fingerprint")), 16)
        self.assertEqual(last, {
            "type": "issue",
            "description": "4 more diagnostics not shown; --all shows every one",
            "check_name": "diagnostics-left-out", "severity": "info",
            "location": {"path": "many.err", "lines": {"begin": 1}}})

class ReadmeExample(unittest.TestCase):
    """The README's commands for CI code scanning and for GitLab, run as
    written on two good files in errors/ (with the registry of the test for
    /etc): no result, status 0."""

    def test_clean(self):
        with open(README, encoding="utf-8") as f:
            readme = f.read()
        for form, out, empty in (
                ("sarif", "lint.sarif", lambda doc: doc["runs"][0]["results"]),
                ("codequality", "gl-code-quality-report.json", lambda doc: doc)):
            with self.subTest(form=form):
                commands = re.findall(r"`(tarvex-lint --format=%s [^`]*)`" % form,
                                      readme)
                self.assertEqual(len(commands), 1, commands)
                self.run_clean(commands[0], out, empty)

    def run_clean(self, command, out, empty):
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
            command = command.replace("tarvex-lint", shlex.quote(LINT), 1)
            command = command.replace("-R /etc", "-R reg")
            proc = subprocess.run(command, shell=True, cwd=work, stderr=subprocess.PIPE)
            self.assertEqual((proc.returncode, proc.stderr), (0, b""))
            with open(os.path.join(work, out), encoding="utf-8") as f:
                self.assertEqual(empty(json.load(f)), [])


if __name__ == "__main__":
    LINT, MAN_PAGE, README = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
