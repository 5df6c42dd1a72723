#!/usr/bin/env python3
"""Runs tarvex and tarvex-lint where something outside cuts the run short or
constrains it: signals while the run is held, a reader of standard error that
goes away, closed standard descriptors, resource limits, two runs at once,
outputs that are FIFOs or sit in a directory where nothing can be created.

Each case builds its files in a fresh directory and checks the status, the
standard error and every output: an output is either its previous content or
its new complete content (the output of the same run under no constraint,
made in a directory of its own), and no temporary is left behind.

A run is held without any timing: on a FIFO definition file that the test
has opened but not written, or on a pipe for standard error that the test
stops reading while the trace still has far more to say than the pipe holds.

Usage: hostile.py [--sanitized] [--portable] TARVEX TARVEX-LINT CASE
       hostile.py --list
  --portable  tarvex was built without the Linux extras: its temporaries
              all have a name, so a SIGKILL leaves them behind, and a
              directory that may be searched but not read cannot be opened.
Exits 77 (skipped) where the case cannot run: resource limits under a
sanitizer, a directory that cannot be made read-only.
"""
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import threading

SKIP = 77
# Long names make the trace of big.err several times what a pipe holds.
BIG_CODES = 4000
PREVIOUS_H = b"previous header\n"
PREVIOUS_C = b"previous source\n"
MIDWAY = b"E2000_"


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def big_definition(text="message"):
    lines = [b".facility Big BIG_\n", b".severity ERROR\n"]
    for i in range(BIG_CODES):
        lines.append(b'E%04d_%s s "%s %d of the big facility"\n' %
                     (i, b"N" * 50, text.encode(), i))
    return b"".join(lines)


SMALL = b'.facility M M_\n.severity ERROR\nNOTFOUND s "file %s not found"\n'
LATE_FAILURE = b".facility M M_\n.severity ERROR\nA \"a\"\n.facility M M_\nB \"b\"\n"


