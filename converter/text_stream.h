// The converter's input streams: a file opened by name, and a text already in memory as a
// read-only stdio stream, so that the header loader's formatted input can read it. Names are
// bytes on Linux and the bytes of their UTF-16 on Windows (engine/utf16.h), opened there by
// the wide functions, so that no name turns into another by a code page. The memory stream is
// fmemopen on Linux, a temporary file that deletes itself on Windows, which has no memory
// streams. The bytes read are exactly the file's or the text's.
#pragma once

#include <cstdio>
#include <string>

// The file at path opened for reading in binary; nullptr when it cannot be (errno set). On
// Windows a name that the system takes for a device (aux.hdr), or anything but a file or a
// pipe, is not found (ENOENT).
FILE* open_for_reading(const char* path);

// The stream, positioned at the text's start; nullptr when it cannot be made. fclose ends it.
// REQUIRES: text outlives the stream.
FILE* open_text_stream(std::string& text);
