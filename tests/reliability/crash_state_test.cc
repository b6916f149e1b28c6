// Power cuts through the OS seam. A recording OS over the in-memory one notes every write,
// length change, create, rename, remove and sync of a conversion, in order. A power cut at
// any moment leaves what a file system may have on disk then: everything synced, and of the
// rest, for each file and for the directory on their own, the writes in their order up to
// some point (a file's unsynced writes lost from any point on, files and names reordered
// against each other). Every such state is built and checked:
// - the table's name holds the old table whole, or a new table whose header is whole and
//   whose count is no more than its whole records, each equal to its source;
// - the code-page file's name holds nothing or the whole file, never an empty one;
// - once the conversion has ended (the outcome line), every state holds the table the run
//   reported: all its records when it completed, those before the abort or the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "converter/header_loader.h"
#include "converter/record_converter.h"
#include "converter/run.h"
#include "engine/d3batch.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/text.h"
#include "tests/reliability/support.h"
#include "tests/support/mem_os.h"
#include "tests/support/scripted_console.h"

namespace {

// One change a file system is asked for.
struct Change {
  enum Kind { create, write, set_size, rename, remove, sync, sync_directory } kind = create;
  int file = -1;             // create, write, set_size, sync: the file (an inode)
  std::string name, to;      // create, remove: name; rename: name -> to
  int64_t offset = 0;        // write; set_size: the length
  std::vector<uint8_t> bytes;
  bool names_change() const { return kind == create || kind == rename || kind == remove; }
};

Change change(Change::Kind kind, int file, std::string name = "", std::string to = "",
              int64_t offset = 0) {
  Change c;
  c.kind = kind;
  c.file = file;
  c.name = std::move(name);
  c.to = std::move(to);
  c.offset = offset;
  return c;
}

// The recording OS: the in-memory OS, with the changes noted and the names kept apart from
// the files, as a file system keeps directory entries apart from inodes.
struct Recorder {
  std::vector<Change> changes;
  std::map<std::string, int> names;  // as the calls left them
  std::map<int, int> file_of_fd;
  int files = 0;
  // Faults: the nth gathered write (a round's records) fails; the nth sync, or sync of a
  // directory, fails.
  int fail_gathered_write = 0;
  int fail_sync = 0;
  int fail_sync_directory = 0;
  int gathered_writes = 0;
  int syncs = 0;
  int directory_syncs = 0;
};
Recorder rec;
const OsOps* mem = nullptr;

int opened(int fd, const char* path) {
  if (fd >= 0) rec.file_of_fd[fd] = rec.names.at(path);
  return fd;
}

int created(int fd, const char* path) {
  if (fd < 0) return fd;
  const int file = rec.files++;
  rec.names[path] = file;
  rec.file_of_fd[fd] = file;
  rec.changes.push_back(change(Change::create, file, path));
  return fd;
}

OsStatus removed(OsStatus status, const char* path) {
  if (status != OsStatus::ok) return status;
  rec.names.erase(path);
  rec.changes.push_back(change(Change::remove, -1, path));
  return status;
}

int64_t wrote(int fd, const OsPart* parts, int count, int64_t offset, int64_t done) {
  if (done <= 0) return done;
  Change written = change(Change::write, rec.file_of_fd.at(fd), "", "", offset);
  for (int i = 0; i < count && static_cast<int64_t>(written.bytes.size()) < done; ++i) {
    const auto* bytes = static_cast<const uint8_t*>(parts[i].bytes);
    const size_t take =
        std::min(parts[i].size, static_cast<size_t>(done) - written.bytes.size());
    written.bytes.insert(written.bytes.end(), bytes, bytes + take);
  }
  rec.changes.push_back(std::move(written));
  return done;
}

OsOps recording_ops() {
  OsOps ops = *mem;
  ops.open_rw = [](const char* p, OsStatus* s) { return opened(mem->open_rw(p, s), p); };
  ops.open_entry = [](const char* p, OsStatus* s) { return opened(mem->open_entry(p, s), p); };
  ops.open_entry_exact = [](const char* p, OsStatus* s) {
    return opened(mem->open_entry_exact(p, s), p);
  };
  ops.create_new = [](const char* p, OsStatus* s) { return created(mem->create_new(p, s), p); };
  ops.create_exact = [](const char* p, OsStatus* s) {
    return created(mem->create_exact(p, s), p);
  };
  ops.remove = [](const char* p) { return removed(mem->remove(p), p); };
  ops.remove_exact = [](const char* p) { return removed(mem->remove_exact(p), p); };
  ops.close = [](int fd) {
    rec.file_of_fd.erase(fd);
    return mem->close(fd);
  };
  ops.write_at = [](int fd, const void* b, size_t n, int64_t offset) {
    const OsPart part{b, n};
    return wrote(fd, &part, 1, offset, mem->write_at(fd, b, n, offset));
  };
  ops.write_parts_at = [](int fd, const OsPart* parts, int count, int64_t offset) {
    if (++rec.gathered_writes == rec.fail_gathered_write) return int64_t{-1};
    return wrote(fd, parts, count, offset, mem->write_parts_at(fd, parts, count, offset));
  };
  ops.set_size = [](int fd, int64_t length) {
    const int result = mem->set_size(fd, length);
    if (result == 0) {
      rec.changes.push_back(
          change(Change::set_size, rec.file_of_fd.at(fd), "", "", length));
    }
    return result;
  };
  ops.rename = [](const char* from, const char* to, bool replace) {
    const OsStatus status = mem->rename(from, to, replace);
    if (status == OsStatus::ok) {
      rec.names[to] = rec.names.at(from);
      rec.names.erase(from);
      rec.changes.push_back(change(Change::rename, -1, from, to));
    }
    return status;
  };
  ops.sync = [](int fd) {
    if (++rec.syncs == rec.fail_sync) return -1;
    rec.changes.push_back(change(Change::sync, rec.file_of_fd.at(fd)));
    return mem->sync(fd);
  };
  ops.sync_directory = [](const char* path) {
    if (++rec.directory_syncs == rec.fail_sync_directory) return -1;
    rec.changes.push_back(change(Change::sync_directory, -1));
    return mem->sync_directory(path);
  };
  return ops;
}
OsOps recording;

// The disk after a power cut: the first `cut` changes were asked for; of those, the names'
// first kept[-1] changes and file f's first kept[f] writes reached the disk.
struct Disk {
  std::map<std::string, int> names;
  std::map<int, std::vector<uint8_t>> bytes;
};

Disk disk_after(const std::vector<Change>& changes, size_t cut, const std::map<int, int>& kept,
                const std::map<std::string, int>& names_before,
                const std::map<int, std::vector<uint8_t>>& bytes_before) {
  Disk disk{names_before, bytes_before};
  std::map<int, int> seen;
  for (size_t i = 0; i < cut; ++i) {
    const Change& c = changes[i];
    const int stream = c.names_change() ? -1 : c.file;
    if (c.kind == Change::sync || c.kind == Change::sync_directory) continue;
    if (seen[stream]++ >= kept.at(stream)) continue;
    std::vector<uint8_t>& bytes = disk.bytes[c.file];
    switch (c.kind) {
      case Change::create:
        disk.names[c.name] = c.file;
        break;
      case Change::rename:
        disk.names[c.to] = disk.names.at(c.name);
        disk.names.erase(c.name);
        break;
      case Change::remove:
        disk.names.erase(c.name);
        break;
      case Change::write:
        if (bytes.size() < c.offset + c.bytes.size()) bytes.resize(c.offset + c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
        break;
      case Change::set_size:
        bytes.resize(static_cast<size_t>(c.offset));
        break;
      default:
        break;
    }
  }
  return disk;
}

// For the first `cut` changes: how many of each stream's changes were asked for, and how many
// of them a sync has made sure of.
void streams_at(const std::vector<Change>& changes, size_t cut, std::map<int, int>* asked,
                std::map<int, int>* synced) {
  asked->clear();
  synced->clear();
  (*asked)[-1] = 0;
  (*synced)[-1] = 0;
  for (size_t i = 0; i < cut; ++i) {
    const Change& c = changes[i];
    if (c.kind == Change::sync) {
      (*synced)[c.file] = (*asked)[c.file];
    } else if (c.kind == Change::sync_directory) {
      (*synced)[-1] = (*asked)[-1];
    } else {
      ++(*asked)[c.names_change() ? -1 : c.file];
      if (c.kind == Change::create) (*asked)[c.file] += 0;  // a file with no writes yet
    }
  }
  for (const auto& [stream, n] : *asked) (*synced)[stream] += 0;
}

// Every combination of kept counts, from the synced ones to all asked for.
template <typename F>
void each_state(const std::map<int, int>& asked, const std::map<int, int>& synced, F&& check) {
  std::map<int, int> kept = synced;
  for (;;) {
    check(kept);
    auto it = kept.begin();
    for (; it != kept.end(); ++it) {
      if (it->second < asked.at(it->first)) {
        ++it->second;
        break;
      }
      it->second = synced.at(it->first);
    }
    if (it == kept.end()) return;
  }
}

const char kOldTable[] = "the table of an earlier run";

// The name as the engine reports it: a-z upper-cased.
std::string upper(std::string path) {
  for (char& c : path) c = ascii_upper(c);
  return path;
}

struct RunSeen {
  RunOutcome outcome = RunOutcome::failed;
  std::string out;
  int32_t counted = -1;  // the table's count as the run left it
};

class CrashStates : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = make_source(6, 23);
    write_source(scratch_.dir, "conv", source_);
    base_ = scratch_.path("conv");
    table_ = scratch_.path("CONV.DBF");
    code_page_ = scratch_.path("CONV.cpg");
  }
  void TearDown() override {
    reset_engine(&os_posix);
    os_ops = &os_posix;
    batch_record_limit = kBatchRecords;
  }

