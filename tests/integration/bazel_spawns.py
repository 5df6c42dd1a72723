#!/usr/bin/env python3
"""Lists the tarvex spawns of a Bazel execution log, one line each.

Bazel 4 writes --execution_log_json_file as a stream of JSON objects, one
per spawn, not as one document. Each line printed is the mnemonic, where the
spawn ran ("hit" for a remote cache hit, "remote" on a remote executor,
"local" in any of the local strategies), the program it starts (a shell,
which a remote executor may not have, shows here) and its outputs below
bazel-bin; the lines are sorted, so that a test can compare
them with a list it writes.
"""
import json
import os
import re
import sys

MNEMONICS = ("Tarvex", "TarvexCatalog")


def spawns(text):
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            return
        spawn, at = decoder.raw_decode(text, at)
        yield spawn


def describe(spawn):
    if spawn.get("remoteCacheHit"):
        how = "hit"
    elif spawn.get("runner") == "remote":
        how = "remote"
    else:
        how = "local"
    outputs = sorted(re.sub(r"^bazel-out/[^/]+/bin/", "", path)
                     for path in spawn.get("listedOutputs", []))
    program = os.path.basename((spawn.get("commandArgs") or ["?"])[0])
    return " ".join([spawn.get("mnemonic", "?"), how, program] + outputs)


def main():
    with open(sys.argv[1], encoding="utf-8") as log:
        text = log.read()
    lines = sorted(describe(s) for s in spawns(text)
                   if s.get("mnemonic") in MNEMONICS)
    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
