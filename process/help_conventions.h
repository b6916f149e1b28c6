// The help as the platform's users know it: --help asks for it everywhere, and "/?" too on
// Windows, as with every Windows program; the help's lines on the options say so. It points
// to the program's man page on Linux only, Windows having none.
#pragma once

#include <string>

// Whether the one argument asks for the help.
bool asks_for_help(const char* argument);

// The help's lines on its two options, --help (with "/?" where it counts) and --version.
extern const char* const kHelpOptionLines;

// "See PROGRAM(1).\n" where man pages are, else "".
std::string manual_reference(const char* program);