class Work:
    """A work directory with a registry, and the runs made in it."""

    def __init__(self, root, tools):
        self.root = root
        self.tarvex, self.lint = tools
        os.mkdir(self.path("reg"))
        write(self.path("reg/tarvex_t"), b".define Big 7\n.define M 3\n")

    def path(self, name):
        return os.path.join(self.root, name)

    def start(self, args, tool=None, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.PIPE)
        kw.setdefault("cwd", self.root)
        return subprocess.Popen([tool or self.tarvex] + args,
                                env={"PATH": "/usr/bin:/bin"}, **kw)

    def run(self, args, **kw):
        proc = self.start(args, **kw)
        _, err = proc.communicate()
        return proc.returncode, err

    def temporaries(self):
        """The temporaries that have a name in the work directory."""
        return sorted(n for n in os.listdir(self.root) if ".tarvex-" in n)

    def temporaries_of(self, proc):
        """How many temporaries a running tarvex has: named ones in the work
        directory, and the unnamed files in it that it holds open."""
        unnamed = 0
        fd_dir = "/proc/%d/fd" % proc.pid
        for fd in os.listdir(fd_dir):
            try:
                target = os.readlink(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if target.startswith(self.root + "/") and target.endswith(" (deleted)"):
                unnamed += 1
        return unnamed + len(self.temporaries())

    def reference(self, base, definition, ext=".err"):
        """Outputs and trace of a run under no constraint, in a directory of
        its own: what the constrained run must write when it succeeds."""
        ref = Work(tempfile.mkdtemp(dir=self.root, prefix="ref-"), (self.tarvex, self.lint))
        write(ref.path(base + ext), definition)
        status, err = ref.run(["-Rreg", base + ext])
        expect(status == 0, "the reference run failed: %r" % err)
        return {base + ".h": read(ref.path(base + ".h")),
                base + ".c": read(ref.path(base + ".c"))}, err


def expect(cond, what):
    if not cond:
        raise Failed(what)


def expect_status(seen, want):
    expect(seen == want, "exit status %s, expected %s" % (seen, want))


def expect_stderr(seen, want):
    expect(seen == want, "standard error:\n%r\nexpected:\n%r" %
           (seen[-400:], want[-400:]))


def expect_left(work, names):
    """The named temporaries that a SIGKILL leaves, one for each of `names`,
    which are then taken away."""
    left = work.temporaries()
    expect(sorted(n.split(".tarvex-")[0] for n in left) == sorted("." + n for n in names),
           "temporaries left: %s, expected one of each of %s" % (left, names))
    for name in left:
        os.unlink(work.path(name))


def expect_files(work, want):
    """Each output as given (None: absent), and no temporary left."""
    for name, data in sorted(want.items()):
        seen = read(work.path(name))
        expect(seen == data, "%s: %s" % (
            name, "absent" if seen is None else "%d bytes, not the %s" % (
                len(seen), "expected content" if data else "absence expected")))
    expect(not work.temporaries(), "temporaries left: %s" % work.temporaries())


def previous_outputs(work, base):
    write(work.path(base + ".h"), PREVIOUS_H)
    write(work.path(base + ".c"), PREVIOUS_C)
    return {base + ".h": PREVIOUS_H, base + ".c": PREVIOUS_C}


def read_until(stream, marker):
    """Reads the pipe until marker has come, at most a page past it; what was
    read."""
    seen = b""
    while marker not in seen:
        chunk = os.read(stream.fileno(), 4096)
        expect(chunk, "the trace ended before %r: %r" % (marker, seen[-200:]))
        seen += chunk
    return seen


def limited(resource_name, value, then=None):
    def preexec():
        resource.setrlimit(resource_name, (value, value))
        if then:
            then()
    return preexec


# The cases.

def stderr_closed_early(work):
    """tarvex -Rreg big 2>&1 | head -c 100: the trace is lost, the outputs not."""
    write(work.path("big.err"), big_definition())
    want, _ = work.reference("big", big_definition())
    proc = work.start(["-Rreg", "big"])
    proc.stderr.read(100)
    proc.stderr.close()
    expect_status(proc.wait(), 0)
    expect_files(work, want)


def signal_while_input_is_fifo(work, sig):
    """The definition file is a FIFO not yet written: the previous outputs
    stay whole while the run waits and after the signal ends it."""
    os.mkfifo(work.path("m.err"))
    previous = previous_outputs(work, "m")
    proc = work.start(["-Rreg", "m"])
    with open(work.path("m.err"), "wb"):
        held = read_until(proc.stderr, b"open_ostream> m.c\n")
        made = work.temporaries_of(proc)
        expect(made == 2, "not both temporaries made: %d" % made)
        for name, data in previous.items():
            expect(read(work.path(name)) == data, "%s changed while held" % name)
        proc.send_signal(sig)
        expect_status(proc.wait(), -sig)
    expect_stderr(held + proc.stderr.read(),
                  b"open_istream> m.err\nopen_ostream> m.h\nopen_ostream> m.c\n")
    expect_files(work, previous)


def signal_mid_write(work, sig):
    """The header is half written when the signal comes (a build cancelled
    with Ctrl-C): the temporaries go, the previous outputs stay."""
    write(work.path("big.err"), big_definition())
    _, trace = work.reference("big", big_definition())
    previous = previous_outputs(work, "big")
    proc = work.start(["-Rreg", "big"])
    held = read_until(proc.stderr, MIDWAY)
    made = work.temporaries_of(proc)
    expect(made == 2, "not mid-write: %d temporaries" % made)
    expect(proc.poll() is None, "the run ended before the signal")
    proc.send_signal(sig)
    expect_status(proc.wait(), -sig)
    err = held + proc.stderr.read()
    expect(trace.startswith(err), "standard error is not a prefix of the trace")
    expect_files(work, previous)


def file_size_limit(work):
    """ulimit -f 100: the over-size write fails and is reported."""
    write(work.path("big.err"), big_definition())
    _, trace = work.reference("big", big_definition())
    previous = previous_outputs(work, "big")
    status, err = work.run(["-Rreg", "big"],
                           preexec_fn=limited(resource.RLIMIT_FSIZE, 100 * 1024))
    expect_status(status, 1)
    expect_stderr(err, trace + b"tarvex> file not written -- big.h\n")
    expect_files(work, previous)


def no_sanitizer(work):
    if work.sanitized:
        raise Skipped("a sanitizer reserves more address space than the limit")


# 50 MiB of address space, while a run of big.err needs less than 20 MiB.
MEMORY_LIMIT = 50 << 20
HUGE_TEXT = b'.facility M M_\n.severity ERROR\nE s "' + b"x" * (40 << 20) + b'"\n'
OPENED = b"open_istream> m.err\nopen_ostream> m.h\nopen_ostream> m.c\n"
# A file larger than the address space cannot be read; a 40 MiB line can,
# but its name not copied into the list of names that -n keeps, and the
# message comes after the trace written so far, the code line's name
# included.
HUGE_NAME = b"E" + b"x" * (40 << 20)
OUT_OF_MEMORY_CASES = [
    ([], b".facility M M_\n" + b";" * (60 << 20) + b"\n", OPENED),
    (["-n"], b'.facility M M_\n.severity ERROR\n' + HUGE_NAME + b' s "t"\n',
     OPENED + b".facility M M_\nopen_istream> reg/tarvex_t\n"
     b".severity ERROR\n" + HUGE_NAME + b" "),
]


def out_of_memory(work):
    """ulimit -v and huge inputs: a message and status 1, no abort."""
    no_sanitizer(work)
    previous = previous_outputs(work, "m")
    for options, text, trace in OUT_OF_MEMORY_CASES:
        write(work.path("m.err"), text)
        status, err = work.run(options + ["-Rreg", "m"],
                               preexec_fn=limited(resource.RLIMIT_AS, MEMORY_LIMIT))
        expect_status(status, 1)
        expect_stderr(err, trace + b"tarvex> out of memory\n")
        expect_files(work, previous)


def small_stack(work):
    """ulimit -s 64: no large buffer on the stack."""
    no_sanitizer(work)
    write(work.path("big.err"), big_definition())
    want, trace = work.reference("big", big_definition())
    status, err = work.run(["-Rreg", "big"],
                           preexec_fn=limited(resource.RLIMIT_STACK, 64 * 1024))
    expect_status(status, 0)
    expect_stderr(err, trace)
    expect_files(work, want)


def closed_descriptors(work, fds):
    """tarvex -Rreg m 1>&- 2>&-: no output lands on a standard descriptor."""
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)

    def close_fds():
        for fd in fds:
            os.close(fd)
    status, _ = work.run(["-Rreg", "m"], stderr=subprocess.DEVNULL,
                         preexec_fn=close_fds)
    expect_status(status, 0)
    expect_files(work, want)
    made = sorted(n for n in os.listdir(work.root) if not n.startswith("ref-"))
    expect(made == ["m.c", "m.err", "m.h", "reg"], "files made: %s" % made)


def concurrent_runs(work):
    """tarvex big and tarvex big.def at once: each output is always one run's
    complete output, and the run that renames last wins."""
    write(work.path("big.err"), big_definition("first"))
    write(work.path("big.def"), big_definition("second"))
    first, _ = work.reference("big", big_definition("first"))
    second, _ = work.reference("big", big_definition("second"), ".def")
    held = work.start(["-Rreg", "big"])
    read_until(held.stderr, MIDWAY)
    status, _ = work.run(["-Rreg", "big.def"])
    expect_status(status, 0)
    for name, data in second.items():
        expect(read(work.path(name)) == data, "%s: not the second run's" % name)
    held.communicate()
    expect_status(held.returncode, 0)
    expect_files(work, first)


