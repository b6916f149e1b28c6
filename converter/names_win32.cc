#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "converter/names.h"
#include "engine/utf16.h"

namespace {

// The full path of a device name is the device's, \\.\AUX: the system's own test.
bool wide_names_device(const wchar_t* wide) {
  wchar_t full[16];  // a device's is short; a longer one is no device's
  const DWORD room = sizeof full / sizeof full[0];
  const DWORD length = GetFullPathNameW(wide, room, full, nullptr);
  return length >= 4 && length < room && std::wcsncmp(full, L"\\\\.\\", 4) == 0;
}

}  // namespace

bool names_device(const char* path) {
  std::u16string name;
  return utf16_from_utf8(path, std::strlen(path), &name) &&
         wide_names_device(reinterpret_cast<const wchar_t*>(name.c_str()));
}

// A disk file only: a device name (aux, com1, nul; with any extension) opens a device, which
// may never answer.
bool is_existing_file(const char* path) {
  std::u16string name;
  if (!utf16_from_utf8(path, std::strlen(path), &name)) return false;
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(name.c_str());
  if (wide_names_device(wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  HANDLE file = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return disk;
}

std::string other_spelling(const char*) { return ""; }

// In double quotes where the Command Prompt would split it.
std::string shell_word(const std::string& name) {
  const bool plain = !name.empty() && name.find_first_of(" \t&|<>^()%!;,=\"") == std::string::npos;
  return plain ? name : "\"" + name + "\"";
}
