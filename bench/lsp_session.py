#!/usr/bin/env python3
"""A scripted editing session against tarvex-lint --lsp: opens DIR/FILE and
changes it RUNS times (each change renames one code line in the middle, as
typing does), timing each change from the write of didChange to the read of
its diagnostics; then times tarvex-lint on the same file from the command
line. Prints the median of each and the ratio.

Usage: lsp_session.py TARVEX-LINT DIR FILE RUNS"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from lsp_client import Client, uri  # noqa: E402


def main(program, root, name, runs):
    path = os.path.join(root, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    middle = len(lines) // 2
    client = Client(program, root)
    client.initialize([root])
    client.notify("initialized", {})
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri(path), "languageId": "tarvex", "version": 1, "text": text}})
    client.settle()
    served = []
    for run in range(runs):
        edited = list(lines)
        edited[middle] = "EDIT%d " % run + edited[middle].split(" ", 1)[1]
        client.notifications.clear()
        start = time.perf_counter()
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(path), "version": run + 2},
            "contentChanges": [{"text": "\n".join(edited)}]})
        while not any(n["method"] == "textDocument/publishDiagnostics"
                      and n["params"]["uri"] == uri(path) for n in client.notifications):
            msg = client.read()
            if msg is None:
                raise SystemExit("the server ended")
            client.notifications.append(msg)
        served.append(time.perf_counter() - start)
    client.close()
    command = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program], cwd=root, stderr=subprocess.DEVNULL)
        command.append(time.perf_counter() - start)
    s, c = statistics.median(served), statistics.median(command)
    print("language server, change of %s (%d lines): median %.2f ms over %d changes"
          % (name, len(lines), s * 1e3, runs))
    print("tarvex-lint on the same file, command line: median %.2f ms; ratio %.2f"
          % (c * 1e3, s / c))


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
