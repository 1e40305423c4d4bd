// A script that does not compile: its second line misses the value.
local value = ;
