#!/usr/bin/env python3
"""Drives tarvex-lint --lsp through one table of cases: the files of a
project, what the client does (open, edit, ask at a cursor), and the answer
expected. In every case the diagnostics the server publishes are compared
with what tarvex-lint reports on the command line for the same texts, so
that the two cannot drift apart.

Usage: lsp_server.py TARVEX-LINT"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, frame, uri  # noqa: E402

REGISTRY = ".define FileIO 3\n.define NetIO 4\n"
FILEIO = ('.facility FileIO FIO_\n'
          '.severity ERROR\n'
          'NOTFOUND s "file %s not found"\n'
          '.severity WARNING\n'
          'SHORT d "short read at record %d"\n')
PROJECT = {"reg/tarvex_t": REGISTRY, ".tarvex-lint": "-R reg\n",
           "fileio.err": FILEIO}
MISSPELT = ('.facility FileIO FIO_\n'
            '.severity error\n'
            'NOTFOUND s "file %s not found"\n'
            '.sevrity WARNING\n'
            'SHORT d "short read at record %d"\n')
# A text of two- and four-byte characters on a line the linter faults as a
# whole: UTF-8 counts its bytes, UTF-16 its units.
WIDE = ('.facility FileIO FIO_\n'
        '.severity ERROR\n'
        'WIDE d "é😀 %s"\n')


# The catalogue of a release of FILEIO, as tarvex-catalog --format=json
# writes it.
BASELINE = ('{"facilities": [{"name": "FileIO", "prefix": "FIO_", "code": 3, '
            '"registry": {"file": "reg/tarvex_t", "line": 1}, "file": "fileio.err", '
            '"errors": [{"name": "FIO_NOTFOUND", "code": 12288, "severity": "ERROR", '
            '"args": "s", "text": "file %s not found", "line": 3}, '
            '{"name": "FIO_SHORT", "code": 12289, "severity": "WARNING", "args": "d", '
            '"text": "short read at record %d", "line": 5}]}]}\n')


# FILEIO with a line inserted above the released codes, which renumbers
# them; its explanation goes with it.
INSERTED = ('.facility FileIO FIO_\n'
            '.severity ERROR\n'
            'NEW s "new %s"\n'
            '.doc A new code.\n'
            'NOTFOUND s "file %s not found"\n'
            '.severity WARNING\n'
            'SHORT d "short read at record %d"\n')
RELEASED = {**PROJECT, ".tarvex-lint": "-R reg\n--baseline base.json\n",
            "base.json": BASELINE}

# A code named beyond its line: made the replacement of another, mentioned
# in explanations here and in another facility's file, and in the baseline.
NAMED = ('.facility FileIO FIO_\n'
         '.severity ERROR\n'
         'NOTFOUND s "file %s not found"\n'
         '.doc Not `FIO_NOTFOUND_2` but FIO_NOTFOUND, raised by open.\n'
         '.severity WARNING\n'
         'SHORT d "short read at record %d"\n'
         '.deprecated FIO_NOTFOUND\n')
NETIO = ('.facility NetIO NIO_\n'
         '.severity ERROR\n'
         'DOWN "down"\n'
         '.doc Unlike FIO_NOTFOUND, the peer is gone.\n')


def code_action(rel, r, only=None):
    """The parameters of a code action request for `rel` over `r`."""
    ctx = {"diagnostics": [], **({"only": only} if only else {})}
    return lambda f: {"textDocument": {"uri": f(rel)}, "range": r, "context": ctx}


def actions(result):
    return [(a["title"], [d["code"] for d in a.get("diagnostics", [])],
             list(a["edit"]["changes"].values())[0]) for a in result]


def places(result):
    return sorted((os.path.basename(x["uri"]), x["range"]["start"]["line"],
                   x["range"]["start"]["character"], x["range"]["end"]["character"])
                  for x in result)


def completions(result):
    return [(i["label"], i["textEdit"]["range"], i["textEdit"]["newText"]) for i in result]


# The same catalogue laid out as tarvex-catalog writes it, a facility's
# name on a line after the one that opens its entry.
RELEASE = ('{\n'
           '  "facilities": [\n'
           '    {\n'
           '      "name": "FileIO",\n'
           '      "prefix": "FIO_",\n'
           '      "code": 3,\n'
           '      "registry": {"file": "reg/tarvex_t", "line": 1},\n'
           '      "file": "fileio.err",\n'
           '      "errors": [\n'
           '        {"name": "FIO_NOTFOUND", "code": 12288, "severity": "ERROR", "args": "s", '
           '"text": "file %s not found", "line": 3},\n'
           '        {"name": "FIO_SHORT", "code": 12289, "severity": "WARNING", "args": "d", '
           '"text": "short read at record %d", "line": 5}\n'
           '      ]\n'
           '    }\n'
           '  ]\n'
           '}\n')


# A diagnostic whose column comes after a two- and a four-byte character.
ESCAPE = '.facility FileIO FIO_\n.severity ERROR\nQ "é😀 \\q"\n'


def pos(line, character):
    return {"line": line, "character": character}


def rng(l1, c1, l2, c2):
    return {"start": pos(l1, c1), "end": pos(l2, c2)}


def at(path, line, character):
    return {"textDocument": {"uri": path}, "position": pos(line, character)}


def hover_text(result):
    return result["contents"]["value"] if result else None


def labels(result):
    return sorted(item["label"] for item in result)


def edits(result):
    return [(a["title"], a["kind"], a["edit"]["changes"]) for a in result]


def ranges(result):
    return [d["range"] for d in result]


# Each case: a name; the project's files; the files opened, each with the
# text of its buffer where it differs from the disk; the request, its
# parameters made from the absolute paths of the files, and what of the
# answer is compared; the answer expected; the encodings offered.
CASES = [
    dict(name="hover on a code name gives its number, facility, severity, "
              "argument word and text",
         files=PROJECT, open={"fileio.err": None},
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 4, 2), hover_text),
         want="**FIO_SHORT** = 12289 (0x3001)\n\nfacility FileIO (facility "
              "code 3, {reg}:1), number 1\n\nseverity WARNING, argument word "
              "'d'\n\ntext \"short read at record %d\""),
    dict(name="hover on a facility gives its registry entry and its codes",
         files=PROJECT, open={"fileio.err": None},
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 0, 12), hover_text),
         want="facility **FileIO**, prefix FIO_\n\nfacility code 3, {reg}:1"
              "\n\ncodes 12288 to 12289 (0x3000 to 0x3001)"),
    dict(name="hover where no name is gives nothing",
         files=PROJECT, open={"fileio.err": None},
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 1, 3), hover_text),
         want=None),
    dict(name="the facility leads to its registry line",
         files={**PROJECT, "reg/tarvex_t": "; ours\n" + REGISTRY},
         open={"fileio.err": None},
         ask=("textDocument/definition", lambda f: at(f("fileio.err"), 0, 12),
              lambda r: (r["uri"].endswith("/reg/tarvex_t"), r["range"])),
         want=(True, rng(1, 0, 1, 16))),
    dict(name="an unsaved buffer is checked, not the file on disk",
         files=PROJECT, open={"fileio.err": MISSPELT},
         ask=("textDocument/codeAction",
              lambda f: {"textDocument": {"uri": f("fileio.err")},
                         "range": rng(3, 0, 3, 0), "context": {"diagnostics": []}},
              edits),
         want=[("Change to '.severity'", "quickfix",
                {"{fileio.err}": [{"range": rng(3, 0, 3, 8), "newText": ".severity"}]})]),
    dict(name="fixing all applies every suggestion of the file",
         files=PROJECT, open={"fileio.err": MISSPELT},
         ask=("textDocument/codeAction",
              lambda f: {"textDocument": {"uri": f("fileio.err")},
                         "range": rng(0, 0, 0, 0),
                         "context": {"diagnostics": [], "only": ["source.fixAll"]}},
              edits),
         want=[("Apply every suggestion of tarvex-lint", "source.fixAll",
                {"{fileio.err}": [{"range": rng(1, 10, 1, 15), "newText": "ERROR"},
                                  {"range": rng(3, 0, 3, 8), "newText": ".severity"}]})]),
    dict(name="the argument word the conversions want is set, put in or taken out",
         files=PROJECT,
         open={"fileio.err": '.facility FileIO FIO_\n.severity ERROR\n'
                             'SHORT s "short read at record %d"\n'
                             'NOTFOUND "file %s not found"\n'
                             'UP  s\t"up"\n'},
         ask=("textDocument/codeAction",
              lambda f: {"textDocument": {"uri": f("fileio.err")},
                         "range": rng(2, 0, 4, 0),
                         "context": {"diagnostics": [], "only": ["quickfix", "source.fixAll"]}},
              lambda r: [(a["title"], list(a["edit"]["changes"].values())[0]) for a in r]),
         want=[("Set the argument word to 'd'", [{"range": rng(2, 6, 2, 7), "newText": "d"}]),
               ("Set the argument word to 's'", [{"range": rng(3, 9, 3, 9), "newText": "s "}]),
               ("Remove the argument word", [{"range": rng(4, 4, 4, 5), "newText": ""}]),
               ("Apply every suggestion of tarvex-lint",
                [{"range": rng(2, 6, 2, 7), "newText": "d"},
                 {"range": rng(3, 9, 3, 9), "newText": "s "},
                 {"range": rng(4, 4, 4, 5), "newText": ""}])]),
    dict(name="directives complete at the start of a line",
         files=PROJECT, open={"fileio.err": ".fa"},
         ask=("textDocument/completion", lambda f: at(f("fileio.err"), 0, 3),
              lambda r: [(i["label"], i["textEdit"]["range"]) for i in r]),
         want=[(".facility", rng(0, 0, 0, 3)), (".severity", rng(0, 0, 0, 3))]),
    dict(name="severity words complete after '.severity'",
         files=PROJECT, open={"fileio.err": FILEIO.replace(".severity WARNING", ".severity WA")},
         ask=("textDocument/completion", lambda f: at(f("fileio.err"), 3, 12), labels),
         want=["ERROR", "FATAL", "INFO", "INFORMATION", "SUCCESS", "WARNING"]),
    dict(name="registry names complete after '.facility'",
         files=PROJECT, open={"fileio.err": ".facility "},
         ask=("textDocument/completion", lambda f: at(f("fileio.err"), 0, 10), labels),
         want=["FileIO", "NetIO"]),
    dict(name="references of a facility are its directives and its registry entry",
         files={**PROJECT, "two.err": ".facility FileIO TWO_\n"},
         open={"fileio.err": None},
         ask=("textDocument/references",
              lambda f: {**at(f("fileio.err"), 0, 12), "context": {"includeDeclaration": True}},
              lambda r: sorted((os.path.basename(x["uri"]), x["range"]["start"]["line"]) for x in r)),
         want=[("fileio.err", 0), ("tarvex_t", 0), ("two.err", 0)]),
    dict(name="a workspace symbol finds a code by part of its name",
         files=PROJECT, open={},
         ask=("workspace/symbol", lambda f: {"query": "notf"},
              lambda r: [(s["name"], s["containerName"], s["location"]["range"]["start"]) for s in r]),
         want=[("FIO_NOTFOUND", "FileIO", pos(2, 0))]),
    dict(name="document symbols are the facilities and their codes",
         files=PROJECT, open={"fileio.err": None},
         ask=("textDocument/documentSymbol", lambda f: {"textDocument": {"uri": f("fileio.err")}},
              lambda r: [(s["name"], s["range"], [c["name"] for c in s["children"]]) for s in r]),
         want=[("FileIO", rng(0, 0, 4, 33), ["FIO_NOTFOUND", "FIO_SHORT"])]),
    dict(name="a code's name is renamed on its line",
         files=PROJECT, open={"fileio.err": None},
         ask=("textDocument/rename", lambda f: {**at(f("fileio.err"), 2, 1), "newName": "FIO_GONE"},
              lambda r: r.get("result", r.get("error"))),
         raw=True,
         want={"changes": {"{fileio.err}": [{"range": rng(2, 0, 2, 8), "newText": "GONE"}]}}),
    dict(name="UTF-16 counts a four-byte character as two units",
         files={**PROJECT, "fileio.err": WIDE}, open={"fileio.err": None},
         ask=("textDocument/inlayHint",
              lambda f: {"textDocument": {"uri": f("fileio.err")}, "range": rng(0, 0, 3, 0)},
              lambda r: [(h["label"], h["position"]) for h in r]),
         want=[("#0 = 12288", pos(2, 15))]),
    dict(name="UTF-8 where the client offers it counts bytes",
         files={**PROJECT, "fileio.err": WIDE}, open={"fileio.err": None},
         encodings=["utf-8", "utf-16"],
         ask=("textDocument/inlayHint",
              lambda f: {"textDocument": {"uri": f("fileio.err")}, "range": rng(0, 0, 3, 0)},
              lambda r: [(h["label"], h["position"]) for h in r]),
         want=[("#0 = 12288", pos(2, 18))]),
    dict(name="a diagnostic's column after wide characters counts UTF-16 units",
         files={**PROJECT, "fileio.err": ESCAPE}, open={"fileio.err": None},
         ask=("textDocument/publishDiagnostics", lambda f: {}, lambda r: None),
         raw=True, want=None, diagnostics={"fileio.err": [(2, 7)]}),
    dict(name="a diagnostic's column after wide characters counts UTF-8 bytes",
         files={**PROJECT, "fileio.err": ESCAPE}, open={"fileio.err": None},
         encodings=["utf-8"],
         ask=("textDocument/publishDiagnostics", lambda f: {}, lambda r: None),
         raw=True, want=None, diagnostics={"fileio.err": [(2, 10)]}),
    dict(name="UTF-16 positions of a request are turned into bytes",
         files=PROJECT, open={"fileio.err": ".facility Fé"},
         ask=("textDocument/completion", lambda f: at(f("fileio.err"), 0, 12),
              lambda r: [(i["label"], i["textEdit"]["range"]) for i in r]),
         want=[("FileIO", rng(0, 10, 0, 12)), ("NetIO", rng(0, 10, 0, 12))]),
    dict(name="an edit re-lints the buffer",
         files=PROJECT, open={"fileio.err": None},
         steps=[("change", "fileio.err", MISSPELT)],
         ask=("textDocument/codeAction",
              lambda f: {"textDocument": {"uri": f("fileio.err")},
                         "range": rng(1, 0, 1, 3), "context": {"diagnostics": []}},
              edits),
         want=[("Change to 'ERROR'", "quickfix",
                {"{fileio.err}": [{"range": rng(1, 10, 1, 15), "newText": "ERROR"}]})]),
    dict(name="a registry changed on disk is read again when the client says so",
         files=PROJECT, open={"fileio.err": None},
         steps=[("disk", "reg/tarvex_t", ".define NetIO 4\n")],
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 0, 12), hover_text),
         want="facility **FileIO**, prefix FIO_\n\nnot in the registry"),
    dict(name="each root of the workspace reads its own settings and registry",
         files={"a/reg/tarvex_t": REGISTRY, "a/.tarvex-lint": "-R reg\n", "a/fileio.err": FILEIO,
                "b/r/tarvex_t": ".define FileIO 7\n", "b/.tarvex-lint": "-R r\nsub/*.err\n",
                "b/sub/fileio.err": MISSPELT},
         roots=["a", "b"], open={"b/sub/fileio.err": None},
         ask=("textDocument/hover", lambda f: at(f("b/sub/fileio.err"), 2, 1),
              lambda r: hover_text(r).split("\n")[0]),
         want="**FIO_NOTFOUND** = 28672 (0x7000)"),
    dict(name="a code name that the baseline has is not renamed",
         files={**PROJECT, ".tarvex-lint": "-R reg\n--baseline base.json\n",
                "base.json": '{"facilities": [{"name": "FileIO", "prefix": "FIO_", '
                             '"code": 3, "registry": {"file": "reg/tarvex_t", "line": 1}, '
                             '"file": "fileio.err", "errors": [{"name": "FIO_NOTFOUND", '
                             '"code": 12288, "severity": "ERROR", "args": "s", '
                             '"text": "file %s not found", "line": 3}]}]}\n'},
         open={"fileio.err": None},
         ask=("textDocument/rename", lambda f: {**at(f("fileio.err"), 2, 1), "newName": "FIO_GONE"},
              lambda r: r.get("error", {}).get("code")),
         raw=True, want=-32803),
    dict(name="before each released code, a hint says how many a line there would move",
         files={**PROJECT, ".tarvex-lint": "-R reg\n--baseline base.json\n",
                "base.json": BASELINE},
         open={"fileio.err": FILEIO.replace("SHORT d", "NEW s \"new %s\"\nSHORT d")},
         ask=("textDocument/inlayHint",
              lambda f: {"textDocument": {"uri": f("fileio.err")}, "range": rng(0, 0, 6, 0)},
              lambda r: [(h["label"], h["position"]["line"]) for h in r if "renumbers" in h["label"]]),
         want=[("a line here renumbers 2 released", 2), ("a line here renumbers 1 released", 5)]),
    dict(name="a new line above released codes is moved to the end of its facility, "
              "its explanation with it, under its own severity",
         files=RELEASED, open={"fileio.err": INSERTED},
         ask=("textDocument/codeAction", code_action("fileio.err", rng(2, 0, 2, 0)), actions),
         want=[("Move this new line to the end of the facility", ["TL505"],
                [{"range": rng(2, 0, 4, 0), "newText": ""},
                 {"range": rng(7, 0, 7, 0),
                  "newText": '.severity ERROR\nNEW s "new %s"\n.doc A new code.\n'}])]),
    dict(name="fixing all moves every new line above released codes, with the "
              "suggestions of its line, to the end of a text without a last line end",
         files=RELEASED,
         open={"fileio.err": '.facility FileIO FIO_\n.severity ERROR\n'
                             'NEW d "new %s"\nNEWER "newer"\nNOTFOUND s "file %s not found"\n'
                             '.severity WARNING\nSHORT d "short read at record %d"\n'
                             'LAST d "last %d"'},
         ask=("textDocument/codeAction",
              code_action("fileio.err", rng(0, 0, 0, 0), ["source.fixAll"]), actions),
         want=[("Apply every suggestion of tarvex-lint", [],
                [{"range": rng(2, 0, 3, 0), "newText": ""},
                 {"range": rng(3, 0, 4, 0), "newText": ""},
                 {"range": rng(7, 16, 7, 16),
                  "newText": '\n.severity ERROR\nNEW s "new %s"\nNEWER "newer"'}])]),
    dict(name="a new line in the place of a removed one is not moved",
         files=RELEASED,
         open={"fileio.err": '.facility FileIO FIO_\n.severity ERROR\n'
                             'OTHER s "other %s"\n.severity WARNING\n'
                             'SHORT d "short read at record %d"\n'},
         ask=("textDocument/codeAction",
              code_action("fileio.err", rng(2, 0, 2, 0), ["quickfix", "source.fixAll"]),
              actions),
         want=[]),
    dict(name="the argument word the conversions want completes before the text",
         files=PROJECT, open={"fileio.err": FILEIO.replace("SHORT d", "SHORT")},
         ask=("textDocument/completion", lambda f: at(f("fileio.err"), 4, 6), completions),
         want=[("d", rng(4, 6, 4, 6), "d ")]),
    dict(name="the argument word the conversions want replaces the word typed",
         files=PROJECT, open={"fileio.err": FILEIO.replace("SHORT d", "SHORT  s")},
         ask=("textDocument/completion", lambda f: at(f("fileio.err"), 4, 8), completions),
         want=[("d", rng(4, 7, 4, 8), "d")]),
    dict(name="no argument word completes in the name, or for conversions with a gap",
         files=PROJECT,
         open={"fileio.err": FILEIO.replace("%d", "%2$d") + 'OTHER  "%d"\n'},
         ask=("textDocument/completion",
              lambda f: [at(f("fileio.err"), 4, 7), at(f("fileio.err"), 5, 3)], completions),
         many=True, want=[[], []]),
    dict(name="references of a code are its line, the notes that name it here and "
              "in other files, and the baseline's entry",
         files={**RELEASED, "fileio.err": NAMED, "netio.err": NETIO,
                "reg/tarvex_t": REGISTRY},
         open={"fileio.err": None},
         ask=("textDocument/references",
              lambda f: {**at(f("fileio.err"), 2, 1), "context": {"includeDeclaration": True}},
              places),
         want=[("base.json", 0, BASELINE.index('"FIO_NOTFOUND"') + 1,
                BASELINE.index('"FIO_NOTFOUND"') + 13),
               ("fileio.err", 2, 0, 8), ("fileio.err", 3, 30, 42), ("fileio.err", 6, 12, 24),
               ("netio.err", 3, 12, 24)]),
    dict(name="references of a code are found from a note that names it, in another file",
         files={**PROJECT, "fileio.err": NAMED, "netio.err": NETIO}, open={"netio.err": None},
         ask=("textDocument/references",
              lambda f: {**at(f("netio.err"), 3, 15), "context": {"includeDeclaration": True}},
              places),
         want=[("fileio.err", 2, 0, 8), ("fileio.err", 3, 30, 42), ("fileio.err", 6, 12, 24),
               ("netio.err", 3, 12, 24)]),
    dict(name="references of a code without its declaration leave its line out",
         files={**PROJECT, "fileio.err": NAMED}, open={"fileio.err": None},
         ask=("textDocument/references",
              lambda f: {**at(f("fileio.err"), 2, 1), "context": {"includeDeclaration": False}},
              places),
         want=[("fileio.err", 3, 30, 42), ("fileio.err", 6, 12, 24)]),
    dict(name="references of a facility are every registry entry of its name and "
              "the baseline's entry",
         files={**RELEASED, "base.json": RELEASE,
                "reg/tarvex_t.loc": "; again\n.define FileIO 9\n"},
         open={"fileio.err": None},
         ask=("textDocument/references",
              lambda f: {**at(f("fileio.err"), 0, 12), "context": {"includeDeclaration": True}},
              places),
         want=[("base.json", 3, 15, 21), ("fileio.err", 0, 10, 16), ("tarvex_t", 0, 8, 14),
               ("tarvex_t.loc", 1, 8, 14)]),
    dict(name="the client's settings name the registry in place of the settings file's",
         files={**PROJECT, "other/tarvex_t": ".define FileIO 5\n"},
         open={"fileio.err": None},
         steps=[("settings", None, {"tarvex": {"registry": "other", "lintPath": "x"}})],
         command=["-R", "other"],
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 0, 12),
              lambda r: hover_text(r).split("\n")[2]),
         want="facility code 5, {other}:1"),
    dict(name="a client's initialization options are its settings too, "
              "which a configuration of null keeps",
         files={**PROJECT, "other/tarvex_t": ".define FileIO 5\n"},
         open={"fileio.err": None}, init={"registry": "other"}, command=["-R", "other"],
         steps=[("settings", None, None)],
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 0, 12),
              lambda r: hover_text(r).split("\n")[2]),
         want="facility code 5, {other}:1"),
    dict(name="the client's settings give the baseline, -n and the files",
         files={**PROJECT, "base.json": BASELINE,
                "fileio.err": INSERTED + 'errnames "clashes with the table of names"\n',
                "old/broken.err": ".severity ERROR\n"},
         open={},
         steps=[("settings", None, {"baseline": "base.json", "files": ["*.err"],
                                    "withNames": True})],
         command=["-R", "reg", "-n", "--baseline", "base.json", "fileio.err"],
         ask=("workspace/symbol", lambda f: {"query": "new"},
              lambda r: [s["name"] for s in r]),
         want=["FIO_NEW"]),
    dict(name="a setting of the wrong type is said and left out",
         files=PROJECT, open={"fileio.err": None},
         steps=[("settings", None, {"registry": 3, "withNames": "yes"})],
         ask=("textDocument/hover", lambda f: at(f("fileio.err"), 0, 12),
              lambda r: hover_text(r).split("\n")[2]),
         messages=["tarvex-lint: the setting 'registry' is not a string; it is left out",
                   "tarvex-lint: the setting 'withNames' is not true or false; it is left out"],
         want="facility code 3, {reg}:1"),
    dict(name="an unknown method is refused",
         files=PROJECT, open={},
         ask=("textDocument/frobnicate", lambda f: {}, lambda r: r["error"]["code"]),
         raw=True, want=-32601),
]


LIMIT = 64 << 20
REQUEST = frame({"jsonrpc": "2.0", "id": 7, "method": "shutdown"})
EXIT = frame({"jsonrpc": "2.0", "method": "exit"})

# What the server makes of broken input: each case the bytes sent, whether
# the client then closes its end, the error codes of the answers, in order,
# and the exit status. The server must neither crash nor hang.
ROBUSTNESS = [
    ("a body that is not JSON is a parse error, and the next message is read",
     [b"Content-Length: 9\r\n\r\n{\"id\": 1,", REQUEST, EXIT], False, [-32700, None], 0),
    ("a message that is not an object is an invalid request",
     [frame([1, 2]), REQUEST, EXIT], False, [-32600, None], 0),
    ("a frame over the limit is skipped and refused",
     [b"Content-Length: %d\r\n\r\n" % (LIMIT + 1), b" " * (LIMIT + 1), REQUEST, EXIT],
     False, [-32600, None], 0),
    ("a length no machine holds is over the limit; the input then ends",
     [b"Content-Length: 99999999999999999999999999\r\n\r\n{}"], True, [], 1),
    ("a frame cut short by the end of the input ends the server",
     [b"Content-Length: 100\r\n\r\n{\"jsonrpc\""], True, [], 1),
    ("headers without a length cannot be framed: an error, then the end",
     [b"Content-Type: x\r\n\r\n{}"], False, [-32600], 1),
    ("a request after shutdown is refused",
     [REQUEST, frame({"jsonrpc": "2.0", "id": 8, "method": "textDocument/hover",
                      "params": {}}), EXIT], False, [None, -32600], 0),
    ("exit without shutdown ends with status 1", [EXIT], False, [], 1),
    ("a client that goes away ends the server", [], True, [], 1),
]


def run_robustness(program, case, tmp):
    name, chunks, close, want_errors, want_status = case
    client = Client(program, tmp)
    for chunk in chunks:
        client.write(chunk)
    if close:
        client.proc.stdin.close()
    errors = []
    while True:
        msg = client.read()
        if msg is None:
            break
        errors.append(msg["error"]["code"] if "error" in msg else None)
    status = client.wait()
    problems = []
    if errors != want_errors:
        problems.append("answers %r, not %r" % (errors, want_errors))
    if status != want_status:
        problems.append("exit status %r, not %r" % (status, want_status))
    return problems


def run_vanished_reader(program, tmp):
    """A client that stops reading: the server's writes fail, and it ends
    rather than dying of the signal."""
    client = Client(program, tmp)
    client.proc.stdout.close()
    try:
        client.write(frame({"jsonrpc": "2.0", "id": 1, "method": "shutdown"}))
    except BrokenPipeError:
        pass
    status = client.wait()
    return [] if status == 1 else ["exit status %r, not 1" % status]


def write_files(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


GNU = re.compile(r"^(.*?):(\d+):(?:(\d+):)? (error|warning|note): (.*)$")
SEVERITY = {"error": 1, "warning": 2, "note": 3}


def character(path, line, column, encoding):
    """The position of 1-based byte `column` of `line` in the encoding; 0
    where the linter gives no column."""
    if not column:
        return 0
    with open(path, "rb") as f:
        before = f.read().split(b"\n")[line][:int(column) - 1]
    if encoding == "utf-8":
        return len(before)
    text = before.decode("utf-8", "replace")
    return sum(2 if ord(c) > 0xFFFF else 1 for c in text)


def command_line_diagnostics(program, root, encoding, args):
    """What tarvex-lint run in `root` with `args` (as the client's settings
    say) and without files reports, by absolute path: (line, character,
    severity, message, notes)."""
    run = subprocess.run([program] + args, cwd=root, capture_output=True, text=True)
    found = {}
    last = None
    for line in run.stderr.splitlines():
        m = GNU.match(line)
        if not m:
            raise AssertionError("not a diagnostic of tarvex-lint: %r" % line)
        path = os.path.normpath(os.path.join(root, m.group(1)))
        if m.group(4) == "note" and last is not None:
            last[4].append((path, int(m.group(2)) - 1, m.group(5)))
            continue
        at = int(m.group(2)) - 1
        last = (at, character(path, at, m.group(3), encoding), SEVERITY[m.group(4)],
                m.group(5), [])
        found.setdefault(path, []).append(last)
    return found


def server_diagnostics(client):
    found = {}
    for u, diags in client.diagnostics().items():
        path = os.path.normpath(u[len("file://"):])
        for d in diags:
            notes = [(os.path.normpath(r["location"]["uri"][len("file://"):]),
                      r["location"]["range"]["start"]["line"], r["message"])
                     for r in d.get("relatedInformation", [])]
            if d["code"] == "" or not d["codeDescription"]["href"]:
                raise AssertionError("diagnostic without its rule: %r" % d)
            found.setdefault(path, []).append(
                (d["range"]["start"]["line"], d["range"]["start"]["character"],
                 d["severity"], d["message"], notes))
    return {p: sorted(v) for p, v in found.items() if v}


def substitute(value, names):
    if isinstance(value, str):
        for key, name in names.items():
            value = value.replace(key, name)
        return value
    if isinstance(value, list):
        return [substitute(v, names) for v in value]
    if isinstance(value, tuple):
        return tuple(substitute(v, names) for v in value)
    if isinstance(value, dict):
        return {substitute(k, names): substitute(v, names) for k, v in value.items()}
    return value


def run_case(program, case, tmp):
    root = os.path.join(tmp, "project")
    write_files(root, case["files"])
    client = Client(program, root)
    roots = [os.path.join(root, r) for r in case.get("roots", [""])]
    reply = client.initialize(roots, case.get("encodings"), case.get("init"))
    want_encoding = "utf-8" if "utf-8" in (case.get("encodings") or []) else "utf-16"
    got_encoding = reply["result"]["capabilities"]["positionEncoding"]
    if got_encoding != want_encoding:
        raise AssertionError("position encoding %s, not %s" % (got_encoding, want_encoding))
    client.notify("initialized", {})
    f = lambda rel: uri(os.path.join(root, rel))  # noqa: E731
    for rel, text in case["open"].items():
        if text is None:
            with open(os.path.join(root, rel), encoding="utf-8") as fh:
                text = fh.read()
        client.notify("textDocument/didOpen", {"textDocument": {
            "uri": f(rel), "languageId": "tarvex", "version": 1, "text": text}})
    for step, rel, text in case.get("steps", []):
        if step == "change":
            client.notify("textDocument/didChange", {
                "textDocument": {"uri": f(rel), "version": 2},
                "contentChanges": [{"text": text}]})
            case["open"][rel] = text
        elif step == "settings":
            client.notify("workspace/didChangeConfiguration", {"settings": text})
        else:
            write_files(root, {rel: text})
            client.notify("workspace/didChangeWatchedFiles",
                          {"changes": [{"uri": f(rel), "type": 2}]})
    method, params, pick = case["ask"]
    asked = params(f) if case.get("many") else [params(f)]
    answers = [client.request(method, p) for p in asked]
    got = [pick(a) if case.get("raw") else pick(a["result"]) for a in answers]
    got = got if case.get("many") else got[0]
    client.settle()
    messages = [n["params"]["message"] for n in client.notifications
                if n["method"] == "window/showMessage"]
    served = server_diagnostics(client)
    status = client.close()
    names = {"{%s}" % rel: f(rel) for rel in case["files"]}
    names["{reg}"] = os.path.join(root, "reg", "tarvex_t")
    names["{other}"] = os.path.join(root, "other", "tarvex_t")
    want = substitute(case["want"], names)
    problems = []
    if got != want:
        problems.append("answer\n  got  %r\n  want %r" % (got, want))
    for rel, starts in case.get("diagnostics", {}).items():
        seen = [(d[0], d[1]) for d in served.get(os.path.join(root, rel), [])]
        if seen != starts:
            problems.append("diagnostics of %s start at %r, not %r" % (rel, seen, starts))
    if messages != case.get("messages", []):
        problems.append("messages %r, not %r" % (messages, case.get("messages", [])))
    if status != 0:
        problems.append("exit status %d after shutdown and exit" % status)
    # The command line checks the buffers as saved.
    for rel, text in case["open"].items():
        if text is not None:
            write_files(root, {rel: text})
    expected = {}
    for r in roots:
        expected.update(command_line_diagnostics(program, r, want_encoding,
                                                 case.get("command", [])))
    expected = {p: sorted(v) for p, v in expected.items()}
    if served != expected:
        problems.append("diagnostics differ from the command line's\n  server  %r\n"
                        "  command %r" % (served, expected))
    return problems


def run_cases(program):
    failed = 0
    for case in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            try:
                problems = run_case(program, case, tmp)
            except AssertionError as e:
                problems = [str(e)]
        if problems:
            failed += 1
            print("FAIL %s\n  %s" % (case["name"], "\n  ".join(problems)))
        else:
            print("ok   %s" % case["name"])
    for case in ROBUSTNESS:
        with tempfile.TemporaryDirectory() as tmp:
            try:
                problems = run_robustness(program, case, tmp)
            except AssertionError as e:
                problems = [str(e)]
        failed += bool(problems)
        print("%s %s%s" % ("FAIL" if problems else "ok  ", case[0],
                           "".join("\n  " + p for p in problems)))
    with tempfile.TemporaryDirectory() as tmp:
        problems = run_vanished_reader(program, tmp)
    failed += bool(problems)
    print("%s a client that stops reading%s" % ("FAIL" if problems else "ok  ",
                                               "".join("\n  " + p for p in problems)))
    return failed


if __name__ == "__main__":
    sys.exit(1 if run_cases(os.path.abspath(sys.argv[1])) else 0)