  // A conversion of the six records in rounds of two on the recording OS, with the old table
  // there; keys as typed ahead.
  RunSeen convert(std::deque<int> keys = {}) {
    reset_engine(&os_posix);
    FieldTable fields{};
    FILE* loader_out = std::fopen("/dev/null", "w");
    EXPECT_EQ(load_header_from(base_.c_str(), &fields, loader_out), 0);
    std::fclose(loader_out);
    mem_os::install();
    mem_os::put_file(table_, kOldTable);
    mem = mem_os::ops();
    recording = recording_ops();
    os_ops = &recording;
    const int fails_gathered = rec.fail_gathered_write;
    const int fails_sync = rec.fail_sync;
    const int fails_directory = rec.fail_sync_directory;
    rec = Recorder{};
    rec.fail_gathered_write = fails_gathered;
    rec.fail_sync = fails_sync;
    rec.fail_sync_directory = fails_directory;
    rec.names[table_] = rec.files++;
    names_before_ = rec.names;
    bytes_before_ = {{0, std::vector<uint8_t>(kOldTable, kOldTable + std::strlen(kOldTable))}};
    batch_record_limit = 2;
    ScriptedConsole console;
    console.keys = std::move(keys);
    console.clock_ms = 0;
    console.step_ms = 7;
    LeftOpen left_open;
    RunSeen run;
    run.out = printed_with_reports([&](FILE* printed) {
      run.outcome = convert_records_with(
          Conversion{base_.c_str(), &fields, &console, printed, nullptr}, &left_open);
    });
    // The outcome line is printed here: the disk must hold what it tells from now on. What
    // the program's end does after it (closing) is not looked at.
    if (mem_os::has_file(table_) && mem_os::file(table_).size() >= 8) {
      run.counted = static_cast<int32_t>(get32(mem_os::file(table_).data() + kCountOffset));
    }
    os_ops = mem_os::ops();
    close_left_open(&left_open);
    return run;
  }

