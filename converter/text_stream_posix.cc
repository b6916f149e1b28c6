/*
 * Hands both openings straight to the C library, whose nullptr and errno pass through.
 */
#include "converter/text_stream.h"

FILE* open_for_reading(const char* path) {
  return fopen(path, "rb");
}

FILE* open_text_stream(std::string& text) {
  return fmemopen(text.data(), text.size(), "r");
}