def fifo_output_kept(work):
    """An output that is a FIFO is written in place and never removed, also
    when the run fails."""
    want, _ = work.reference("m", SMALL)
    os.mkfifo(work.path("m.h"))

    def run_with_reader(definition):
        write(work.path("m.err"), definition)
        got = []
        reader = threading.Thread(target=lambda: got.append(read(work.path("m.h"))))
        reader.start()
        status, err = work.run(["-Rreg", "m"])
        reader.join()
        expect(os.path.lexists(work.path("m.h")) and
               stat.S_ISFIFO(os.lstat(work.path("m.h")).st_mode), "the FIFO is gone")
        return status, err, got[0]

    status, err, _ = run_with_reader(LATE_FAILURE)
    expect_status(status, 1)
    expect_stderr(err, b"open_istream> m.err\nopen_ostream> m.h\nopen_ostream> m.c\n"
                       b".facility M M_\nopen_istream> reg/tarvex_t\n.severity ERROR\n"
                       b"A .facility M M_\nopen_istream> reg/tarvex_t\n"
                       b"Missing severity definition\n")
    expect_files(work, {"m.c": None})
    status, _, header = run_with_reader(SMALL)
    expect_status(status, 0)
    expect(header == want["m.h"], "the header read from the FIFO: %r" % header)
    expect_files(work, {"m.c": want["m.c"]})


def replaced_file_keeps_mode(work):
    """A replaced output keeps its permission bits and owner; a new one gets
    the umask's."""
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    write(work.path("m.h"), PREVIOUS_H)
    os.chmod(work.path("m.h"), 0o640)
    owner = os.getuid()
    if os.getuid() == 0:
        owner = 1234
        os.chown(work.path("m.h"), owner, 1234)
    status, _ = work.run(["-Rreg", "m"], preexec_fn=lambda: os.umask(0o027))
    expect_status(status, 0)
    expect_files(work, want)
    h, c = os.stat(work.path("m.h")), os.stat(work.path("m.c"))
    expect(stat.S_IMODE(h.st_mode) == 0o640, "m.h mode %o" % stat.S_IMODE(h.st_mode))
    expect(h.st_uid == owner, "m.h owner %d" % h.st_uid)
    expect(stat.S_IMODE(c.st_mode) == 0o640, "m.c mode %o" % stat.S_IMODE(c.st_mode))


class ReadOnlyDir:
    """A directory where no entry can be made or removed: read-only by mode
    for an ordinary user, immutable for root, who ignores the mode."""

    def __init__(self, path):
        self.path = path
        self.root = os.getuid() == 0

    def __enter__(self):
        if self.root:
            made = subprocess.run(["chattr", "+i", self.path],
                                  stderr=subprocess.DEVNULL).returncode == 0
            if not made:
                raise Skipped("chattr +i does not work here")
        else:
            os.chmod(self.path, 0o555)
        return self

    def __exit__(self, *exc):
        if self.root:
            subprocess.run(["chattr", "-i", self.path], check=True)
        else:
            os.chmod(self.path, 0o755)


def unwritable_directory(work):
    """No temporary can be made beside the outputs: a late failure leaves
    them as they were, and a success writes them in place."""
    out = work.path("out")
    os.mkdir(out)
    write(os.path.join(out, "m.err"), LATE_FAILURE)
    write(os.path.join(out, "m.h"), PREVIOUS_H)
    write(os.path.join(out, "m.c"), PREVIOUS_C)
    want, _ = work.reference("m", SMALL)
    args = ["-R../reg", "m"]
    with ReadOnlyDir(out):
        failed, _ = work.run(args, cwd=out)
        after_failure = read(os.path.join(out, "m.h")), read(os.path.join(out, "m.c"))
        with open(os.path.join(out, "m.err"), "wb") as f:
            f.write(SMALL)
        done, _ = work.run(args, cwd=out)
    expect_status(failed, 1)
    expect(after_failure == (PREVIOUS_H, PREVIOUS_C), "the failed run changed the outputs")
    expect_status(done, 0)
    for name, data in want.items():
        expect(read(os.path.join(out, name)) == data, "%s not written in place" % name)
    expect(sorted(os.listdir(out)) == ["m.c", "m.err", "m.h"],
           "files in the directory: %s" % sorted(os.listdir(out)))


def lint_stderr_closed_early(work):
    """tarvex-lint's report, 1,000 warnings, to a reader that goes away: the
    status is still that of the report."""
    write(work.path("m.err"), b".facility M M_\n.severity ERROR\n" +
          b"".join(b"E%d d \"no conversion\"\n" % i for i in range(4000)))
    proc = work.start(["-Rreg", "m"], tool=work.lint)
    proc.stderr.read(100)
    proc.stderr.close()
    expect_status(proc.wait(), 0)


def lint_out_of_memory(work):
    no_sanitizer(work)
    write(work.path("m.err"), HUGE_TEXT)
    status, err = work.run(["-Rreg", "m"], tool=work.lint,
                           preexec_fn=limited(resource.RLIMIT_AS, MEMORY_LIMIT))
    expect_status(status, 1)
    expect_stderr(err, b"tarvex-lint: out of memory\n")


def swap_while_held(work, swap):
    """Holds a run of m on a FIFO definition file once both outputs are
    open, calls swap(), then lets the run go on; its status and trace."""
    os.mkfifo(work.path("m.err"))
    proc = work.start(["-Rreg", "-o", "out", "m"])
    with open(work.path("m.err"), "wb") as fifo:
        held = read_until(proc.stderr, b"open_ostream> out/m.c\n")
        swap()
        fifo.write(SMALL)
    err = held + proc.communicate()[1]
    return proc.returncode, err


VICTIM = b"not tarvex's\n"


