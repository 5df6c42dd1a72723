#!/usr/bin/env python3
"""Runs two builds of tarvex-lint and tarvex-catalog side by side and compares
what they print, byte for byte: standard output (the SARIF document and every
catalogue format among it), standard error and the exit status; tarvex's
outputs and what it leaves in its work directory too.

The inputs: every case folder under tests/cases (tarvex with its own
arguments), tests/lint_cases and tests/catalog_cases (its own arguments, then
every definition file in it through each format), the files bench/run
measures, and random definition files and registries.

Usage: compare.py OLD_DIR NEW_DIR [--random N] [--seed S]
                  [--baseline N [--baseline-only]]
  OLD_DIR and NEW_DIR each hold tarvex, tarvex-lint and tarvex-catalog;
  tarvex runs on the same files with -o, its outputs compared too.
  --baseline N adds N random releases: random facilities, their JSON
  catalogue by OLD_DIR's tarvex-catalog (now and then spoilt), random edits
  of the files, then tarvex-lint --baseline (as it is, with --baseline-all,
  --baseline-partial and --all) and tarvex-catalog --diff (Markdown and
  JSON); --baseline-only runs those alone.
Exit status 0 when every run agreed, 1 otherwise.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import run_case  # noqa: E402

FORMATS = ["pot", "json", "markdown", "xmacro", "cxx", "rust", "python"]


def run(tool, args, cwd):
    p = run_case.run_tool([tool] + args, cwd, timeout=300)
    return p.stdout, p.stderr, p.returncode


class Comparer:
    def __init__(self, old, new):
        self.old = old
        self.new = new
        self.runs = 0
        self.failures = []

    def compare(self, label, tool, args, cwd):
        self.runs += 1
        a = run(os.path.join(self.old, tool), args, cwd)
        b = run(os.path.join(self.new, tool), args, cwd)
        if "--format=sarif" in args:
            # The one change made on purpose: SARIF escapes as the
            # catalogue does, a carriage return as \r rather than \u000d,
            # and a byte that is no UTF-8 as \ufffd rather than U+FFFD.
            a = (a[0].replace(b"\\u000d", b"\\r")
                 .replace("\ufffd".encode(), b"\\ufffd"),) + a[1:]
        for what, x, y in zip(("stdout", "stderr", "status"), a, b):
            if x != y:
                self.failures.append((label, tool, args, cwd, what))
                print(f"DIFF {label}: {tool} {' '.join(args)}: {what}",
                      file=sys.stderr)
                if what != "status":
                    sys.stderr.write(run_case.diff(what, x, y))
                return

    def generator(self, label, cwd, files, opts):
        """tarvex on the same files, each build in a copy of its own."""
        self.runs += 1
        made = []
        for build in (self.old, self.new):
            copy = tempfile.mkdtemp()
            shutil.copytree(cwd, copy, dirs_exist_ok=True, symlinks=True)
            os.mkdir(os.path.join(copy, ".out"))
            got = run(os.path.join(build, "tarvex"),
                      opts + ["-o", ".out"] + files, copy)
            out = {n: open(os.path.join(copy, ".out", n), "rb").read()
                   for n in sorted(os.listdir(os.path.join(copy, ".out")))}
            shutil.rmtree(copy)
            made.append(got + (out,))
        if made[0] != made[1]:
            self.failures.append((label, "tarvex", files, cwd, "outputs"))
            print(f"DIFF {label}: tarvex {' '.join(files)}", file=sys.stderr)

    def every_format(self, label, cwd, files, opts):
        self.generator(label, cwd, files, opts)
        self.compare(label, "tarvex-lint", opts + files, cwd)
        self.compare(label, "tarvex-lint", opts + ["--format=sarif"] + files,
                     cwd)
        for f in FORMATS:
            self.compare(label, "tarvex-catalog",
                         opts + [f"--format={f}"] + files, cwd)


def prepared(case, work):
    """The case's work directory as its test makes it, and its arguments."""
    run_case.prepare(case, work)
    with open(os.path.join(case, "args"), "rb") as f:
        return [a.decode() for a in run_case.arguments(f.read())]


def generator_cases(comparer):
    """tarvex on each of its own cases, each build in a work directory of its
    own at the same path, so that messages naming it agree."""
    base = os.path.join(ROOT, "tests", "cases")
    for name in sorted(os.listdir(base)):
        comparer.runs += 1
        case = os.path.join(base, name)
        made = []
        with tempfile.TemporaryDirectory() as top:
            work = os.path.join(top, "w")
            for build in (comparer.old, comparer.new):
                os.mkdir(work)
                args = prepared(case, work)
                got = run(os.path.join(build, "tarvex"), args, work)
                made.append(got + (run_case.snapshot(work),))
                subprocess.run(["chmod", "-R", "u+rwx", work])
                shutil.rmtree(work)
        if made[0] != made[1]:
            what = [w for w, x, y in zip(("stdout", "stderr", "status",
                                          "files"), made[0], made[1])
                    if x != y]
            comparer.failures.append((name, "tarvex", [], base, what))
            print(f"DIFF {name}: tarvex: {', '.join(what)}", file=sys.stderr)


