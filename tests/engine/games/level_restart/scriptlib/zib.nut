// Boot library of the level-restart game: nothing shared.
