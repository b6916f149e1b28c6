/*
 * Recognises exactly --help, so "/?" counts as any other argument here, and supplies the POSIX
 * wording of the help.
 */
#include "process/help_conventions.h"

#include <cstring>

bool asks_for_help(const char* argument) {
  return std::strcmp(argument, "--help") == 0;
}

const char* const kHelpOptionLines =
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

std::string manual_reference(const char* program) {
  return std::string("See ") + program + "(1).\n";
}