def definition_files(work):
    return sorted(n for n in os.listdir(work) if n.endswith(".err"))


def case_folders(comparer):
    for sub, tool in (("lint_cases", "tarvex-lint"),
                      ("catalog_cases", "tarvex-catalog")):
        base = os.path.join(ROOT, "tests", sub)
        for name in sorted(os.listdir(base)):
            case = os.path.join(base, name)
            with tempfile.TemporaryDirectory() as work:
                args = prepared(case, work)
                comparer.compare(name, tool, args, work)
                files = definition_files(work)
                if files:
                    opts = ["-Rreg"] if os.path.isdir(
                        os.path.join(work, "reg")) else ["-R."]
                    comparer.every_format(name, work, files, opts)


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode() if isinstance(text, str) else text)


def bench_inputs(comparer):
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "reg"))
        reg = []
        for n in (40, 4096):
            lines = [f".facility Big{n} B{n}_", ".severity ERROR"]
            lines += [f'E{i} s "message number {i}, argument %s"'
                      for i in range(n)]
            write(os.path.join(work, f"codes{n}.err"), "\n".join(lines) + "\n")
            reg.append(f".define Big{n} {n % 100}")
        # 100,000 lines in 25 facilities, one file and 25 files.
        one = []
        for f in range(25):
            lines = [f".facility F{f} F{f}_", ".severity WARNING"]
            for i in range(4000):
                if i % 3 == 0:
                    lines.append(f'E{i} d "text {i} of {f}: %d"')
                else:
                    lines.append(f'E{i} "mm"')
            write(os.path.join(work, f"part{f}.err"), "\n".join(lines) + "\n")
            one += lines
            reg.append(f".define F{f} {f}")
        # The one file of 100,000 lines that bench/run measures: one
        # facility whose codes each have 24 '.doc' lines.
        documented = [".facility Documented DOC_", ".severity WARNING"]
        for i in range(4000):
            documented.append(f'E{i} d "text {i}: %d"' if i % 3 == 0
                              else f'E{i} "message {i % 500}"')
            documented += [f".doc line {k} of what code {i} means"
                           for k in range(24)]
        write(os.path.join(work, "documented.err"),
              "\n".join(documented) + "\n")
        reg.append(".define Documented 25")
        write(os.path.join(work, "reg", "tarvex_t"), "\n".join(reg) + "\n")
        for n in (40, 4096):
            comparer.every_format(f"codes{n}", work, [f"codes{n}.err"],
                                  ["-Rreg"])
        comparer.every_format("documented", work, ["documented.err"],
                              ["-Rreg"])
        comparer.every_format("25 files", work,
                              [f"part{f}.err" for f in range(25)], ["-Rreg"])
        os.mkdir(os.path.join(work, "one"))
        write(os.path.join(work, "one", "all.err"), "\n".join(one) + "\n")
        comparer.every_format("one file", work, ["one/all.err"],
                              ["-Rreg", "-C", "one"])


PIECES = ["a", "b", "Z", "_", "0", "9", "é", "\xff", "-", ".", "$", "?",
          "??", "??=", "??/", "%", "%d", "%s", "%1$s", "%2$d", "%ld", "%%",
          "%q", "\\n", "\\t", "\\x41", "\\x", "\\101", "\\0", "\\u00e9",
          "\\U0001F600", "\\ud800", "\\\"", "\\\\", "\\r", "\\q", "\\?",
          "\r", "\t", " ", "<", "|", "`", "*", "#", "&", "\x01", "\x7f",
          "\xc3\xa9", "\xe2\x82", "\xf0\x9f\x98\x80", "*/", "\\'"]


def rand_word(r, alphabet="abcXYZ_019", most=6):
    return "".join(r.choice(alphabet) for _ in range(r.randint(1, most)))


def rand_text(r):
    k = r.random()
    if k < 0.1:
        return rand_word(r, "ABC_x1")  # a macro
    if k < 0.15:
        return ""
    if k < 0.2:
        return '"' + "".join(r.choice(PIECES) for _ in range(3))  # unclosed
    lits = []
    for _ in range(r.choice([1, 1, 1, 2, 3])):
        lits.append('"' + "".join(r.choice(PIECES + ["x"] * 10)
                                  for _ in range(r.randint(0, 8)))
                    .replace('"', "") + '"')
    return r.choice([" ", "  ", "\t"]).join(lits) + r.choice(["", "", " "])


