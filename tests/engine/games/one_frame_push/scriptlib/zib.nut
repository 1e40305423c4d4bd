// Boot library of the one-frame-push game: nothing shared.
