#!/usr/bin/env python3
"""The catalogue lists what tarvex generates: for the same definition files
and registry, the facility codes, macro names and codes of tarvex-catalog's
JSON document are exactly the #defines of the headers tarvex writes, and the
catalogue's codes run from each FIRSTERROR to its LAST_ERROR.

Usage: matches_header.py TARVEX TARVEX_CATALOG FIXTURE_DIR
The fixture folder holds the definition files and reg/tarvex_t."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

DEFINE = re.compile(r"#define (\S+)\t\t(-?\d+)$")


def header_defines(path):
    """The macros of a header, in order."""
    with open(path) as f:
        return [(m.group(1), int(m.group(2)))
                for m in map(DEFINE.match, f.read().splitlines()) if m]


def catalogue_defines(doc):
    """The macros the catalogue implies, in the order tarvex writes them."""
    out = []
    for fac in doc["facilities"]:
        prefix, code = fac["prefix"], fac["code"]
        first = code * 4096
        out.append((prefix + "FACILITY", code))
        out.append((prefix + "FIRSTERROR", first))
        out += [(e["name"], e["code"]) for e in fac["errors"]]
        out.append((prefix + "LAST_ERROR", first + len(fac["errors"]) - 1))
    return out


def main():
    tarvex, catalog, fixture = map(os.path.abspath, sys.argv[1:4])
    with tempfile.TemporaryDirectory(prefix="tarvex-catalog-") as work:
        shutil.copytree(fixture, work, dirs_exist_ok=True)
        files = sorted(f for f in os.listdir(work) if f.endswith(".err"))
        bases = [f[:-4] for f in files]
        subprocess.run([tarvex, "-q", "-Rreg"] + bases, cwd=work, check=True)
        run = subprocess.run([catalog, "-Rreg", "--format=json"] + files,
                             cwd=work, check=True, stdout=subprocess.PIPE)
        doc = json.loads(run.stdout)
        from_headers = []
        for base in bases:
            from_headers += header_defines(os.path.join(work, base + ".h"))
    from_catalogue = catalogue_defines(doc)
    if from_headers != from_catalogue:
        print("catalogue and headers differ:")
        for i in range(max(len(from_headers), len(from_catalogue))):
            h = from_headers[i] if i < len(from_headers) else None
            c = from_catalogue[i] if i < len(from_catalogue) else None
            print("%s header %s, catalogue %s" % ("  " if h == c else "!!", h, c))
        return 1
    codes = [e["code"] for f in doc["facilities"] for e in f["errors"]]
    if not codes:
        print("the fixture gave no codes to compare")
        return 1
    print("%d codes of %d facilities agree with the headers" %
          (len(codes), len(doc["facilities"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
