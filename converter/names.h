// Names on disk as the platform has them, for the lines that tell a user what to type: whether
// a name is an existing file, how a name is spelt on a system that tells cases apart, and a
// name written so that the platform's shell takes it as one word. names_posix.cc and
// names_win32.cc (names as the bytes of their UTF-16, engine/utf16.h) are the platforms'.
#pragma once

#include <string>

// Whether path names an existing file (a disk file on Windows, never a device).
bool is_existing_file(const char* path);

// Whether the system takes path for a device rather than a file: on Windows the reserved
// names (aux, con, nul, com1, lpt1, ...), also with an extension and in a directory, where
// "aux.hdr" is the serial port; never on Linux, where a device is a file like another.
bool names_device(const char* path);

// The one entry of path's directory that differs from path's last component only in case,
// with path's directory before it as given; "" where there is none, more than one, or the
// system matches names ignoring case itself (Windows).
std::string other_spelling(const char* path);

// name as one word of the platform's shell: as it is where nothing in it needs quoting.
std::string shell_word(const std::string& name);