  // "" when the table on the disk is the old one or a sound new one, with *records its count
  // (-1 for the old table); else what is wrong.
  std::string check_table(const Disk& disk, int32_t* records) const {
    *records = -1;
    auto name = disk.names.find(table_);
    if (name == disk.names.end()) return "no table under its name";
    const std::vector<uint8_t>& bytes = disk.bytes.at(name->second);
    if (name->second == 0) return std::string(bytes.begin(), bytes.end()) == kOldTable ? "" : "old table changed";
    const size_t header = dbf_header_length(4);
    if (bytes.size() < header + 1) return "a new table of " + std::to_string(bytes.size()) + " bytes";
    if (get16(bytes.data() + kHeaderLengthOffset) != header) return "a torn header";
    const int32_t count = static_cast<int32_t>(get32(bytes.data() + kCountOffset));
    const size_t record = 65;
    if (count < 0 || header + count * record > bytes.size()) {
      return "the header counts " + std::to_string(count) + " records, fewer are whole on file";
    }
    for (int32_t n = 0; n < count; ++n) {
      const std::string on_file(bytes.begin() + header + n * record,
                                bytes.begin() + header + (n + 1) * record);
      if (on_file != source_.table_record(static_cast<size_t>(n))) {
        return "record " + std::to_string(n + 1) + " is not its source";
      }
    }
    *records = count;
    return "";
  }

