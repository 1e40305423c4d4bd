// Boot library of the slips game: nothing to prepare.
