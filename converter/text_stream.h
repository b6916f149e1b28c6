// A text already in memory as a read-only stdio stream, so that the header loader's
// formatted input can read it: fmemopen on Linux, a temporary file that deletes itself on
// Windows, which has no memory streams. The bytes read are exactly the text's.
#pragma once

#include <cstdio>
#include <string>

// The stream, positioned at the text's start; nullptr when it cannot be made. fclose ends it.
// REQUIRES: text outlives the stream.
FILE* open_text_stream(std::string& text);
