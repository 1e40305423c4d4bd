// Boot library of the frame-forces game: nothing shared.