def rand_definitions(r, names):
    out = []
    for _ in range(r.randint(0, 2)):
        out.append(r.choice(["; comment", "", "  ", ".unknown x", "junk"]))
    for _ in range(r.choice([1, 1, 1, 2, 3])):
        long = r.choice(names + [rand_word(r), 'Q"x', "a*/b", "x??=y"])
        short = r.choice([long[:3].upper() + "_", rand_word(r), "1X_", "A-"])
        out.append(r.choice([f".facility {long} {short}",
                             f".facility {long}", ".facility",
                             f".facility\t{long}\t{short}  "]))
        for _ in range(r.randint(0, 3)):
            out.append(".severity " + r.choice(
                ["ERROR", "WARNING", "SUCCESS", "INFO", "FATAL", "error",
                 "3", "-2", "BOGUS", ""]))
            seen = []
            for _ in range(r.randint(0, 12)):
                if seen and r.random() < 0.15:
                    name = r.choice(seen)
                else:
                    name = rand_word(r, "EFab_9\xe9-", 5)
                    seen.append(name)
                args = r.choice(["", "", "", "s", "d", "sd", "x", 'q"', "l"])
                sep = r.choice([" ", "\t", "  "])
                text = rand_text(r)
                line = name + (sep + args if args else "") + sep + text
                if r.random() < 0.05:
                    line = r.choice(["", "  indented", "\t" + line])
                out.append(line)
                if r.random() < 0.05:
                    out.append(r.choice(["", "; c", ".severity ERROR"]))
    eol = r.choice(["\n", "\n", "\r\n"])
    text = eol.join(out)
    if r.random() < 0.8:
        text += eol
    # Some files in Latin-1, whose high bytes are no UTF-8.
    return text.encode("latin-1", "replace") if r.random() < 0.3 else \
        text.encode()


def random_inputs(comparer, count, seed):
    r = random.Random(seed)
    for n in range(count):
        with tempfile.TemporaryDirectory() as work:
            names = [rand_word(r, "FileIONet", 6) for _ in range(4)]
            reg_lines = []
            for name in names + [rand_word(r)]:
                reg_lines.append(".define " + name + " " + r.choice(
                    ["1", "2", "77", "-1", "0x5", "x", "65537", "300",
                     "-40000", ""]))
                if r.random() < 0.2:
                    reg_lines.append(r.choice(["; note", "#x", ".define",
                                               "define X 3"]))
            if r.random() < 0.3:
                reg_lines.append(".define " + names[0] + " 9")
            os.mkdir(os.path.join(work, "reg"))
            write(os.path.join(work, "reg", "tarvex_t"),
                  "\n".join(reg_lines) + r.choice(["\n", ""]))
            if r.random() < 0.3:
                write(os.path.join(work, "reg", "tarvex_t.loc"),
                      f".define {r.choice(names)} {r.randint(0, 40)}\n")
            files = []
            for k in range(r.choice([1, 1, 2, 3])):
                name = r.choice([f"f{k}.err", f"g{k}.err", "errors.err",
                                 f"f{k}.x.err"])
                write(os.path.join(work, name), rand_definitions(r, names))
                files.append(name)
            if r.random() < 0.1:
                files.append(files[0])
            comparer.every_format(f"random {seed}/{n}", work, files,
                                  ["-Rreg"])


def rand_facility(r, long, short, n):
    lines = [f".facility {long} {short}"]
    for i in range(n):
        if i == 0 or r.random() < 0.1:
            lines.append(".severity " + r.choice(
                ["ERROR", "WARNING", "SUCCESS", "INFO", "FATAL", "-2"]))
        args, text = r.choice([
            ("d", '"plain %d"'), ("sd", '"t %s of %d"'),
            ("s", '"caf\u00e9 %s"'), ("", '"q \\"x\\" \\t"'),
            ("s", "MACRO_X"), ("d", '"a" "b %d"'),
            ("s", '"\u00e9t\u00e9 %s"'), ("", '"no conversion"')])
        name = f"E{i}{r.choice(['', '', 'x'])}"
        lines.append(f"{name} {args} {text}" if args else f"{name} {text}")
    return lines


