// Boot library of the author-errors game: nothing shared.
