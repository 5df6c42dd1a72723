# The fenced blocks of a section of the README, for the tests that run what
# it shows. readme_block README HEADING [N]: the Nth block of the section
# whose heading line is HEADING (up to the next heading of its level or
# above), each line without the indentation of its fence; without N every
# block in order, and with N "count" how many there are.
readme_block() {
  awk -v heading="$2" -v want="${3:-all}" '
    /^ *```/ { if (open) { open = 0; next }
               open = 1; indent = match($0, /[^ ]/) - 1; n += in_section; next }
    !open && /^#+ / {
      level = index($0, " ") - 1
      if (in_section && level <= depth) in_section = 0
      if ($0 == heading) { in_section = 1; depth = level }
      next }
    open && in_section && (want == "all" || n == want) {
      if (substr($0, 1, indent) ~ /^ *$/) $0 = substr($0, indent + 1)
      print }
    END { if (want == "count") print n + 0 }' "$1"
}