def make_victim(work):
    """A file of another owner, readable by that owner alone."""
    write(work.path("victim"), VICTIM)
    os.chmod(work.path("victim"), 0o600)
    if os.getuid() == 0:
        os.chown(work.path("victim"), 4321, 4321)
    return os.stat(work.path("victim"))


def expect_victim_untouched(work, before):
    after = os.stat(work.path("victim"))
    expect(read(work.path("victim")) == VICTIM, "the victim's content changed")
    expect((after.st_mode, after.st_uid, after.st_ino) ==
           (before.st_mode, before.st_uid, before.st_ino),
           "the victim's mode, owner or inode changed")


def output_swapped_for_link(work):
    """A world-writable output directory: an output swapped for a link to
    another user's file while the run writes is not replaced, nor is the
    file the link names."""
    os.mkdir(work.path("out"))
    os.chmod(work.path("out"), 0o1777)
    write(work.path("out/m.h"), PREVIOUS_H)
    write(work.path("out/m.c"), PREVIOUS_C)
    victim = make_victim(work)

    def swap():
        os.symlink(work.path("victim"), work.path("out/link"))
        os.replace(work.path("out/link"), work.path("out/m.h"))
    status, err = swap_while_held(work, swap)
    expect_status(status, 1)
    expect(err.endswith(b"tarvex> file not written -- out/m.h\n"),
           "standard error: %r" % err[-200:])
    expect_victim_untouched(work, victim)
    expect(os.readlink(work.path("out/m.h")) == work.path("victim"),
           "the link was replaced")
    expect(read(work.path("out/m.c")) == PREVIOUS_C, "m.c changed")
    expect(sorted(os.listdir(work.path("out"))) == ["m.c", "m.h"],
           "files in out: %s" % sorted(os.listdir(work.path("out"))))


def second_output_swapped(work):
    """The source swapped for another file while the run writes: the run
    fails on it, and the header is as it was too, old or absent, with no
    second name of it left."""
    for header in (PREVIOUS_H, None):
        os.makedirs(work.path("out"), exist_ok=True)
        for name in os.listdir(work.path("out")):
            os.unlink(work.path("out/" + name))
        if header is not None:
            write(work.path("out/m.h"), header)
        write(work.path("out/m.c"), PREVIOUS_C)
        write(work.path("other"), VICTIM)

        def swap():
            os.replace(work.path("other"), work.path("out/m.c"))
        if os.path.exists(work.path("m.err")):
            os.unlink(work.path("m.err"))
        status, err = swap_while_held(work, swap)
        what = "with an old header" if header else "with no header before"
        expect_status(status, 1)
        expect(err.endswith(b"tarvex> file not written -- out/m.c\n"),
               "%s: standard error: %r" % (what, err[-200:]))
        expect(read(work.path("out/m.h")) == header, "%s: m.h replaced" % what)
        expect(read(work.path("out/m.c")) == VICTIM, "%s: the other m.c replaced" % what)
        expect(sorted(os.listdir(work.path("out"))) == ["m.c"] + (["m.h"] if header else []),
               "%s: files in out: %s" % (what, sorted(os.listdir(work.path("out")))))


def unchanged_outputs_untouched(work):
    """With -u, an output whose content comes out the same keeps its inode
    and its time; one that changes, or any output without -u, is replaced;
    and an output swapped meanwhile is still refused. tarvex-catalog -u -o
    keeps its file the same way."""
    past = (1000000000, 1000000000)
    appended = SMALL + b'BADMODE "bad mode"\n'
    rows = [  # options, the definition of the second run, whether kept
        (["-u"], SMALL, True),
        ([], SMALL, False),
        (["-u"], appended, False),
    ]
    for opts, second, kept in rows:
        what = "%s %s" % (" ".join(opts) or "without -u",
                          "the same" if second == SMALL else "a code appended")
        write(work.path("m.err"), SMALL)
        status, err = work.run(opts + ["-Rreg", "m"])
        expect(status == 0, "%s: first run: %r" % (what, err))
        before = {}
        for name in ("m.h", "m.c"):
            os.utime(work.path(name), ns=past)
            before[name] = os.stat(work.path(name)).st_ino
        want, _ = work.reference("m", second)
        write(work.path("m.err"), second)
        status, err = work.run(opts + ["-Rreg", "m"])
        expect(status == 0, "%s: second run: %r" % (what, err))
        for name in ("m.h", "m.c"):
            st = os.stat(work.path(name))
            expect(((st.st_ino, st.st_mtime_ns) == (before[name], past[1])) == kept,
                   "%s: %s %s" % (what, name, "replaced" if kept else "left as it was"))
            expect(read(work.path(name)) == want[name], "%s: %s content" % (what, name))
        expect(not work.temporaries(), "%s: temporaries left: %s" % (what, work.temporaries()))
    # tarvex-catalog -u -o, built beside tarvex, keeps its file the same way.
    catalog = os.path.join(os.path.dirname(work.tarvex), "tarvex-catalog")
    for second, kept in ((SMALL, True), (appended, False)):
        write(work.path("m.err"), SMALL)
        args = ["-u", "-q", "-o", "list.json", "--format=json", "-Rreg", "m.err"]
        status, err = work.run(args, tool=catalog)
        expect(status == 0, "catalogue: first run: %r" % err)
        os.utime(work.path("list.json"), ns=past)
        ino = os.stat(work.path("list.json")).st_ino
        write(work.path("m.err"), second)
        status, err = work.run(args, tool=catalog)
        expect(status == 0, "catalogue: second run: %r" % err)
        st = os.stat(work.path("list.json"))
        expect(((st.st_ino, st.st_mtime_ns) == (ino, past[1])) == kept,
               "catalogue: list.json %s" % ("replaced" if kept else "left as it was"))
        expect((b"BADMODE" in read(work.path("list.json"))) != kept, "catalogue: content")
    os.unlink(work.path("list.json"))
    os.mkdir(work.path("out"))
    for name in ("m.h", "m.c"):
        os.rename(work.path(name), work.path("out/" + name))
    os.unlink(work.path("m.err"))
    write(work.path("other"), VICTIM)

    def swap():
        os.replace(work.path("other"), work.path("out/m.c"))
    os.mkfifo(work.path("m.err"))
    proc = work.start(["-u", "-Rreg", "-o", "out", "m"])
    with open(work.path("m.err"), "wb") as fifo:
        held = read_until(proc.stderr, b"open_ostream> out/m.c\n")
        swap()
        fifo.write(SMALL)
    err = held + proc.communicate()[1]
    expect_status(proc.returncode, 1)
    expect(err.endswith(b"tarvex> file not written -- out/m.c\n"),
           "swapped: standard error: %r" % err[-200:])
    expect(read(work.path("out/m.c")) == VICTIM, "swapped: the other m.c replaced")


