// The dBASE table engine: what the converter includes. Tables are created, opened, read,
// rewritten, appended and closed here, shared with other programs under the byte-range lock
// protocol. Every failure is printed by e3report where it is detected; the routines return
// 0 / a handle / a count on success, -1 after a report, -2 for a lock held by another program.
// Beside it, what the engine offers to all may be included anywhere: the shared records
// (field_def.h, data_file.h) and the file format (dbf_format.h), the reports (error_report.h), and text
// helpers (text.h, utf16.h). Every other engine header is the engine's own (and its tests').
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/error_report.h"  // the reports, and the stream they go to
#include "engine/field_def.h"

// Creates a new table (and a .DBT memo file when a field has type M) from count fields, then
// opens it: returns its handle, now current, or -1. keep_existing 0 replaces a table file of
// that name (closing it first when it is open); nonzero refuses both.
[[nodiscard]] int16_t d3create(const char* table_name, const FieldDef* field_list, int16_t count,
                               int keep_existing);

// Writes size bytes as the file name (one that goes with a table, such as its code-page
// file), as d3create writes a table: in full under a name of its own, then in place of
// whatever name stands for (a link itself is replaced, never followed); a file in use by
// another program, or a read-only one, is refused with 190 and kept. 0, or -1 after
// reporting with name (160 when the bytes cannot be written), nothing of it left behind.
[[nodiscard]] int d3replace_file(const char* name, const void* bytes, int32_t size);

// The names of a table table_name and of the files beside it, as the system is asked for
// them: as d3create makes and d3open opens the table, ".DBF" added when the name has no
// extension, its last component in upper case, its directories as written (so that a
// directory the program may search but not list is found by its own name). Report nothing.
//
// d3sibling_name: the name of a file that goes with the table (its code-page file), into name
// (kNameBuffer bytes): the table's, its last extension replaced by ext (".cpg", at most 8
// characters). 0, or -1 when it does not fit.
[[nodiscard]] int d3sibling_name(const char* table_name, const char* ext, char* name);
// d3table_spellings: the table's name into spelling (kNameBuffer bytes); and, where the
// system tells cases apart, the names in its directory that a case-blind match of its last
// component finds: how many, with as many as fit into names (size bytes) one after another,
// each ended by a zero byte. 0 where the system matches names itself.
[[nodiscard]] int d3table_spellings(const char* table_name, char* spelling, char* names,
                                    int size);

// Opens an existing table (".DBF" added when the name has no extension), checks its header,
// repairs a file length that disagrees with the record count. Returns the handle, now current.
[[nodiscard]] int16_t d3open(const char* name);

// Closes the current table, writing back the last-update date when it is later. 0 or -1.
[[nodiscard]] int d3close();

// Handle of the open table with that file name, or -1. Reports nothing.
[[nodiscard]] int16_t d3lookup(const char* name);
// Makes handle current when it is open; returns the handle that was current before.
int16_t d3select(int16_t handle);
// The current table, or nullptr.
[[nodiscard]] DataFile* d3current();

// Locks record n (n > 0), the header (n == 0) or the whole file (n <= -1). wait lets the lock
// retry twice, a second apart. 0 held; -2 held by another program (reported); -1 failure.
[[nodiscard]] int d3lock(int32_t n, int wait);
// Releases everything (-1), the header lock (0) or the record lock (> 0). 0 or -1.
[[nodiscard]] int d3unlock(int32_t which);

// Reads record n into the record buffer: 0; 1 when n does not exist (buffer blanked); -1.
[[nodiscard]] int d3read(int32_t n);
// Writes the record buffer as record n, or appends it when n <= 0 or n is past the end.
[[nodiscard]] int d3write(int32_t n);

// Appends in rounds: d3append copies the record buffer into the current table's batch and
// returns; the batch reaches the file in a round, many records under one hold of the header
// byte, numbered after the records on file then. A round runs when the batch is full, when
// its first record has waited a few milliseconds (at a later d3append), at d3flush, before
// any other operation on the table (d3read, d3write, d3lock, d3unlock) and at d3close. Until
// then gathered records are not on file and not counted. No round runs in the first 5 ms of
// a second; a round that finds the header byte held tries again every 0.1 ms for 5 s. A
// reader that stops at the first end-of-file byte sees only whole records at every moment of
// a round. 0, or -1 after reporting: 402 when the header byte stayed held by another program
// (no gathered record is counted), 160 with the first record that did not reach the file
// (those before it stay counted). Either way the gathered records are dropped.
[[nodiscard]] int d3append();
// Appends in runs, for a caller that builds many records at once: d3append_room gives room
// in the current table's batch for up to `wanted` records (record_length bytes each, the
// deletion flag first), *room set to how many fit there (1 to wanted; the round runs first
// when the batch is full). The caller builds its records there, straight, and d3append_run
// gathers the first `count` of them, as count calls of d3append would: the round runs when
// they fill the batch, or when the first gathered record has waited kRoundWaitMs (looked at
// once a call at most). d3append_room: null after reporting (240, 900, or the round's
// failure), *room then 0. d3append_run: 0, or -1 after reporting; REQUIRES count at most
// the room given since (more than it can have been is refused with 950, nothing gathered).
[[nodiscard]] char* d3append_room(int32_t wanted, int32_t* room);
[[nodiscard]] int d3append_run(int32_t count);

// Runs a round of the current table's gathered records now. 0 (also with none), or -1.
[[nodiscard]] int d3flush();
// Runs the round (d3flush), then makes what the current table's file holds, and the names
// in its directory (the table's, and those of the files made beside it), reach the disk, so
// that a power cut from then on costs none of it. Rounds do not sync: a caller syncs once,
// before it says the table is done. 0, or -1 after reporting (160 "Writing to File" with
// the table's name when the system says the disk may not hold it).
[[nodiscard]] int d3sync();
// Gathered records wait for their round this long at most: d3append runs the round once the
// first of them has waited it, and a caller whose records stop coming (slow input) asks
// d3round_due_ms how long it may wait for more before it calls d3flush.
inline constexpr int kRoundWaitMs = 5;
// Milliseconds the current table's gathered records may still wait for their round, rounded
// up: kRoundWaitMs down to 0 (due now: d3flush). -1 when none are gathered or no table is
// current. Reports nothing.
[[nodiscard]] int d3round_due_ms();

// The records that d3append and d3append_run gathered for the current table since it was
// opened and that rounds have put on file and counted: what a caller may show as appended.
// Right also inside a report of a failed round (e3set_before_report): the records that round
// kept are counted by then. -1 when no table is current. Reports nothing.
[[nodiscard]] int64_t d3appended();

[[nodiscard]] int32_t d3reccount();  // records on file, from its length; -1 without a current table
[[nodiscard]] int32_t d3recno();     // record last read or written, or 0
[[nodiscard]] char* d3record();      // the current table's record buffer, or nullptr
[[nodiscard]] int d3reclen();        // the current table's record length, or -1
