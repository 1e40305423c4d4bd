// The object the precompiled headers of the test programs are made with.
