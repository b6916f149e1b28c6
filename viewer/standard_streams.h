// Standard streams: makes sure descriptors 0, 1 and 2 are open before anything else is, so
// that no file the program opens lands on one of them and is taken for the terminal.
#pragma once

// Opens the null device on each of descriptors 0, 1 and 2 that is closed.
void open_standard_descriptors();
