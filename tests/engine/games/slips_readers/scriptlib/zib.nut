// Boot library of the reader-slips game: nothing shared.
