// Included by the project file before its script unit is made.
::g_title <- "Sparks";
