// File access for the table and memo files: shared open and create, byte-range locks with
// the short retry rule, reads and writes at 64-bit offsets, and the name helpers. Everything
// reaches the system through os_ops (engine/os.h); nothing above this module sees errno.
// Handles are the system's descriptors, refused when they do not fit 16 bits.
#pragma once

#include <cstdint>

#include "engine/data_file.h"  // the names' sizes
#include "engine/os.h"

inline constexpr int kTempNameBuffer = kNameBuffer + 16;  // a name from f3create_temp

// Opens path: mode 1 creates a new file (failing when one exists), mode 2 deletes any file
// of that name first (refusing a read-only one with 190, leaving it in place) and then
// creates it, any other mode opens an existing file for reading and writing. Shared: nothing
// is denied to other programs. Returns the handle (>= 0), or -1 after reporting 190 (access
// denied), else 100 for the create modes or 120 for open, with the path as context.
// spelling, when given, is the same name with its directories as the caller wrote them
// (f3spelling): the system is asked for it, reports still name path.
[[nodiscard]] int16_t f3open(const char* path, int mode, const char* spelling = nullptr);

// Creates the file that is to become path: a new, empty file under a name of its own in
// the same directory (put into temp, kTempNameBuffer bytes: the name with ".~" and a number),
// so that whatever path names stays as it is until f3replace. The file is marked in use by a
// shared lock of the byte at mark, held until it is closed: a file under such a name whose
// mark no program holds is left over from a run that has ended, and is removed when it is
// met (with those after it, up to the first name that is free or no file). Returns the
// handle, or -1 after reporting 190 (access denied, or a new file taken away three times) or
// 100, with path, or 400 with path when the mark cannot be set or looked at.
// spelling as for f3open; the name made from it is created exactly so (no case-blind match).
[[nodiscard]] int16_t f3create_temp(const char* path, const char* spelling, char* temp,
                                    uint32_t mark);

// Gives the file temp (from f3create_temp) the name path in one step. keep_existing: fails
// with 100 when path names anything. Otherwise a regular file under path is replaced only
// while no other open file, in this program or another, holds a lock on any of the
// busy_length bytes from busy_offset: a file in use is refused with 190 and stays as it is,
// as does a read-only one. A link or other non-file under path is replaced by the rename,
// never followed. *handle is temp's open handle, marked in use by a shared lock of the byte
// at mark. 0 once the file is under path, with *handle its handle, marked: the same one, or
// one opened anew under path where the system renames an open file only by a second link,
// or will not rename it while it is open (it is closed for the rename, and the rename is
// refused with 190 while another program has either file open). -1 after reporting with
// path (400 when the look at the locks fails); temp is then left for the caller with
// *handle (-1 where it was closed), or, where the failure came after the rename, emptied.
[[nodiscard]] int f3replace(char* temp, const char* path, const char* spelling, int keep_existing,
                            uint32_t busy_offset, uint32_t busy_length, int16_t* handle,
                            uint32_t mark);

// The names in path's directory that a case-blind match of its last component finds, where
// the system tells cases apart: how many, with as many as fit into names (size bytes) one
// after another, each ended by a zero byte. 0 where the system matches names itself.
[[nodiscard]] int f3spellings(const char* path, char* names, int size);

// Removes a file the engine made (a temporary one), by exactly that name; 0 or -1,
// unreported.
[[nodiscard]] int f3remove(const char* name);

// What was written to the file reaches the disk (f3sync), or the names made, renamed and
// removed in the directory that holds path (f3sync_directory): 0, or -1 unreported (each
// caller reports a write error of its own).
[[nodiscard]] int f3sync(int16_t handle);
[[nodiscard]] int f3sync_directory(const char* path);

// The lock rules. Locks are byte ranges of a file, taken without blocking; a range may lie
// beyond the end of the file and locks never touch its bytes. A lock belongs to the handle
// it was taken through: another handle on the same file, in this program or another,
// conflicts with it as another program does, and closing the handle releases every lock
// taken through it. (Where the system only has locks of the whole process, used on Linux
// before 3.15, two handles of this program do not conflict, and closing either releases
// the locks of both.) A system without locking grants every request.
//
// Locks length bytes from offset without blocking. 0: held now, or the system has no locking
// (the engine then runs unlocked). -2, unreported: another program holds part of the range;
// with wait, after two retries each made once the clock shows a later second. -1: any other
// refusal, reported as 400.
[[nodiscard]] int f3lock(int16_t handle, int wait, uint32_t offset, uint32_t length);
// Releases the range: 0 (also without locking support), or -1 after reporting 450.
[[nodiscard]] int f3unlock(int16_t handle, uint32_t offset, uint32_t length);
// Takes a shared lock of the range without blocking: others may share it, none may lock it
// exclusively while it is held. 0, -2 or -1 as f3lock (wait retries the same way). It is
// released by f3unlock or when the file is closed.
[[nodiscard]] int f3share(int16_t handle, int wait, uint32_t offset, uint32_t length);

// Thin wrappers over the seam: the bytes read or written (possibly short), or -1.
[[nodiscard]] int64_t f3read(int16_t handle, int64_t offset, void* buffer, int32_t count);
[[nodiscard]] int64_t f3write(int16_t handle, int64_t offset, const void* buffer, int32_t count);
// The parts one after another from offset, as one write.
[[nodiscard]] int64_t f3write_parts(int16_t handle, int64_t offset, const OsPart* parts, int count);
[[nodiscard]] int64_t f3length(int16_t handle);                  // -1 when it cannot be had
[[nodiscard]] int f3set_length(int16_t handle, int64_t length);  // 0 or -1
[[nodiscard]] int f3close(int16_t handle);                       // 0 or -1

// dst <- src cut to 143 characters, trailing blanks removed, a-z upper-cased, and ext
// (with a point put in front when it has none) appended when the last component has no
// point. dst may be src. REQUIRES: dst holds kNameBuffer bytes and ext at most 8 characters.
void f3add_ext(char* dst, const char* src, const char* ext);

// dst <- the name the system is asked for: as f3add_ext, except that only the last component
// is upper-cased and the directories keep the case src gives them, so that a directory the
// program may search but not list is found by its own name. REQUIRES: as f3add_ext.
void f3spelling(char* dst, const char* src, const char* ext);

// dst <- the part of src: without the directory unless keep_dir, without the extension
// unless keep_ext; the bare name without extension (both 0) is cut to 8 characters.
// REQUIRES: dst holds strlen(src) + 1 bytes.
void f3name_part(int keep_dir, int keep_ext, const char* src, char* dst);
