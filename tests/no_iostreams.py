#!/usr/bin/env python3
"""tarvex-lint and tarvex-catalog write through the generator's own write
path: neither may set up iostreams at start-up, which costs a sixth of a
short lint run. A program that includes <iostream> anywhere brings
std::ios_base::Init with it, defined (a static library) or imported.

Usage: no_iostreams.py NM PROGRAM...
"""
import shutil
import subprocess
import sys


def main():
    nm, programs = sys.argv[1], sys.argv[2:]
    if not shutil.which(nm):
        print(f"skipped: no {nm} (Debian package binutils)")
        return 77
    failed = False
    for program in programs:
        symbols = subprocess.run([nm, "-C", program], capture_output=True,
                                 text=True, check=True).stdout
        found = [line for line in symbols.splitlines()
                 if "std::ios_base::Init" in line]
        if found:
            print(f"{program} sets up iostreams:\n  " + "\n  ".join(found))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
