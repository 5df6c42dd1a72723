#!/usr/bin/env python3
"""A short session of the scripted client with the Windows tarvex-lint
--lsp under Wine: initialize, open a file with a known diagnostic, a hover,
shutdown and exit. Every byte the server writes is kept and must be frames
and nothing else, and the client's messages hold line ends between their
JSON tokens that their lengths count: a standard stream left in text mode
turns the server's CR LF into CR CR LF and cuts a CR LF it reads to LF.

Usage: lsp_session.py [--wrap COMMAND] TARVEX-LINT
  --wrap runs the Windows program under COMMAND (split at spaces), Wine.
Exits 77 (skipped) without it: the program runs on Windows only.
"""
import json
import os
import re
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from lsp_client import TIMEOUT, Client  # noqa: E402

SKIP = 77
REGISTRY = ".define FileIO 3\n"
FILEIO = ('.facility FileIO FIO_\n'
          '.severity error\n'
          'NOTFOUND s "file %s not found"\n')
WANT_DIAGNOSTICS = [{
    "range": {"start": {"line": 1, "character": 10},
              "end": {"line": 1, "character": 15}},
    "severity": 2,
    "message": "unknown severity 'error' is taken as SUCCESS (0); did you "
               "mean 'ERROR'?"}]
WANT_HOVER = ("**FIO_NOTFOUND** = 12288 (0x3000)\n\nfacility FileIO (facility "
              "code 3, {reg}:1), number 0\n\nseverity error, argument word "
              "'s'\n\ntext \"file %s not found\"")
# Wine's drive Z: is the root of the build machine's files.
DRIVE = "Z:"
FRAME = re.compile(rb"Content-Length: (\d+)\r\n\r\n")


def windows_path(path):
    return DRIVE + os.path.abspath(path)


def uri(path):
    """The URI a Windows client gives the file."""
    return "file:///" + urllib.parse.quote(windows_path(path), safe="/:")


class RawClient(Client):
    """Keeps what the server writes, and writes its own messages with line
    ends inside them."""

    def __init__(self, program, cwd, wrap):
        super().__init__(program, cwd, wrap)
        self.raw = b""

    def chunk(self):
        try:
            data = super().chunk()
        except AssertionError as e:
            raise AssertionError("%s; its output so far begins %r" % (e, self.raw[:120]))
        self.raw += data
        return data

    def send(self, message):
        """Indented, the first line end CR LF, the others LF."""
        message["jsonrpc"] = "2.0"
        body = json.dumps(message, indent=1).replace("\n", "\r\n", 1).encode()
        self.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)


def check_frames(raw):
    """`raw` is frames end to end, each a JSON document."""
    at = 0
    while at < len(raw):
        m = FRAME.match(raw, at)
        if not m:
            raise AssertionError("byte %d of the output is no frame header: %r"
                                 % (at, raw[at:at + 40]))
        end = m.end() + int(m.group(1))
        if end > len(raw):
            raise AssertionError("the frame at byte %d is cut short" % at)
        json.loads(raw[m.end():end])
        at = end


def session(wrap, program, root):
    client = RawClient(program, root, wrap)
    problems = []
    client.initialize([root])
    client.notify("initialized", {})
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri(os.path.join(root, "fileio.err")), "languageId": "tarvex",
        "version": 1, "text": FILEIO}})
    hover = client.request("textDocument/hover", {
        "textDocument": {"uri": uri(os.path.join(root, "fileio.err"))},
        "position": {"line": 2, "character": 3}})
    client.settle()
    got = {u: [{k: d.get(k) for k in ("range", "severity", "message")} for d in ds]
           for u, ds in client.diagnostics().items()}
    want = {uri(os.path.join(root, "fileio.err")): WANT_DIAGNOSTICS}
    if got != want:
        problems.append("diagnostics\n  got  %r\n  want %r" % (got, want))
    want_hover = WANT_HOVER.replace("{reg}", windows_path(os.path.join(root, "reg", "tarvex_t")))
    got_hover = (hover.get("result") or {}).get("contents", {}).get("value")
    if got_hover != want_hover:
        problems.append("hover\n  got  %r\n  want %r" % (got_hover, want_hover))
    client.request("shutdown", None)
    client.notify("exit", None)
    client.proc.stdin.close()
    # The rest of the output, to its end, is frames too.
    while client.chunk():
        pass
    status = client.proc.wait(TIMEOUT)
    client.proc.stdout.close()
    if status != 0:
        problems.append("exit status %d after shutdown and exit" % status)
    return problems, client.raw


def main(argv):
    wrap = []
    if argv[:1] == ["--wrap"]:
        wrap, argv = argv[1].split(), argv[2:]
    if not wrap:
        print("skipped: the Windows tarvex-lint runs under Wine here "
              "(Debian packages wine and wine64, and mingw-w64 to build it)")
        return SKIP
    program = os.path.abspath(argv[0])
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, "reg"))
        for rel, text in (("reg/tarvex_t", REGISTRY), (".tarvex-lint", "-R reg\n"),
                          ("fileio.err", FILEIO)):
            with open(os.path.join(tmp, rel), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        try:
            problems, raw = session(wrap, program, tmp)
            check_frames(raw)
        except AssertionError as e:
            problems = [str(e)]
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   a session under Wine: diagnostics, a hover, shutdown, and "
              "frames byte for byte both ways")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
