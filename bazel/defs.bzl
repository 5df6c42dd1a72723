"""tarvex_library: the error facilities of definition files as a C library.

    load("@tarvex//bazel:defs.bzl", "tarvex_library")

    tarvex_library(
        name = "my_errors",
        srcs = ["errors/fileio.err", "errors/netio.err"],
        registry = ":registry",  # a filegroup with tarvex_t (and tarvex_t.loc)
    )

    cc_binary(name = "app", srcs = ["main.c"], deps = [":my_errors"])

main.c then includes "fileio.h", "netio.h" and "errors.h".
"""

load("@rules_cc//cc:defs.bzl", "cc_library")

def _base_name(definition):
    # With -o, tarvex names the outputs after the last component of its
    # argument up to the first dot.
    return definition.basename.split(".")[0]

def _registry_dir(ctx):
    # tarvex reads tarvex_t.loc from beside tarvex_t, so both must be in one
    # directory for -R to name it.
    tables = [f for f in ctx.files.registry if f.basename == "tarvex_t"]
    if len(tables) != 1:
        fail("registry %s must hold exactly one file named tarvex_t, not %d" %
             (ctx.attr.registry.label, len(tables)))
    directory = tables[0].dirname
    for f in ctx.files.registry:
        if f.basename == "tarvex_t.loc" and f.dirname != directory:
            fail("%s is not beside %s, where tarvex reads it" % (f.path, tables[0].path))
    return directory

def _tarvex_options(registry_dir, names, prototypes):
    # The options for every definition file of the library.
    return (["-q"] + (["-n"] if names else []) + (["-p"] if prototypes else []) +
            ["-R" + registry_dir])

def _tarvex_generate_impl(ctx):
    registry_dir = _registry_dir(ctx)
    options = _tarvex_options(registry_dir, ctx.attr.names, ctx.attr.prototypes)
    headers = []
    sources = []
    seen = {}
    for definition in ctx.files.srcs:
        base = _base_name(definition)
        if "." not in definition.basename or not base:
            fail("%s: a definition file needs a base name and an extension" % definition.path)
        if base in seen:
            fail("%s and %s would both write %s.h and %s.c" %
                 (seen[base].path, definition.path, base, base))
        seen[base] = definition
        header = ctx.actions.declare_file("%s/%s.h" % (ctx.attr.out_dir, base))
        source = ctx.actions.declare_file("%s/%s.c" % (ctx.attr.out_dir, base))
        args = ctx.actions.args()
        args.add_all(options)
        args.add("-o", header.dirname)
        args.add("--")
        args.add(definition)
        ctx.actions.run(
            executable = ctx.executable._tarvex,
            arguments = [args],
            inputs = [definition] + ctx.files.registry,
            outputs = [header, source],
            mnemonic = "Tarvex",
            progress_message = "Generating %s.h and %s.c from %s" % (base, base, definition.short_path),
        )
        headers.append(header)
        sources.append(source)
    return [
        DefaultInfo(files = depset(headers + sources)),
        OutputGroupInfo(headers = depset(headers), sources = depset(sources)),
    ]

_tarvex_generate = rule(
    implementation = _tarvex_generate_impl,
    attrs = {
        "srcs": attr.label_list(allow_files = True, mandatory = True, allow_empty = False),
        "registry": attr.label(allow_files = True, mandatory = True),
        "out_dir": attr.string(mandatory = True),
        "names": attr.bool(default = False),
        "prototypes": attr.bool(default = False),
        "_tarvex": attr.label(
            default = Label("//:tarvex"),
            executable = True,
            cfg = "exec",
        ),
    },
)

def tarvex_library(name, srcs, registry, deps = [], names = False, prototypes = False, **kwargs):
    """A C library of the error facilities that tarvex generates from srcs.

    Args:
      name: the cc_library; its headers are included by their base names
        ("fileio.h"), and it depends on @tarvex//:errors, so "errors.h"
        comes with it.
      srcs: the definition files, one tarvex action each.
      registry: a label (a filegroup) whose files include tarvex_t and,
        where the site has it, tarvex_t.loc.
      deps: further dependencies of the cc_library.
      names: run tarvex -n, so that the sources also hold the macro names
        of their codes and errfac_name() and errfac_code() know them.
      prototypes: run tarvex -p, so that the init routines are declared
        with (void) and the headers give them C linkage in C++.
      **kwargs: passed to the cc_library (visibility, tags, testonly, ...).
    """
    generated = name + "_tarvex"
    _tarvex_generate(
        name = generated,
        srcs = srcs,
        registry = registry,
        out_dir = generated,
        names = names,
        prototypes = prototypes,
        tags = kwargs.get("tags"),
        testonly = kwargs.get("testonly"),
    )
    for group in ["headers", "sources"]:
        native.filegroup(
            name = "%s_%s" % (generated, group),
            srcs = [":" + generated],
            output_group = group,
            tags = kwargs.get("tags"),
            testonly = kwargs.get("testonly"),
        )
    cc_library(
        name = name,
        srcs = [":%s_sources" % generated],
        hdrs = [":%s_headers" % generated],
        strip_include_prefix = generated,
        deps = deps + [Label("//:errors")],
        **kwargs
    )

def _tarvex_catalog_impl(ctx):
    registry_dir = _registry_dir(ctx)
    out = ctx.outputs.out
    args = ctx.actions.args()
    # Quiet unless it fails, as tarvex -q is: Bazel shows what a failed
    # action wrote.
    args.add("-q")
    args.add("-o", out)
    args.add("--format=" + ctx.attr.format)
    args.add("-R" + registry_dir)
    # The linter's checks of where tarvex would write belong to
    # tarvex_library; they look into the output's directory here.
    args.add("-C", out.dirname)
    args.add_all(ctx.files.srcs)
    # No shell, so that a remote executor needs none.
    ctx.actions.run(
        executable = ctx.executable._catalog,
        arguments = [args],
        inputs = ctx.files.srcs + ctx.files.registry,
        outputs = [out],
        mnemonic = "TarvexCatalog",
        progress_message = "Listing the error codes as %s in %s" % (ctx.attr.format, out.short_path),
    )
    return [DefaultInfo(files = depset([out]))]

tarvex_catalog = rule(
    implementation = _tarvex_catalog_impl,
    doc = """The error codes of definition files in one of tarvex-catalog's formats.

    load("@tarvex//bazel:defs.bzl", "tarvex_catalog")

    tarvex_catalog(
        name = "error_list",
        out = "error_list.h",
        format = "xmacro",  # one of tarvex-catalog --help's
        registry = ":registry",
        srcs = ["errors/fileio.err", "errors/netio.err"],
    )

    cc_binary(name = "list", srcs = ["list.c", ":error_list"], deps = [":my_errors"])

The output goes where a header or source would: into srcs or hdrs of a
cc_library, or as a data file.
""",
    attrs = {
        "srcs": attr.label_list(allow_files = True, mandatory = True, allow_empty = False),
        "registry": attr.label(allow_files = True, mandatory = True),
        "out": attr.output(mandatory = True),
        # tarvex-catalog refuses a format it does not know.
        "format": attr.string(mandatory = True),
        "_catalog": attr.label(
            default = Label("//:tarvex-catalog"),
            executable = True,
            cfg = "exec",
        ),
    },
)
