/* hand-written */
