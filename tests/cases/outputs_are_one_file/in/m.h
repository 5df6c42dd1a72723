/* A single word of plain text that declares nothing for C. */
old
