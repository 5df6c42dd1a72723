"""The run-time library's header, configured from its template."""

def _configured_header_impl(ctx):
    ctx.actions.expand_template(
        template = ctx.file.template,
        output = ctx.outputs.out,
        substitutions = {
            "@TARVEX_MAX_FACILITIES@": str(ctx.attr.max_facilities),
        },
    )

configured_header = rule(
    implementation = _configured_header_impl,
    attrs = {
        "template": attr.label(allow_single_file = True, mandatory = True),
        "out": attr.output(mandatory = True),
        "max_facilities": attr.int(mandatory = True),
    },
    doc = "errors.h from errors.h.in, with MAX_FACILITIES filled in.",
)
