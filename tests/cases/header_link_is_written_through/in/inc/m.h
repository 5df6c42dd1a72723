/* One line of plain text that declares nothing and is not C. */
old header
