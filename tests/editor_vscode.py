#!/usr/bin/env python3
"""The VS Code extension of editors/vscode: its grammars against the
annotated files of its test/ folder, its choice of .err files, and its
packaging into a .vsix, offline, with the tools its package-lock.json pins
(installed there by `npm ci`). The package must hold what its package.json
names and nothing of the tests or the build tools.

Usage: editor_vscode.py EXTENSION_DIR OUT_DIR
Exits 77 (skipped) where Node.js, npm or the installed tools are missing.
"""
import json
import os
import shutil
import subprocess
import sys
import zipfile

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def run(ext, *command):
    env = dict(os.environ, npm_config_offline="true")
    proc = subprocess.run(command, cwd=ext, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.decode("utf-8", "replace")
    if proc.returncode != 0:
        sys.exit("%s failed (status %d):\n%s" % (" ".join(command),
                                                 proc.returncode, out))
    return out


def packaged_paths(package):
    """The files package.json names, as the .vsix holds them."""
    paths = [package["main"]]
    for lang in package["contributes"]["languages"]:
        paths.append(lang["configuration"])
    for grammar in package["contributes"]["grammars"]:
        paths.append(grammar["path"])
    return {"extension/" + os.path.normpath(p) for p in paths} | {
        "extension/package.json", "extension/README.md",
        # extension.js requires it; vsce packs the dependencies.
        "extension/node_modules/vscode-languageclient/package.json"}


def main():
    ext, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("node", "npm"):
        if not shutil.which(tool):
            skip("needs Node.js and npm (Debian packages nodejs and npm)")
    bin_dir = os.path.join(ext, "node_modules", ".bin")
    if not os.path.isdir(bin_dir):
        skip("the extension's tools are not installed: run 'npm ci' in " + ext)
    with open(os.path.join(ext, "package.json"), encoding="utf-8") as f:
        package = json.load(f)

    grammars = []
    for grammar in package["contributes"]["grammars"]:
        grammars += ["-g", grammar["path"]]
    tests = sorted(os.path.join("test", name)
                   for name in os.listdir(os.path.join(ext, "test"))
                   if not name.endswith(".js"))
    print(run(ext, os.path.join(bin_dir, "vscode-tmgrammar-test"),
              *grammars, *tests))
    print(run(ext, "node", "--test", "test/"))

    os.makedirs(out, exist_ok=True)
    vsix = os.path.join(out, "tarvex.vsix")
    if os.path.exists(vsix):
        os.remove(vsix)
    run(ext, os.path.join(bin_dir, "vsce"), "package",
        "--allow-missing-repository", "--skip-license", "--out", vsix)
    with zipfile.ZipFile(vsix) as z:
        names = set(z.namelist())
    missing = sorted(packaged_paths(package) - names)
    unwanted = sorted(n for n in names if n.startswith(
        ("extension/test/", "extension/node_modules/@vscode/vsce/",
         "extension/node_modules/vscode-tmgrammar-test/",
         "extension/package-lock.json")))
    if missing or unwanted:
        sys.exit("tarvex.vsix lacks %s and holds %s" % (missing, unwanted))
    print("tarvex.vsix holds the extension: %d files" % len(names))


if __name__ == "__main__":
    main()
