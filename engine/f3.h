// File access for the table and memo files: shared open and create, byte-range locks with
// the short retry rule, reads and writes at 64-bit offsets, and the name helpers. Everything
// reaches the system through os_ops (engine/os.h); nothing above this module sees errno.
// Handles are the system's descriptors, refused when they do not fit 16 bits.
#pragma once

#include <cstdint>

inline constexpr int kNameChars = 143;  // longest table or memo path, extension excluded
inline constexpr int kNameBuffer = 160; // room for a path, an extension, its point and the end

// Opens path: mode 1 creates a new file (failing when one exists), mode 2 deletes any file
// of that name first (refusing a read-only one with 190, leaving it in place) and then
// creates it, any other mode opens an existing file for reading and writing. Shared: nothing
// is denied to other programs. Returns the handle (>= 0), or -1 after reporting 190 (access
// denied), else 100 for the create modes or 120 for open, with the path as context.
int16_t f3open(const char* path, int mode);

// Locks length bytes from offset without blocking. 0: held now, or the system has no locking
// (the engine then runs unlocked). -2, unreported: another program holds part of the range;
// with wait, after two retries each made once the clock shows a later second. -1: any other
// refusal, reported as 400.
int f3lock(int16_t handle, int wait, uint32_t offset, uint32_t length);
// Releases the range: 0 (also without locking support), or -1 after reporting 450.
int f3unlock(int16_t handle, uint32_t offset, uint32_t length);

// Thin wrappers over the seam: the bytes read or written (possibly short), or -1.
int64_t f3read(int16_t handle, int64_t offset, void* buffer, int32_t count);
int64_t f3write(int16_t handle, int64_t offset, const void* buffer, int32_t count);
int64_t f3length(int16_t handle);                  // -1 when it cannot be had
int f3set_length(int16_t handle, int64_t length);  // 0 or -1
int f3close(int16_t handle);                       // 0 or -1

// dst <- src cut to 143 characters, trailing blanks removed, a-z upper-cased, and ext
// (with a point put in front when it has none) appended when the last component has no
// point. dst may be src. REQUIRES: dst holds kNameBuffer bytes and ext at most 8 characters.
void f3add_ext(char* dst, const char* src, const char* ext);

// dst <- the part of src: without the directory unless keep_dir, without the extension
// unless keep_ext; the bare name without extension (both 0) is cut to 8 characters.
// REQUIRES: dst holds strlen(src) + 1 bytes.
void f3name_part(int keep_dir, int keep_ext, const char* src, char* dst);