def output_directory_swapped(work):
    """The output directory swapped for a link to another while the run
    writes: the outputs still replace the files in the directory opened, and
    the other directory is untouched."""
    want, _ = work.reference("m", SMALL)
    os.mkdir(work.path("out"))
    os.mkdir(work.path("other"))
    write(work.path("out/m.h"), PREVIOUS_H)
    write(work.path("other/m.h"), VICTIM)

    def swap():
        os.rename(work.path("out"), work.path("out.moved"))
        os.symlink("other", work.path("out"))
    status, err = swap_while_held(work, swap)
    expect_status(status, 0)
    expect(read(work.path("other/m.h")) == VICTIM, "other/m.h was replaced")
    expect(os.listdir(work.path("other")) == ["m.h"],
           "files in other: %s" % os.listdir(work.path("other")))
    for name, data in want.items():
        expect(read(work.path("out.moved/" + name)) == data,
               "out.moved/%s is not the new output" % name)


def replaced_file_drops_special_bits(work):
    """A set-user-ID, set-group-ID or sticky header, generated again, keeps
    its permission bits and loses the special ones."""
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    special = 0o6755 if os.getuid() == 0 else 0o1755
    for name in ("m.h", "m.c"):
        write(work.path(name), PREVIOUS_H)
        os.chmod(work.path(name), special)
    status, _ = work.run(["-Rreg", "m"])
    expect_status(status, 0)
    expect_files(work, want)
    for name in ("m.h", "m.c"):
        mode = stat.S_IMODE(os.stat(work.path(name)).st_mode)
        expect(mode == 0o755, "%s mode %o, expected 755" % (name, mode))


class Mounted:
    """A small tmpfs at path, for a file system that is full; root only."""

    def __init__(self, path, options):
        self.path, self.options = path, options

    def __enter__(self):
        os.mkdir(self.path)
        made = subprocess.run(["mount", "-t", "tmpfs", "-o", self.options, "tarvex-test",
                               self.path], stderr=subprocess.DEVNULL).returncode == 0
        if not made:
            raise Skipped("cannot mount a tmpfs here (needs root)")
        return self

    def __exit__(self, *exc):
        subprocess.run(["umount", self.path], check=True)


def no_free_inodes(work):
    """No inode is left for a temporary and the disk is nearly full: the
    run fails before it writes, and the old outputs stay."""
    write(work.path("big.err"), big_definition())
    with Mounted(work.path("out"), "size=16k,nr_inodes=3"):
        previous = {"out/big.h": PREVIOUS_H, "out/big.c": PREVIOUS_C}
        for name, data in previous.items():
            write(work.path(name), data)
        status, err = work.run(["-Rreg", "-o", "out", "big"])
        expect_status(status, 1)
        expect_stderr(err, b"open_istream> big.err\ntarvex> file not written -- out/big.h\n")
        expect_files(work, previous)


def path_at_the_length_limit(work):
    """An output whose path just fits in PATH_MAX, where a temporary's path
    beside it would not: a write that fails still keeps the old output."""
    components = []
    while len("/".join(components + ["big.h"])) < 3840:
        components.append("d" * 250)
    components.append("e" * (4090 - len("/".join(components + ["big.h"]))))
    base = "/".join(components) + "/big"
    # The work directory's own path would take the whole path over the
    # limit, so the tree is made one level at a time.
    fd = os.open(work.root, os.O_RDONLY | os.O_DIRECTORY)
    for name in components:
        os.mkdir(name, dir_fd=fd)
        down = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = down

    def put(name, data):
        out = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=fd)
        os.write(out, data)
        os.close(out)

    def get(name):
        try:
            got = os.open(name, os.O_RDONLY, dir_fd=fd)
        except FileNotFoundError:
            return None
        data = os.read(got, 1 << 20)
        os.close(got)
        return data
    try:
        put("big.err", big_definition())
        put("big.h", PREVIOUS_H)
        put("big.c", PREVIOUS_C)
        _, trace = work.reference("big", big_definition())
        status, err = work.run(["-Rreg", base],
                               preexec_fn=limited(resource.RLIMIT_FSIZE, 100 * 1024))
        expect_status(status, 1)
        named = trace.replace(b"> big.", b"> " + base.encode() + b".")
        expect_stderr(err, named + b"tarvex> file not written -- " +
                      base.encode() + b".h\n")
        expect(get("big.h") == PREVIOUS_H, "the old header is gone")
        expect(get("big.c") == PREVIOUS_C, "the old source is gone")
        left = sorted(os.listdir(fd))
        expect(left == ["big.c", "big.err", "big.h"], "temporaries left: %s" % left)
    finally:
        os.close(fd)
        # TemporaryDirectory cannot remove what it cannot name.
        subprocess.run(["rm", "-rf", components[0]], cwd=work.root, check=True)


