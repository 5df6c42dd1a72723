#!/usr/bin/env python3
"""Peak memory of a run of 1,000 definition files stays within 20% of a run of
two: what a cycle holds is released before the next one starts. Both runs
read the same registry and look more than one name up in it, so that both
hold the same index of it.

GNU time measures it: a child of this script would carry the Python
interpreter's pages in its peak until it execs the tool."""
import os
import subprocess
import sys
import tempfile

FILES = 1000
# Large enough per file that a facility kept from every cycle would show.
CODES = 200


def peak_kib(tool, files):
    with tempfile.TemporaryDirectory(prefix="tarvex-mem-") as work:
        os.mkdir(os.path.join(work, "reg"))
        with open(os.path.join(work, "reg", "tarvex_t"), "w") as reg:
            for i in range(FILES):
                reg.write(".define F%d %d\n" % (i, i))
        for i in range(files):
            with open(os.path.join(work, "f%d.err" % i), "w") as f:
                f.write(".facility F%d F%d_\n.severity ERROR\n" % (i, i))
                for k in range(CODES):
                    f.write('E%d s "message number %d of file %d"\n' % (k, k, i))
        report = os.path.join(work, "peak")
        args = ["/usr/bin/time", "-f", "%M", "-o", report, tool, "-Rreg"]
        args += ["f%d" % i for i in range(files)]
        status = subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
        if status != 0:
            sys.exit("tarvex failed on %d files (status %d)" % (files, status))
        with open(report) as f:
            return int(f.read().split()[-1])


# The peak of one run varies by a hundred KiB or so with where the loader
# and the kernel place things; the least of a few runs is what the program
# itself needs.
RUNS = 5


def main():
    tool = os.path.abspath(sys.argv[1])
    two = min(peak_kib(tool, 2) for _ in range(RUNS))
    many = min(peak_kib(tool, FILES) for _ in range(RUNS))
    print("peak resident size: 2 files %d KiB, %d files %d KiB" % (two, FILES, many))
    if many > two * 1.2:
        sys.exit("the %d-file run needs more than 120%% of the 2-file run" % FILES)


if __name__ == "__main__":
    main()
