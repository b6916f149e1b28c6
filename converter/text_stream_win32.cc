#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "converter/names.h"
#include "converter/text_stream.h"
#include "engine/utf16.h"

// Files and pipes only, as the table's opens take disk files only: Windows takes a reserved
// name (aux.hdr, com1.dta) for a device, the serial port whose reads wait for ever, and a
// device is no database. Anything else is not found.
FILE* open_for_reading(const char* path) {
  std::u16string name;
  if (!utf16_from_utf8(path, strlen(path), &name) || names_device(path)) {
    errno = ENOENT;  // bytes that name nothing, or a device
    return nullptr;
  }
  FILE* file = _wfopen(reinterpret_cast<const wchar_t*>(name.c_str()), L"rb");
  if (file == nullptr) return nullptr;
  const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    fclose(file);
    errno = ENOENT;
    return nullptr;
  }
  return file;
}

// A binary stream, so that nothing is translated on the way back: the text's line ends are
// plain line feeds already.
FILE* open_text_stream(std::string& text) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, dir);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(dir, L"qor", 0, name) == 0) {
    return nullptr;
  }
  FILE* stream = _wfopen(name, L"w+bTD");  // T: kept in memory if it can be, D: deleted on close
  if (stream == nullptr) {
    DeleteFileW(name);
    return nullptr;
  }
  if (fwrite(text.data(), 1, text.size(), stream) != text.size() || fflush(stream) != 0) {
    fclose(stream);
    return nullptr;
  }
  rewind(stream);
  return stream;
}
