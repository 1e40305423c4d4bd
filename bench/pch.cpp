// The object the precompiled headers of the benchmarks are made with.
