// Boot library of the bootstrap kinds game: nothing to prepare.
