#!/usr/bin/env python3
"""Makes catalog/cxx_names.inc again from the compilers, and compares it with
the one checked in (or, with --write, replaces it).

The list holds what the C++ header of tarvex-catalog meets at global scope
once it has included <system_error> and errors.hpp: the macros that `-dM -E`
shows, and the names that the headers declare there, for g++ and clang++ in
every -std=c++NN and gnu++NN mode from 11 to 20, on x86-64 and i686, and for
MinGW's g++. Names reserved to the compiler and its library (with two
underscores, or an underscore and a capital, or an underscore at global
scope) are left out: tarvex-catalog refuses them by their form.

Usage: cxx_names.py INCLUDE_DIR LIST [--write]
  INCLUDE_DIR  the folder of the configured errors.h and errors.hpp
  LIST         catalog/cxx_names.inc
Exit status 77 (skipped) when a compiler is missing, naming its package.
"""
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

STANDARDS = ["c++11", "c++14", "c++17", "c++20",
             "gnu++11", "gnu++14", "gnu++17", "gnu++20"]
# Each compiler: the command that starts it, the option that lifts its limit
# of errors, and the Debian package that brings it.
COMPILERS = [
    (["g++"], "-fmax-errors=0", "g++"),
    (["i686-linux-gnu-g++"], "-fmax-errors=0", "g++-i686-linux-gnu"),
    (["clang++"], "-ferror-limit=0", "clang"),
    # clang's i686 target finds the C++ library of the i686 cross compiler.
    (["clang++", "--target=i686-linux-gnu"], "-ferror-limit=0",
     "clang and g++-i686-linux-gnu"),
    (["x86_64-w64-mingw32-g++"], "-fmax-errors=0", "g++-mingw-w64-x86-64"),
]
PROLOGUE = '#include <system_error>\n\n#include "errors.hpp"\n'
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
HEADER = """\
// What the C++ header of tarvex-catalog meets at global scope: the macros of
// the compilers and of the headers it includes, and the names those headers
// declare. Made by tests/catalog/cxx_names.py from g++ and clang++; do not
// edit.
"""


def reserved(name):
    return "__" in name or name.startswith("_")


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True)


def names_of(compiler, standard, include, work):
    """The macros, and the other names declared at global scope."""
    command, no_limit, _ = compiler
    flags = command + ["-std=" + standard, "-I" + include]
    tag = "%s-%s" % ("-".join(command).replace("=", "_"), standard)
    source = os.path.join(work, tag + ".cc")
    with open(source, "w") as f:
        f.write(PROLOGUE)
    defined = run(flags + ["-dM", "-E", source], work)
    if defined.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(flags), defined.stderr))
    macros = {line.split()[1].split("(")[0]
              for line in defined.stdout.splitlines()
              if line.startswith("#define ")}
    expanded = run(flags + ["-E", "-P", source], work)
    if expanded.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(flags), expanded.stderr))
    candidates = sorted({n for n in IDENTIFIER.findall(expanded.stdout)
                         if not reserved(n) and n not in macros})
    # One line a candidate for any name (type, function, object, enumerator)
    # and one for a namespace; a line that compiles declares it.
    first = PROLOGUE.count("\n") + 1
    with open(source, "w") as f:
        f.write(PROLOGUE)
        for i, name in enumerate(candidates):
            f.write("namespace tarvex_probe_%d { using ::%s; }\n" % (i, name))
            f.write("namespace tarvex_alias_%d = ::%s;\n" % (i, name))
    probe = run(flags + ["-fsyntax-only", no_limit, source], work)
    failed = {int(m.group(1)) for m in re.finditer(
        r"^[^\n:]*%s:(\d+):(?:\d+:)? (?:fatal )?error:" % re.escape(tag + ".cc"),
        probe.stderr, re.M)}
    if probe.returncode == 0 or not failed:
        raise RuntimeError("%s: the probe did not fail where it should"
                           % " ".join(flags))
    declared = {name for i, name in enumerate(candidates)
                if first + 2 * i not in failed or first + 2 * i + 1 not in failed}
    return {n for n in macros if not reserved(n)}, declared


def make_list(include):
    missing = sorted({package for command, _, package in COMPILERS
                      if shutil.which(command[0]) is None})
    if missing:
        print("SKIP: a compiler is missing (Debian packages %s)"
              % ", ".join(missing))
        sys.exit(77)
    macros, declared = set(), set()
    with tempfile.TemporaryDirectory(prefix="tarvex-cxx-names-") as work:
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            runs = [pool.submit(names_of, c, s, include, work)
                    for c in COMPILERS for s in STANDARDS]
            for r in runs:
                m, d = r.result()
                macros |= m
                declared |= d
    lines = ['MACRO("%s")\n' % n for n in sorted(macros)]
    lines += ['DECLARED("%s")\n' % n for n in sorted(declared - macros)]
    return HEADER + "".join(lines)


def main():
    args = [a for a in sys.argv[1:] if a != "--write"]
    include, path = args
    made = make_list(os.path.abspath(include))
    if "--write" in sys.argv:
        with open(path, "w") as f:
            f.write(made)
        return 0
    with open(path) as f:
        kept = f.read()
    if kept == made:
        print("cxx_names.inc: as the compilers make it")
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        kept.splitlines(True), made.splitlines(True),
        "checked in", "made now"))
    print("FAIL: cxx_names.inc is not what the compilers make; "
          "run tests/catalog/cxx_names.py INCLUDE_DIR catalog/cxx_names.inc --write")
    return 1


if __name__ == "__main__":
    sys.exit(main())
