// Boot library of the bad-sounds game: nothing shared.
