/* One line of plain text; it defines nothing a compiler could build. */
previous source
