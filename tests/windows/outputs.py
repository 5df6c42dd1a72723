#!/usr/bin/env python3
"""Runs a Windows tarvex where something outside gets in the way of its
outputs: another process holds an output open for a while or for good, an
output is read-only, the run is interrupted by Ctrl-C while its outputs are
being written.

Each case checks the status, the standard error and both outputs: an output
is its previous content or the new content of the same run with nothing in
the way, and no temporary is left behind.

The run is interrupted without any timing: its definition file is a FIFO
that the test has opened but not written, so the run waits in its read with
both temporaries made. Wine turns the SIGINT into the console's Ctrl-C.

Usage: outputs.py [--wrap COMMAND] TARVEX HOLD_OPEN CASE
       outputs.py --list
  --wrap runs the Windows programs under COMMAND (split at spaces), Wine.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

PREVIOUS_H = b"previous header\n"
PREVIOUS_C = b"previous source\n"
DEFINITIONS = b".facility Mod M_\n.severity error\nBAD \"bad thing\"\n"
REGISTRY = b".define Mod 7\n"
# How a console program ends on Ctrl-C (STATUS_CONTROL_C_EXIT), as the low
# byte of the status that Wine hands on.
CTRL_C_STATUS = 0xC000013A & 0xFF


class Failed(Exception):
    pass


def prepare(work, with_outputs=True):
    os.mkdir(os.path.join(work, "reg"))
    write(os.path.join(work, "reg", "tarvex_t"), REGISTRY)
    write(os.path.join(work, "reg", "tarvex_t.loc"), b"")
    write(os.path.join(work, "m.err"), DEFINITIONS)
    if with_outputs:
        write(os.path.join(work, "m.h"), PREVIOUS_H)
        write(os.path.join(work, "m.c"), PREVIOUS_C)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(wrap, tarvex, work, **kwargs):
    return subprocess.run(wrap + [tarvex, "-Rreg", "m"], cwd=work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **kwargs)


def reference(wrap, tarvex):
    """What the run writes with nothing in the way."""
    with tempfile.TemporaryDirectory(prefix="tarvex-win-ref-") as work:
        prepare(work, with_outputs=False)
        proc = run(wrap, tarvex, work)
        if proc.returncode != 0:
            raise Failed("the reference run failed: %r" % proc.stderr)
        return proc.stderr, read(os.path.join(work, "m.h")), read(
            os.path.join(work, "m.c"))


def check_outputs(work, h, c):
    names = sorted(os.listdir(work))
    if names != ["m.c", "m.err", "m.h", "reg"]:
        raise Failed("the directory holds %s" % names)
    for name, want in (("m.h", h), ("m.c", c)):
        seen = read(os.path.join(work, name))
        if seen != want:
            raise Failed("%s holds %r, expected %r" % (name, seen, want))


def check_failure(proc, status, message):
    if proc.returncode != status:
        raise Failed("exit status %d, expected %d; stderr %r" %
                     (proc.returncode, status, proc.stderr))
    if not proc.stderr.endswith(message):
        raise Failed("stderr %r does not end with %r" % (proc.stderr, message))


def hold(wrap, hold_open, work, name, ms):
    holder = subprocess.Popen(wrap + [hold_open, name, str(ms)], cwd=work,
                              stdout=subprocess.PIPE)
    # Its standard output is in text mode: a line ends in CR LF.
    if holder.stdout.readline().rstrip() != b"held":
        raise Failed("hold_open did not hold %s" % name)
    return holder


def held_briefly(wrap, tarvex, hold_open, work):
    """Held for half a second: the replace waits for the file to be let go."""
    want_err, want_h, want_c = reference(wrap, tarvex)
    prepare(work)
    holder = hold(wrap, hold_open, work, "m.h", 500)
    proc = run(wrap, tarvex, work)
    holder.wait()
    if proc.returncode != 0 or proc.stderr != want_err:
        raise Failed("status %d, stderr %r" % (proc.returncode, proc.stderr))
    check_outputs(work, want_h, want_c)


def held_for_good(wrap, tarvex, hold_open, work):
    """Held for longer than the replace is tried: the run fails, and neither
    output is replaced."""
    prepare(work)
    holder = hold(wrap, hold_open, work, "m.h", 8000)
    proc = run(wrap, tarvex, work)
    holder.kill()
    holder.wait()
    check_failure(proc, 1, b"tarvex> file not written -- m.h\n")
    check_outputs(work, PREVIOUS_H, PREVIOUS_C)


def source_held_for_good(wrap, tarvex, hold_open, work):
    """The source held for longer than the replace is tried, once the header
    is in place: the run fails on the source, and the header is put back."""
    prepare(work)
    holder = hold(wrap, hold_open, work, "m.c", 8000)
    proc = run(wrap, tarvex, work)
    holder.kill()
    holder.wait()
    check_failure(proc, 1, b"tarvex> file not written -- m.c\n")
    check_outputs(work, PREVIOUS_H, PREVIOUS_C)


def read_only(wrap, tarvex, hold_open, work):
    """Wine shows a file without write permission as read-only."""
    prepare(work)
    os.chmod(os.path.join(work, "m.h"), 0o444)
    proc = run(wrap, tarvex, work)
    os.chmod(os.path.join(work, "m.h"), 0o644)
    check_failure(proc, 1, b"tarvex> file not open -- m.h\n")
    check_outputs(work, PREVIOUS_H, PREVIOUS_C)


def interrupted(wrap, tarvex, hold_open, work):
    """Ctrl-C while both temporaries are made: both go with the process."""
    prepare(work)
    fifo = os.path.join(work, "m.err")
    os.unlink(fifo)
    os.mkfifo(fifo)
    proc = subprocess.Popen(wrap + [tarvex, "-Rreg", "m"], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    writer = open(fifo, "wb")
    deadline = time.monotonic() + 30
    while sum(n.startswith(".m.") for n in os.listdir(work)) < 2:
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            raise Failed("the temporaries never appeared: %s" %
                         sorted(os.listdir(work)))
        time.sleep(0.05)
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=30)
    writer.close()
    os.unlink(fifo)
    write(fifo, DEFINITIONS)
    if proc.returncode != CTRL_C_STATUS:
        raise Failed("exit status %d, expected %d; stderr %r" %
                     (proc.returncode, CTRL_C_STATUS, err))
    # The temporaries go when the system closes the ended process's handles,
    # which Wine's server does after the process has gone, later on a busy
    # machine: they are given until a deadline to go.
    deadline = time.monotonic() + 10
    while (any(n.startswith(".m.") for n in os.listdir(work)) and
           time.monotonic() < deadline):
        time.sleep(0.05)
    check_outputs(work, PREVIOUS_H, PREVIOUS_C)


CASES = {f.__name__: f for f in (held_briefly, held_for_good, source_held_for_good, read_only,
                                 interrupted)}


def main():
    argv = sys.argv[1:]
    if argv == ["--list"]:
        print("\n".join(CASES))
        return 0
    wrap = []
    if argv[:1] == ["--wrap"]:
        wrap, argv = argv[1].split(), argv[2:]
    tarvex, hold_open, case = argv
    with tempfile.TemporaryDirectory(prefix="tarvex-win-") as work:
        try:
            CASES[case](wrap, os.path.abspath(tarvex),
                        os.path.abspath(hold_open), work)
        except Failed as e:
            print("case %s failed: %s" % (case, e))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
