/* One line of plain text, with no guard, macro or declaration. */
previous header