def sigkill_mid_write(work):
    """SIGKILL while the outputs are being written, as an impatient build
    tool or the out-of-memory killer sends it: nothing is left behind."""
    write(work.path("big.err"), big_definition())
    previous = previous_outputs(work, "big")
    proc = work.start(["-Rreg", "big"])
    read_until(proc.stderr, MIDWAY)
    expect(work.temporaries_of(proc) == 2, "not mid-write")
    proc.kill()
    expect_status(proc.wait(), -signal.SIGKILL)
    if work.portable:
        expect_left(work, ["big.h", "big.c"])
    expect_files(work, previous)


NOBODY = 65534
# The leak checker of a sanitized build cannot run traced.
NO_LEAK_CHECK = {"ASAN_OPTIONS": "detect_leaks=0"}


def as_nobody(work):
    """A second user for the runs that need one; root only."""
    if os.geteuid() != 0:
        raise Skipped("needs root to act as a second user")
    os.chmod(work.root, 0o755)
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


# A link to the victim named out/m.h, as each user and directory leaves it:
# (link owner, directory owner, directory mode, followed).
LINK_RULES = [
    ("another user's, in a sticky world-writable directory", NOBODY, 0, 0o1777, False),
    ("the runner's own, there", 0, 0, 0o1777, True),
    ("the directory owner's, there", NOBODY, NOBODY, 0o1777, True),
    ("another user's, in a world-writable directory that is not sticky", NOBODY, 0, 0o777, True),
]


def links_in_sticky_directories(work):
    """tarvex follows an output's link only where the kernel would follow it
    (fs.protected_symlinks): another user's link in /tmp cannot turn a run
    of root's against a file of root's. Each link of a chain is held to the
    rule, so a good link that leads to a bad one is refused too."""
    as_nobody(work)
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    for i, (what, link_owner, dir_owner, dir_mode, followed) in enumerate(LINK_RULES):
        for chained in (False, True):
            out = work.path("out%d%s" % (i, "c" if chained else ""))
            victim = work.path("victim%d%s" % (i, "c" if chained else ""))
            os.mkdir(out)
            os.chown(out, dir_owner, dir_owner)
            os.chmod(out, dir_mode)
            write(victim, b"secret\n")
            os.symlink(victim, os.path.join(out, "m.h"))
            os.lchown(os.path.join(out, "m.h"), link_owner, link_owner)
            name = os.path.basename(out)
            if chained:
                os.mkdir(work.path(name + "-first"))
                os.symlink(os.path.join(out, "m.h"), work.path(name + "-first/m.h"))
                name += "-first"
            status, err = work.run(["-Rreg", "-o", name, "m"])
            case = "%s%s" % (what, ", at the end of a chain" if chained else "")
            if followed:
                expect(status == 0, "%s: not followed: %r" % (case, err))
                expect(read(victim) == want["m.h"], "%s: the link's target not written" % case)
            else:
                expect_status(status, 1)
                expect_stderr(err, b"open_istream> m.err\ntarvex> file not open -- %s/m.h\n"
                              % name.encode())
                expect(read(victim) == b"secret\n", "%s: the victim was changed" % case)
                expect(os.path.islink(os.path.join(out, "m.h")), "%s: the link was replaced" % case)
                expect(not os.path.exists(os.path.join(out, "m.c")), "%s: m.c made" % case)
    expect(not work.temporaries(), "temporaries left: %s" % work.temporaries())


class SymlinkProtectionOff:
    """fs.protected_symlinks off for a case, as in many containers, so that
    what is refused is refused by tarvex and not by the kernel; where it
    cannot be switched off the kernel refuses as well, and the case still
    holds."""

    PATH = "/proc/sys/fs/protected_symlinks"

    def __enter__(self):
        self.old = None
        try:
            with open(self.PATH) as f:
                old = f.read().strip()
            if old != "0":
                with open(self.PATH, "w") as f:
                    f.write("0")
                self.old = old
        except OSError:
            pass
        return self

    def __exit__(self, *exc):
        if self.old is not None:
            with open(self.PATH, "w") as f:
                f.write(self.old)


def links_at_every_component(work):
    """The rule for links in sticky directories holds for every component
    of an output's path, not only its name: the -o directory, the
    argument's directories and each directory a link's text goes through.
    Another user's link there to a directory of root's is refused, and
    nothing in that directory is touched."""
    as_nobody(work)
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    forms = [
        # (what, arguments, the output named in the message) for the link
        # SDIR/d, where SDIR is the directory of the rule's row.
        ("the -o directory", lambda s, c: ["-o", s + "/d", "m"], lambda s, c: s + "/d/m.h"),
        ("the argument's directory", lambda s, c: [s + "/d/m"], lambda s, c: s + "/d/m.h"),
        ("a directory in a link's text", lambda s, c: ["-o", c, "m"], lambda s, c: c + "/m.h"),
    ]
    with SymlinkProtectionOff():
        for i, (what, link_owner, dir_owner, dir_mode, followed) in enumerate(LINK_RULES):
            for j, (form, args, named) in enumerate(forms):
                sticky, victim, chain = (work.path("%s%d_%d" % (k, i, j))
                                         for k in ("s", "v", "c"))
                os.mkdir(sticky)
                os.chown(sticky, dir_owner, dir_owner)
                os.chmod(sticky, dir_mode)
                os.mkdir(victim)
                for out in ("m.h", "m.c"):
                    write(os.path.join(victim, out), b"secret\n")
                write(os.path.join(victim, "m.err"), SMALL)
                os.symlink(victim, os.path.join(sticky, "d"))
                os.lchown(os.path.join(sticky, "d"), link_owner, link_owner)
                os.mkdir(chain)
                os.symlink("../%s/d/m.h" % os.path.basename(sticky), os.path.join(chain, "m.h"))
                s, c = os.path.basename(sticky), os.path.basename(chain)
                status, err = work.run(["-Rreg"] + args(s, c))
                case = "%s: %s" % (form, what)
                if followed:
                    expect(status == 0, "%s: not followed: %r" % (case, err))
                    # Without -o the include guard is spelled after the
                    # argument, so only the code is compared there.
                    header = read(os.path.join(victim, "m.h"))
                    expect(header == want["m.h"] if args(s, c)[0] == "-o" else
                           b"#define M_NOTFOUND\t\t12288\n" in header,
                           "%s: the link's target not written" % case)
                else:
                    expect_status(status, 1)
                    source = "m.err" if args(s, c)[0] == "-o" else s + "/d/m.err"
                    expect_stderr(err, b"open_istream> %s\ntarvex> file not open -- %s\n"
                                  % (source.encode(), named(s, c).encode()))
                    for out in ("m.h", "m.c"):
                        expect(read(os.path.join(victim, out)) == b"secret\n",
                               "%s: %s was changed" % (case, out))
                    expect(sorted(os.listdir(victim)) == ["m.c", "m.err", "m.h"],
                           "%s: files left in the target: %s" % (case, os.listdir(victim)))
    expect(not work.temporaries(), "temporaries left: %s" % work.temporaries())


