/* One line of plain text, not C; it declares nothing. */
the list of an older run