  std::string check_code_page(const Disk& disk) const {
    auto name = disk.names.find(code_page_);
    if (name == disk.names.end()) return "";
    const std::vector<uint8_t>& bytes = disk.bytes.at(name->second);
    return std::string(bytes.begin(), bytes.end()) == "CP437" ? "" : "a torn code-page file";
  }

  // Every state of every cut; at the end (after the outcome line) every state must hold
  // exactly `final_records`. Returns how many states were checked.
  long check_every_state(int32_t final_records) {
    const std::vector<Change>& changes = rec.changes;
    long states = 0;
    for (size_t cut = 0; cut <= changes.size(); ++cut) {
      std::map<int, int> asked, synced;
      streams_at(changes, cut, &asked, &synced);
      each_state(asked, synced, [&](const std::map<int, int>& kept) {
        ++states;
        const Disk disk = disk_after(changes, cut, kept, names_before_, bytes_before_);
        std::string state = "cut after change " + std::to_string(cut) + ", kept";
        for (const auto& [stream, n] : kept) {
          state += " " + (stream < 0 ? std::string("names") : "file" + std::to_string(stream)) +
                   ":" + std::to_string(n) + "/" + std::to_string(asked.at(stream));
        }
        int32_t records = -1;
        const std::string wrong = check_table(disk, &records);
        EXPECT_EQ(wrong, "") << state;
        EXPECT_EQ(check_code_page(disk), "") << state;
        if (cut == changes.size()) {
          EXPECT_EQ(records, final_records) << "after the outcome line, " << state;
          EXPECT_NE(disk.names.find(code_page_), disk.names.end()) << state;
        }
      });
    }
    return states;
  }

  ScratchDir scratch_;
  Source source_;
  std::string base_, table_, code_page_;
  std::map<std::string, int> names_before_;
  std::map<int, std::vector<uint8_t>> bytes_before_;
};

TEST_F(CrashStates, ACompletedConversionIsWholeOnDiskOnceItSaysSo) {
  RunSeen run = convert();
  ASSERT_EQ(run.outcome, RunOutcome::completed) << run.out;
  ASSERT_EQ(rec.gathered_writes, 3) << "rounds of two";
  const long states = check_every_state(6);
  std::printf("%zu changes, %ld states after a power cut checked\n", rec.changes.size(), states);
}

TEST_F(CrashStates, AnAbortedConversionHoldsWhatItReported) {
  RunSeen run = convert({27, 'Y'});
  ASSERT_EQ(run.outcome, RunOutcome::aborted) << run.out;
  ASSERT_GE(run.counted, 1);
  check_every_state(run.counted);
}

TEST_F(CrashStates, AFailedConversionHoldsTheRecordsBeforeTheFailure) {
  rec.fail_gathered_write = 2;  // the second round
  RunSeen run = convert();
  rec.fail_gathered_write = 0;
  ASSERT_EQ(run.outcome, RunOutcome::failed) << run.out;
  EXPECT_NE(run.out.find("\nERROR: Writing to File\n" + upper(table_) + "\nRecord Number:\n3\n"),
            std::string::npos)
      << run.out;
  ASSERT_EQ(run.counted, 2);
  check_every_state(2);
}

TEST_F(CrashStates, ASyncThatFailsIsAWriteErrorAndTheRunFails) {
  // The syncs of a run: the new table's header, the code-page file, then the table at the
  // end; then its directory.
  struct Case {
    int sync;
    int directory_sync;
    std::string name;  // in the report
    RunOutcome outcome;
  } cases[] = {
      {1, 0, upper(table_), RunOutcome::failed},  // before the old table is replaced: kept whole
      {2, 0, code_page_, RunOutcome::completed},  // the code-page file is not the data: a warning
      {3, 0, upper(table_), RunOutcome::failed},
      {0, 1, upper(table_), RunOutcome::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sync " + std::to_string(c.sync) + ", directory sync " +
                 std::to_string(c.directory_sync));
    rec.fail_sync = c.sync;
    rec.fail_sync_directory = c.directory_sync;
    RunSeen run = convert();
    rec.fail_sync = rec.fail_sync_directory = 0;
    EXPECT_EQ(run.outcome, c.outcome) << run.out;
    EXPECT_NE(run.out.find("\nERROR: Writing to File\n" + c.name + "\n"), std::string::npos)
        << run.out;
    if (c.sync == 1) {
      EXPECT_EQ(std::string(mem_os::file(table_).begin(), mem_os::file(table_).end()), kOldTable);
    }
  }
}

}  // namespace