def dot_dot_after_a_link(work):
    """A ".." after a link is the parent of the directory the link led to,
    as the kernel resolves it, not the directory the link stands in; a
    link's absolute text starts again at the root."""
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    os.makedirs(work.path("deep/inner"))
    os.mkdir(work.path("w"))
    cases = [
        ("absolute", work.path("deep/inner")),
        ("relative", "../deep/inner"),
    ]
    for what, text in cases:
        os.symlink(text, work.path("w/" + what))
        status, err = work.run(["-Rreg", "-o", "w/%s/.." % what, "m"])
        expect(status == 0, "%s: %r" % (what, err))
        expect(read(work.path("deep/m.h")) == want["m.h"], "%s: deep/m.h not written" % what)
        expect(not os.path.exists(work.path("w/m.h")), "%s: written beside the link" % what)
        os.remove(work.path("deep/m.h"))
        os.remove(work.path("deep/m.c"))


def search_only_directory(work):
    """A directory on the way that the user may search but not read, as a
    home directory of mode 0711 is, still leads to the outputs."""
    setpriv = as_nobody(work)
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    os.makedirs(work.path("home/pub"))
    os.chown(work.path("home/pub"), NOBODY, NOBODY)
    os.chmod(work.path("home"), 0o711)
    os.chmod(work.root, 0o755)
    os.chmod(work.path("m.err"), 0o644)
    proc = subprocess.run(setpriv + [work.tarvex, "-Rreg", "-o", "home/pub", "m"],
                          cwd=work.root, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env={"PATH": "/usr/bin:/bin"})
    if work.portable:
        expect_status(proc.returncode, 1)
        end = b"tarvex> file not open -- home/pub/m.h\n"
        expect(proc.stderr.endswith(end), "standard error %r" % proc.stderr[-300:])
        expect(os.listdir(work.path("home/pub")) == [], "home/pub written")
        return
    expect(proc.returncode == 0, "not written: %r" % proc.stderr)
    expect(read(work.path("home/pub/m.h")) == want["m.h"], "home/pub/m.h not written")


def without_proc(work):
    """In a mount namespace where /proc is not mounted, as in a bare chroot
    or sandbox, no unnamed temporary can be given a name: named ones are
    used, for outputs there were and outputs there were not."""
    if work.sanitized:
        raise Skipped("the sanitizers' run-time needs /proc")
    if subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        raise Skipped("cannot make a mount namespace here (unshare -m; needs root)")
    unmount = ["unshare", "-m", "--propagation", "private", "sh", "-c",
               'umount -l /proc || exit 77; exec "$@"', "sh"]
    for previous in (True, False):
        write(work.path("m.err"), SMALL)
        want, _ = work.reference("m", SMALL)
        for name in want:
            if os.path.exists(work.path(name)):
                os.unlink(work.path(name))
        if previous:
            previous_outputs(work, "m")
        proc = subprocess.run(unmount + [work.tarvex, "-Rreg", "m"], cwd=work.root,
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env={"PATH": "/usr/bin:/bin:/usr/sbin:/sbin"})
        if proc.returncode == SKIP:
            raise Skipped("cannot unmount /proc in a mount namespace here")
        expect(proc.returncode == 0, "without /proc (outputs there before: %s): %r"
               % (previous, proc.stderr))
        expect_files(work, want)


