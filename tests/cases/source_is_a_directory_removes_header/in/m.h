/* Plain text only: no macro, prototype or guard is defined here. */
old header