def rand_edit(r, lines):
    """One change a release may bring, to the code lines of `lines`."""
    code = [k for k, l in enumerate(lines) if not l.startswith(".")]
    k = r.choice(code) if code else len(lines) - 1
    what = r.randrange(9)
    if what == 0:
        lines.insert(k, f"NEW{r.randint(0, 99)} s \"new %s\"")
    elif what == 1 and code:
        del lines[k]
    elif what == 2 and len(code) > 1:
        lines.insert(r.choice(code), lines.pop(k))
    elif what == 3 and code:
        lines[k] = "R" + lines[k]
    elif what == 4 and code:
        lines[k] = lines[k].replace(" s ", " d ", 1).replace(" d ", " ", 1)
    elif what == 5 and code:
        lines[k] = lines[k].replace("%s", "%d").replace("plain", "Plain")
    elif what == 6:
        lines.insert(k, ".severity " + r.choice(["WARNING", "FATAL", "1"]))
    elif what == 7:
        lines[0] = lines[0] + "X"  # another prefix
    elif code:
        lines.append(lines[k])  # a name twice


def rand_catalogue_edit(r, text):
    """A catalogue spoilt as a hand or a tool may spoil one."""
    cuts = [("\"code\": ", "\"code\": 1e2, \"x\": "), ("\"ERROR\"", "-9"),
            ("\"args\"", "\"arg\""), ("\"text\": ", "\"text\": 5, \"u\": "),
            ("\"line\": ", "\"line\": 0, \"v\": "), ("},\n", "},,\n"),
            ("\"name\": \"", "\"name\": \"\\u00e9"), ("[", "{"),
            ("\"deprecated\"", "\"doc\"")]
    old, new = r.choice(cuts)
    at = [i for i in range(len(text)) if text.startswith(old, i)]
    if at:
        i = r.choice(at)
        text = text[:i] + new + text[i + len(old):]
    if r.random() < 0.3:
        # An entry listed again, later, as a merge may leave it.
        start = text.find("{\"name\"")
        end = text.find("\n", start)
        if start >= 0 and end > 0:
            line = text[start:end].rstrip(",")
            last = text.rfind("}", 0, text.rfind("]"))
            text = text[:last + 1] + ",\n" + line + text[last + 1:]
    return text


def baseline_inputs(comparer, count, seed):
    """Random facilities, their catalogue by the old build as the baseline,
    and random edits of the files and of the catalogue."""
    r = random.Random(seed)
    for n in range(count):
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "reg"))
            facs = []
            for f in range(r.choice([1, 1, 2, 3])):
                long = f"Fac{f}"
                facs.append(rand_facility(r, long, f"F{f}_",
                                          r.choice([1, 3, 10, 40, 300])))
            reg = "".join(f".define Fac{f} {f + 3}\n"
                          for f in range(len(facs)))
            write(os.path.join(work, "reg", "tarvex_t"), reg)
            files = []
            for f, lines in enumerate(facs):
                write(os.path.join(work, f"f{f}.err"), "\n".join(lines) + "\n")
                files.append(f"f{f}.err")
            cat = run(os.path.join(comparer.old, "tarvex-catalog"),
                      ["-Rreg", "--format=json"] + files, work)[0]
            text = cat.decode("utf-8", "replace")
            if r.random() < 0.25:
                text = rand_catalogue_edit(r, text)
            write(os.path.join(work, "base.json"), text)
            for lines in facs:
                for _ in range(r.choice([0, 1, 1, 2, 5])):
                    rand_edit(r, lines)
            if r.random() < 0.2:
                write(os.path.join(work, "reg", "tarvex_t"),
                      reg.replace(" 3", " 9"))
            for f, lines in enumerate(facs):
                write(os.path.join(work, f"f{f}.err"), "\n".join(lines) + "\n")
            given = files if r.random() < 0.8 else files[:1]
            label = f"baseline {seed}/{n}"
            for extra in ([], ["--baseline-all"], ["--baseline-partial"],
                          ["--all"]):
                comparer.compare(label, "tarvex-lint",
                                 ["-Rreg", "--baseline", "base.json"] + extra +
                                 given, work)
            for extra in ([], ["--format=json"]):
                comparer.compare(label, "tarvex-catalog",
                                 ["-Rreg", "--diff", "base.json"] + extra +
                                 given, work)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--random", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--skip-bench", action="store_true")
    ap.add_argument("--baseline", type=int, default=0, metavar="N",
                    help="N more random releases checked against a baseline")
    ap.add_argument("--baseline-only", action="store_true")
    a = ap.parse_args()
    c = Comparer(os.path.abspath(a.old), os.path.abspath(a.new))
    if a.baseline_only:
        baseline_inputs(c, a.baseline, a.seed)
        print(f"{c.runs} runs, {len(c.failures)} differ")
        return 1 if c.failures else 0
    generator_cases(c)
    case_folders(c)
    if not a.skip_bench:
        bench_inputs(c)
    random_inputs(c, a.random, a.seed)
    baseline_inputs(c, a.baseline, a.seed)
    print(f"{c.runs} runs, {len(c.failures)} differ")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
