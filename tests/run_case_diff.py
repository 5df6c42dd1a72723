#!/usr/bin/env python3
"""Checks what run_case.py shows when an output differs: the first difference
with the file's line numbers, a bounded window, and an answer in seconds for
a large case.

Usage: run_case_diff.py
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_case  # noqa: E402

failures = []


def lines(n, changed=None):
    """n numbered lines, with line `changed` (1-based) spelled otherwise."""
    return b"".join(b"line %d\n" % i if i != changed else b"LINE %d\n" % i
                    for i in range(1, n + 1))


# expected, actual, what the diff must hold, what it must not.
CASES = [
    ("one line changed deep in a long output",
     lines(83000), lines(83000, changed=41000),
     ["@@ -40997,7 +40997,7 @@\n line 40997\n", "-line 41000\n+LINE 41000\n",
      "at line 41000; expected 83000 lines, seen 83000"],
     ["line 40996\n", "line 41100\n"]),
    ("a line inserted early in a long output",
     lines(200), lines(5) + b"inserted\n" + lines(200)[len(lines(5)):],
     ["@@ -3,6 +3,7 @@\n line 3\n line 4\n line 5\n+inserted\n line 6\n"],
     ["\n-"]),
    ("a change in the first line",
     lines(5), lines(5, changed=1),
     ["@@ -1,4 +1,4 @@\n-line 1\n+LINE 1\n line 2\n"],
     ["line 5", "looks no further"]),
    ("the last newline missing",
     b"a\nb\n", b"a\nb",
     ["-b\n", "+b\n\\ No newline at end of file\n"],
     []),
    ("lines only in the actual output",
     b"a\n", b"a\nb\nc\n",
     ["@@ -1 +1,3 @@", "+b\n", "+c\n"],
     []),
    ("an empty actual output",
     b"a\n", b"",
     ["@@ -1 +0,0 @@", "-a\n"],
     []),
    ("bytes that are not UTF-8",
     b"caf\xe9\n", b"cafe\n",
     ["-caf\\xe9\n", "+cafe\n"],
     []),
    ("the same lines, other bytes",
     b"\\xff\n", b"\xff\n",
     ["stdout: differs (5 bytes expected, 2 seen)"],
     ["@@"]),
]

for name, expected, actual, present, absent in CASES:
    text = run_case.diff("stdout", expected, actual)
    for want in present:
        if want not in text:
            failures.append("%s: %r not in the diff:\n%s" % (name, want, text))
    for unwanted in absent:
        if unwanted in text:
            failures.append("%s: %r in the diff:\n%s" % (name, unwanted, text))
    if len(text) > 9000:
        failures.append("%s: a diff of %d characters" % (name, len(text)))

# A whole failing case of 83,000 lines that repeat, of which the second half
# differs throughout: a diff of the whole took difflib half a minute.
def repeating(n, shuffled_from):
    return b"".join(b"line %d\n" % ((i * 7) % 1000 if i >= shuffled_from
                                     else i % 1000) for i in range(n))


with tempfile.TemporaryDirectory(prefix="tarvex-diff-") as tmp:
    case = os.path.join(tmp, "case")
    os.mkdir(case)
    for name, data in (("args", b""), ("status", b"0\n"), ("stderr", b""),
                       ("stdout", repeating(83000, 83000))):
        with open(os.path.join(case, name), "wb") as f:
            f.write(data)
    tool = os.path.join(tmp, "tool")
    with open(tool, "w") as f:
        f.write("#!/bin/sh\nawk 'BEGIN { for (i = 0; i < 83000; i++) print "
                "\"line \" (i >= 41000 ? (i * 7) % 1000 : i % 1000) }'\n")
    os.chmod(tool, 0o755)
    started = time.monotonic()
    proc = subprocess.run([sys.executable, run_case.__file__, tool, case],
                          stdout=subprocess.PIPE, timeout=300)
    took = time.monotonic() - started
    out = proc.stdout.decode()
    want = "@@ -40999,63 +40999,63 @@\n line 998\n line 999\n line 0\n-line 1\n"
    if proc.returncode != 1 or want not in out or "+line 63\n" not in out:
        failures.append("the large case: status %d, output:\n%s" %
                        (proc.returncode, out[:2000]))
    if took > 10:
        failures.append("the large case took %.1f s" % took)

for failure in failures:
    print("FAIL:", failure)
print("run_case diffs: %s" % ("fail" if failures else "pass"))
sys.exit(1 if failures else 0)
