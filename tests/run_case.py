#!/usr/bin/env python3
"""Runs one end-to-end case of tarvex and compares what it did, byte for byte.

A case is a folder:
  args     one argument per line (required; may be empty)
  in/      files copied into a fresh work directory (optional)
  setup    shell script run in the work directory before the run (optional),
           for what git cannot hold: symlinks, directories, large inputs
  stderr   the exact standard error expected (required)
  status   the exit status expected (required)
  stdout   the exact standard output expected (optional; without it, none)
  out/     the exact files the run must leave (optional)
  gone     paths, one per line, that must not exist after the run (optional)

Inputs and outputs too large to keep as files (a 1 MB message, a thousand
definition files) are made by the setup script from the same recipe: it
writes the expected outputs into .expected/ in the work directory, and the
expected standard error, when the case has no stderr file, into
.expected/.stderr.

Every other entry of the work directory must be as it was before the run, and
the run may create nothing that the expected outputs do not name.

Usage: run_case.py [--wrap COMMAND] TOOL CASE
  --wrap runs the tool under COMMAND (split at spaces), valgrind for one.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile


MADE = ".expected"


def snapshot(root, skip=None):
    """Maps each path below root to what it is, without following links."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        if skip in dirnames and dirpath == root:
            dirnames.remove(skip)
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                entries[rel] = ("link", os.readlink(full))
            elif os.path.isdir(full):
                entries[rel] = ("dir", None)
            elif os.path.isfile(full):
                with open(full, "rb") as f:
                    entries[rel] = ("file", f.read())
            else:
                entries[rel] = ("other", None)
    return entries


def show(data):
    lines = data.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    if lines and not lines[-1].endswith(("\n", "\r")):
        lines[-1] += "\n\\ No newline at end of file\n"
    return lines


# Lines of each side that a diff shows: from a few before the first line that
# differs to a stretch after it. Only that stretch goes through difflib, so a
# large output that differs answers as fast as a small one.
BEFORE = 3
WINDOW = 60
HUNK = re.compile(r"^@@ -(\d+)(,\d+)? \+(\d+)(,\d+)? @@", re.M)


def first_difference(expected, actual):
    """The index of the first line that differs; None if all do not."""
    for i, (e, a) in enumerate(zip(expected, actual)):
        if e != a:
            return i
    if len(expected) != len(actual):
        return min(len(expected), len(actual))
    return None


def diff(label, expected, actual):
    want, seen = show(expected), show(actual)
    first = first_difference(want, seen)
    if first is None:
        return "%s: differs (%d bytes expected, %d seen)\n" % (
            label, len(expected), len(actual))
    start = max(first - BEFORE, 0)
    end = first + WINDOW
    # Where one side has lines more, its window has them too, so that lines
    # inserted or removed do not show as a change at the window's end.
    extra = min(max(len(seen) - len(want), -WINDOW), WINDOW)
    lines = difflib.unified_diff(want[start:end + max(-extra, 0)],
                                 seen[start:end + max(extra, 0)],
                                 "expected " + label, "actual " + label)
    # The hunks count from the window's start; give them the file's lines.
    text = HUNK.sub(lambda m: "@@ -%d%s +%d%s @@" % (
        int(m.group(1)) + start, m.group(2) or "",
        int(m.group(3)) + start, m.group(4) or ""), "".join(lines))
    if len(text) > 8000:
        text = text[:8000] + "\n... (diff cut short)\n"
    if end < max(len(want), len(seen)):
        text += "... (the diff looks no further than %d lines past the first "\
                "difference, at line %d; expected %d lines, seen %d)\n" % (
                    WINDOW, first + 1, len(want), len(seen))
    return text


def read_required(case, name, problems):
    path = os.path.join(case, name)
    if not os.path.exists(path):
        problems.append("MISSING expected file: %s\n" % name)
        return None
    with open(path, "rb") as f:
        return f.read()


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().split(b"\n")[:-1]


def arguments(data):
    """The arguments of an args file: one a line, empty ones too."""
    return data.split(b"\n")[:-1]


def prepare(case, work):
    """The case's work directory: its in/ copied, then its setup run."""
    if os.path.isdir(os.path.join(case, "in")):
        shutil.copytree(os.path.join(case, "in"), work, symlinks=True,
                        dirs_exist_ok=True)
    if os.path.exists(os.path.join(case, "setup")):
        subprocess.run(["sh", "-e", os.path.join(case, "setup")], cwd=work,
                       check=True)


def run_tool(command, cwd, timeout=None):
    """A run as every case has it: no input, and of the environment only a
    PATH of the system's own directories."""
    return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env={"PATH": "/usr/bin:/bin"}, timeout=timeout)


def expected_files(case, work):
    """The expected outputs: out/ of the case and what setup put in .expected."""
    expected = {}
    for root in (os.path.join(case, "out"), os.path.join(work, MADE)):
        if os.path.isdir(root):
            expected.update({p: v for p, v in snapshot(root).items()
                             if v[0] == "file" and p != ".stderr"})
    return expected


def run_case(wrap, tool, case, work):
    problems = []
    args = read_required(case, "args", problems)
    want_status = read_required(case, "status", problems)
    if problems:
        return problems
    prepare(case, work)
    made_err = os.path.join(work, MADE, ".stderr")
    if os.path.exists(os.path.join(case, "stderr")) or not os.path.exists(made_err):
        want_err = read_required(case, "stderr", problems)
    else:
        with open(made_err, "rb") as f:
            want_err = f.read()
    if problems:
        return problems
    expected = expected_files(case, work)
    before = snapshot(work, skip=MADE)
    proc = run_tool(wrap + [tool] + arguments(args), work)
    after = snapshot(work, skip=MADE)

    if proc.returncode != int(want_status):
        problems.append("exit status %d, expected %d\n" %
                        (proc.returncode, int(want_status)))
    if proc.stderr != want_err:
        problems.append(diff("stderr", want_err, proc.stderr))
    want_out = b""
    if os.path.exists(os.path.join(case, "stdout")):
        want_out = read_required(case, "stdout", problems)
    if proc.stdout != want_out:
        problems.append(diff("stdout", want_out, proc.stdout))

    for path, (_, data) in sorted(expected.items()):
        kind, seen = after.get(path, (None, None))
        if kind != "file":
            problems.append("%s: not written\n" % path)
        elif seen != data:
            problems.append(diff(path, data, seen))
    for line in read_lines(os.path.join(case, "gone")):
        path = line.decode()
        if path in after:
            problems.append("%s: still exists, should be gone\n" % path)
        before.pop(path, None)
    for path, entry in sorted(after.items()):
        if path in expected:
            continue
        if path not in before:
            problems.append("%s: created, but not expected\n" % path)
        elif before[path] != entry:
            problems.append("%s: changed, but not expected to\n" % path)
    for path in sorted(set(before) - set(after)):
        problems.append("%s: removed, but not expected to be\n" % path)
    return problems


def main():
    argv = sys.argv[1:]
    wrap = []
    if argv[:1] == ["--wrap"]:
        wrap, argv = argv[1].split(), argv[2:]
    tool, case = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    with tempfile.TemporaryDirectory(prefix="tarvex-case-") as work:
        problems = run_case(wrap, tool, case, work)
    if problems:
        sys.stdout.write("case %s failed:\n" % os.path.basename(case))
        sys.stdout.write("".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
