#!/usr/bin/env python3
"""Checks that CMake, Meson and Bazel build each program from the same sources.

For tarvex, tarvex-lint, tarvex-catalog and the run-time library, the C and
C++ sources each build compiles into it, through the libraries it links, must
be the same set of files in all three, and every source file of the programs'
folders must be in one of them.

Usage: build_sources.py SOURCE_DIR
"""
import os
import re
import sys

PROGRAMS = {
    # name in CMake, in Meson, in Bazel
    "tarvex": ("tarvex", "tarvex", "tarvex"),
    "tarvex-lint": ("tarvex-lint", "tarvex-lint", "tarvex-lint"),
    "tarvex-catalog": ("tarvex-catalog", "tarvex-catalog", "tarvex-catalog"),
    "run-time library": ("tarvex-errors", "tarvex-errors", "errors"),
}
FOLDERS = ["errfac", "lint", "catalog", "runtime"]
# The platform layer: each build compiles the files of its target
# machine, chosen in its own way. The sources are compared without them, and
# each counts as listed where a build's files name it.
PLATFORM = {"errfac/posix.cc", "errfac/posix_gaps.cc", "errfac/linux.cc",
            "errfac/windows.cc"}
BUILD_FILES = ["errfac/CMakeLists.txt", "meson.build", "BUILD.bazel"]


def is_source(name):
    return name.endswith(".cc") or name.endswith(".c")


def calls(text, names):
    """(function, argument text) of every call of one of `names`, the
    parentheses balanced, comments left out."""
    text = re.sub(r"#[^\n]*", "", text)
    for m in re.finditer(r"\b(%s)\s*\(" % "|".join(names), text):
        depth, i = 1, m.end()
        while depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield m.group(1), text[m.end():i - 1]


def closure(target, sources, deps):
    seen, todo, out = set(), [target], set()
    while todo:
        t = todo.pop()
        if t in seen:
            continue
        seen.add(t)
        out |= sources.get(t, set())
        todo += deps.get(t, [])
    return out


def cmake(root):
    sources, deps = {}, {}
    for folder in FOLDERS:
        path = os.path.join(root, folder, "CMakeLists.txt")
        with open(path) as f:
            text = f.read()
        for fn, args in calls(text, ["add_library", "add_executable",
                                     "target_link_libraries"]):
            words = args.split()
            if fn == "target_link_libraries":
                deps.setdefault(words[0], []).extend(
                    w for w in words[1:] if w not in ("PUBLIC", "PRIVATE"))
            elif "ALIAS" in words:
                deps.setdefault(words[2], []).append(words[0])
            else:
                sources.setdefault(words[0], set()).update(
                    os.path.normpath(folder + "/" + w) for w in words[1:] if is_source(w))
    # An alias names its target the other way round.
    for name in list(deps):
        if name.startswith("tarvex::"):
            for real in deps.pop(name):
                deps.setdefault(real, [])
    deps = {k: [d.replace("tarvex::errors", "tarvex-errors") for d in v]
            for k, v in deps.items()}
    return sources, deps


def meson(root):
    with open(os.path.join(root, "meson.build")) as f:
        text = f.read()
    sources, deps, variables = {}, {}, {}
    for m in re.finditer(r"(\w+)\s*=\s*(static_library|library|executable|"
                         r"declare_dependency)\s*\(", text):
        depth, i = 1, m.end()
        while depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        args = text[m.end():i - 1]
        strings = re.findall(r"'([^']*)'", args.split(":")[0])
        if m.group(2) == "declare_dependency":
            linked = re.findall(r"link_with:\s*\[?([\w, ]+)", args)
            variables[m.group(1)] = [w.strip() for w in
                                     ",".join(linked).split(",") if w.strip()]
            used = re.findall(r"dependencies:\s*\[([^\]]*)\]", args)
            variables[m.group(1)] += [w.strip() for w in ",".join(used)
                                      .split(",") if w.strip()]
            continue
        name = strings[0]
        variables[m.group(1)] = [name]
        sources[name] = {s for s in strings[1:] if is_source(s)}
        used = re.findall(r"dependencies:\s*\[?([\w, ]+)\]?", args)
        deps[name] = [w.strip() for w in ",".join(used).split(",")
                      if w.strip()]

    # A dependency stands for the libraries it links and the dependencies
    # it takes in turn; a library's variable for the library.
    def resolve(words):
        out = []
        for w in words:
            if w not in variables:
                out.append(w)
            elif w in sources or variables[w][0] in sources:
                out.append(variables[w][0])
            else:
                out += resolve(variables[w])
        return out

    deps = {name: resolve(ds) for name, ds in deps.items()}
    return sources, deps


def bazel(root):
    with open(os.path.join(root, "BUILD.bazel")) as f:
        text = f.read()
    sources, deps = {}, {}
    for fn, args in calls(text, ["cc_library", "cc_binary"]):
        name = re.search(r'name\s*=\s*"([^"]+)"', args).group(1)
        srcs = re.search(r"srcs\s*=\s*\[([^\]]*)\]", args)
        sources[name] = {s for s in re.findall(r'"([^"]+)"',
                                               srcs.group(1) if srcs else "")
                         if is_source(s)}
        d = re.search(r"deps\s*=\s*\[([^\]]*)\]", args)
        deps[name] = [x.lstrip(":") for x in
                      re.findall(r'"([^"]+)"', d.group(1) if d else "")]
    return sources, deps


def main():
    root = sys.argv[1]
    builds = {"CMake": cmake(root), "Meson": meson(root),
              "Bazel": bazel(root)}
    failed = False
    listed = set()
    for program, names in PROGRAMS.items():
        got = {}
        for (build, (sources, deps)), name in zip(builds.items(), names):
            if name not in sources:
                print(f"{build} builds no {name}")
                failed = True
                continue
            got[build] = closure(name, sources, deps) - PLATFORM
            listed |= got[build]
        for build, files in got.items():
            if files != got["CMake"]:
                print(f"{program}: {build} builds it from {sorted(files)}, "
                      f"CMake from {sorted(got['CMake'])}")
                failed = True
    for path in BUILD_FILES:
        with open(os.path.join(root, path)) as f:
            text = f.read()
        listed |= {p for p in PLATFORM if os.path.basename(p) in text}
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            path = folder + "/" + name
            if is_source(name) and path not in listed:
                print(f"{path} is in no program's sources")
                failed = True
    if not failed:
        print("CMake, Meson and Bazel build every program from the same "
              f"{len(listed)} sources")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