def full_disk_in_place(work):
    """The directory may not be written but the outputs may, so they are
    written in place; the disk is full: the run fails and both outputs keep
    their old content whole. Once there is room, the same run writes them."""
    setpriv = as_nobody(work)
    write(work.path("big.err"), big_definition())
    want, _ = work.reference("big", big_definition())
    with Mounted(work.path("out"), "size=1m,mode=0755"):
        previous = {"out/big.h": PREVIOUS_H, "out/big.c": PREVIOUS_C}
        for name, data in previous.items():
            write(work.path(name), data)
            os.chown(work.path(name), NOBODY, NOBODY)
        filler = work.path("out/filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
        args = setpriv + [work.tarvex, "-Rreg", "-o", "out", "big"]
        proc = subprocess.run(args, cwd=work.root, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env={"PATH": "/usr/bin:/bin"})
        expect_status(proc.returncode, 1)
        end = b" End of Stream.\ntarvex> file not written -- out/big.h\n"
        expect(proc.stderr.endswith(end), "standard error ends %r, expected %r"
               % (proc.stderr[-len(end):], end))
        expect_files(work, previous)
        os.unlink(filler)
        proc = subprocess.run(args, cwd=work.root, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env={"PATH": "/usr/bin:/bin"})
        expect(proc.returncode == 0, "with room: %r" % proc.stderr[-300:])
        expect_files(work, {"out/" + name: data for name, data in want.items()})
        expect(sorted(os.listdir(work.path("out"))) == ["big.c", "big.h"],
               "files in the directory: %s" % sorted(os.listdir(work.path("out"))))


def sigkill_at_rename(work):
    """SIGKILL just as a rename would put an output in place, where the
    outputs are new: an unnamed temporary is given the output's own name, so
    there is no second name for the kill to leave behind."""
    if subprocess.run(["strace", "-V"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        raise Skipped("strace is not installed (Debian package strace)")
    write(work.path("m.err"), SMALL)
    want, _ = work.reference("m", SMALL)
    proc = subprocess.run(["strace", "-f", "-o", "/dev/null", "-e", "inject=renameat,renameat2:signal=SIGKILL",
                           work.tarvex, "-Rreg", "m"], cwd=work.root,
                          stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env={"PATH": "/usr/bin:/bin", **NO_LEAK_CHECK})
    if work.portable:
        # A named temporary is renamed, and the kill leaves both.
        expect_status(proc.returncode, -signal.SIGKILL)
        expect_left(work, ["m.h", "m.c"])
        expect_files(work, {"m.h": None, "m.c": None})
        return
    expect(proc.returncode == 0, "the run renamed a new output: %r" % proc.stderr[-300:])
    expect_files(work, want)


SIGNALS = {"int": signal.SIGINT, "term": signal.SIGTERM,
           "hup": signal.SIGHUP, "quit": signal.SIGQUIT}

def registry_changed_between_lookups(work):
    """tarvex -Rreg a b c, the registry rewritten while b and c wait to be
    read: each lookup finds the registry as it is then, whether the change
    shows in its size or only in its time of modification."""
    definition = b'.facility B B_\n.severity ERROR\nX "x"\n'
    write(work.path("reg/tarvex_t"), b".define A 1\n.define B 2\n")
    write(work.path("a.err"), definition)
    changes = [("b", b".define A 1\n.define B 33\n", None),
               ("c", b".define A 1\n.define B 44\n", 1000000000)]
    for base, _, _ in changes:
        os.mkfifo(work.path(base + ".err"))
    proc = work.start(["-Rreg", "a", "b", "c"])
    for base, registry, mtime in changes:
        # The open returns once the run has opened the FIFO, with the
        # lookups of the files before it done.
        with open(work.path(base + ".err"), "wb") as fifo:
            write(work.path("reg/tarvex_t"), registry)
            if mtime:
                os.utime(work.path("reg/tarvex_t"), (mtime, mtime))
            fifo.write(definition)
    err = proc.communicate()[1]
    expect_status(proc.returncode, 0)
    expect(err.count(b"open_istream> reg/tarvex_t\n") == 3,
           "not one trace line per lookup: %r" % err)
    for base, code in (("a", b"2"), ("b", b"33"), ("c", b"44")):
        header = read(work.path(base + ".h"))
        expect(b"#define B_FACILITY\t\t" + code + b"\n" in header,
               "%s.h does not have the code %s" % (base, code.decode()))


CASES = {
    "stderr_closed_early": stderr_closed_early,
    "file_size_limit": file_size_limit,
    "out_of_memory": out_of_memory,
    "small_stack": small_stack,
    "closed_fds_1_2": lambda w: closed_descriptors(w, [1, 2]),
    "closed_fds_0_2": lambda w: closed_descriptors(w, [0, 2]),
    "closed_fds_0_1_2": lambda w: closed_descriptors(w, [0, 1, 2]),
    "concurrent_runs": concurrent_runs,
    "fifo_output_kept": fifo_output_kept,
    "replaced_file_keeps_mode": replaced_file_keeps_mode,
    "replaced_file_drops_special_bits": replaced_file_drops_special_bits,
    "output_swapped_for_link": output_swapped_for_link,
    "output_directory_swapped": output_directory_swapped,
    "second_output_swapped": second_output_swapped,
    "unchanged_outputs_untouched": unchanged_outputs_untouched,
    "no_free_inodes": no_free_inodes,
    "path_at_the_length_limit": path_at_the_length_limit,
    "sigkill_mid_write": sigkill_mid_write,
    "unwritable_directory": unwritable_directory,
    "links_in_sticky_directories": links_in_sticky_directories,
    "links_at_every_component": links_at_every_component,
    "dot_dot_after_a_link": dot_dot_after_a_link,
    "search_only_directory": search_only_directory,
    "without_proc": without_proc,
    "full_disk_in_place": full_disk_in_place,
    "sigkill_at_rename": sigkill_at_rename,
    "registry_changed_between_lookups": registry_changed_between_lookups,
    "lint_stderr_closed_early": lint_stderr_closed_early,
    "lint_out_of_memory": lint_out_of_memory,
}
for _name, _sig in SIGNALS.items():
    CASES["sig%s_while_input_is_fifo" % _name] = (
        lambda w, s=_sig: signal_while_input_is_fifo(w, s))
    CASES["sig%s_mid_write" % _name] = lambda w, s=_sig: signal_mid_write(w, s)


def main():
    argv = sys.argv[1:]
    if argv == ["--list"]:
        print("\n".join(sorted(CASES)))
        return 0
    sanitized = "--sanitized" in argv[:2]
    portable = "--portable" in argv[:2]
    argv = [a for a in argv[:2] if a not in ("--sanitized", "--portable")] + argv[2:]
    tools, name = [os.path.abspath(t) for t in argv[:2]], argv[2]
    with tempfile.TemporaryDirectory(prefix="tarvex-hostile-") as root:
        work = Work(root, tools)
        work.sanitized = sanitized
        work.portable = portable
        try:
            CASES[name](work)
        except Skipped as e:
            print("case %s skipped: %s" % (name, e))
            return SKIP
        except Failed as e:
            print("case %s failed: %s" % (name, e))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
