#!/usr/bin/env python3
"""tarvex, tarvex-lint and tarvex-catalog end with status 1 when standard
output cannot be written: every command that writes there, to /dev/full and
with standard output closed, and each to a pipe, where it succeeds.

Usage: stdout_unwritable.py TARVEX_LINT TARVEX_CATALOG TARVEX
"""
import os
import subprocess
import sys
import tempfile

FILES = {
    "reg/tarvex_t": ".define Net 5\n",
    "net.err": ".facility Net N_\n.severity ERROR\nDOWN \"link down\"\n",
}

# tool, arguments, the message when standard output is /dev/full, and when
# it is closed.
LINT_FULL = "tarvex-lint: cannot write standard output\n"
CATALOG_FULL = "tarvex-catalog: cannot write standard output\n"
CASES = [
    ("tarvex", ["--help"], "", ""),
    ("tarvex", ["--version"], "", ""),
    ("lint", ["--help"], LINT_FULL, LINT_FULL),
    ("lint", ["--version"], LINT_FULL, LINT_FULL),
    ("lint", ["-Rreg", "--explain", "20480", "net"], LINT_FULL, LINT_FULL),
    ("lint", ["-Rreg", "--explain", "N_DOWN", "net"], LINT_FULL, LINT_FULL),
    ("lint", ["-Rreg", "--format=sarif", "net"],
     "tarvex-lint: cannot write the SARIF document: No space left on device\n",
     "tarvex-lint: cannot write the SARIF document: standard output is "
     "closed\n"),
    ("catalog", ["--help"], CATALOG_FULL, CATALOG_FULL),
    ("catalog", ["--version"], CATALOG_FULL, CATALOG_FULL),
    ("catalog", ["-Rreg", "--format=json", "net"], CATALOG_FULL, CATALOG_FULL),
    ("catalog", ["-Rreg", "--format=pot", "net"], CATALOG_FULL, CATALOG_FULL),
    ("catalog", ["-Rreg", "--format=markdown", "net"], CATALOG_FULL,
     CATALOG_FULL),
]


def run(tool, args, cwd, how):
    if how == "pipe":
        p = subprocess.run([tool] + args, cwd=cwd, capture_output=True)
        return p.returncode, p.stderr.decode(), len(p.stdout)
    if how == "full":
        with open("/dev/full", "wb") as full:
            p = subprocess.run([tool] + args, cwd=cwd, stdout=full,
                               stderr=subprocess.PIPE)
    else:
        p = subprocess.run([tool] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE,
                           preexec_fn=lambda: os.close(1))
    return p.returncode, p.stderr.decode(), 0


def main():
    tools = {"lint": os.path.abspath(sys.argv[1]),
             "catalog": os.path.abspath(sys.argv[2]),
             "tarvex": os.path.abspath(sys.argv[3])}
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for path, text in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(work, path)),
                        exist_ok=True)
            with open(os.path.join(work, path), "w") as f:
                f.write(text)
        for tool, args, full, closed in CASES:
            cmd = "%s %s" % (os.path.basename(tools[tool]), " ".join(args))
            status, err, size = run(tools[tool], args, work, "pipe")
            if status != 0 or err or size == 0:
                print("%s to a pipe: status %d, %d bytes, stderr %r"
                      % (cmd, status, size, err))
                failures += 1
            for how, want in (("full", full), ("closed", closed)):
                status, err, _ = run(tools[tool], args, work, how)
                if status != 1 or err != want:
                    print("%s, standard output %s: status %d (want 1), "
                          "stderr %r (want %r)" % (cmd, how, status, err, want))
                    failures += 1
    print("%d of %d commands failed" % (failures, 3 * len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
