// The converter's console as a script, for the suites that run a conversion in-process: keys
// typed ahead or at set moments (a poll that finds keys reads all that wait), a clock that moves a fixed step at each reading (and to the
// moment of whatever a wait waits for), the data file in reads of a set size, pauses before
// reads, a read that fails, and counts of what the conversion asked.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <utility>

#include "converter/console.h"

struct ScriptedConsole final : Console {
  // Keys typed ahead: waiting from the poll numbered first_key_poll on (counting from 1; 0 as
  // 1). Keys at a moment of the clock join them when the clock reaches it; a read of a key
  // with none waiting waits for the next of those, else is -1 (input ended).
  std::deque<int> keys;
  int first_key_poll = 0;
  std::deque<std::pair<uint64_t, int>> keys_at_ms;
  uint64_t clock_ms = 1000;
  uint64_t step_ms = 0;  // added at each now_ms
  bool terminal = false;
  bool discarded = false;  // standard output is the null device
  // The data file comes in reads of at most `chunk` bytes (0: as asked); pauses_ms says, for
  // each read in turn, how long after the read before it its data comes (none: at once).
  size_t chunk = 0;
  std::deque<uint64_t> pauses_ms;
  int fail_read = 0;  // this read (counting from 1) fails with EIO
  // What the conversion asked: polls for a key, mode changes, reads of the data file, waits
  // for it; `seen` (when set) is called at each read of a key ("key") and of the data
  // ("read").
  int polls = 0;
  int mode_changes = 0;
  bool in_keys = false;
  int reads = 0;
  int data_waits = 0;
  std::function<void(const char* what)> seen;

  int64_t read_data(FILE* data, void* buffer, size_t n) override {
    if (seen) seen("read");
    if (!pauses_ms.empty()) pauses_ms.pop_front();
    last_read_ms_ = clock_ms;
    if (++reads == fail_read) {
      errno = EIO;
      return -1;
    }
    return Console::read_data(data, buffer, chunk > 0 ? std::min(n, chunk) : n);
  }

  // The data file's reads may wait only where pauses are scripted: else it is the real
  // file's answer.
  bool data_may_wait(FILE* data) override {
    return !pauses_ms.empty() || Console::data_may_wait(data);
  }

  Arrival wait_for_data_or_key(FILE*, int ms) override {
    ++data_waits;
    const uint64_t data_at = last_read_ms_ + (pauses_ms.empty() ? 0 : pauses_ms.front());
    if (clock_ms >= data_at) return Arrival::data;
    take_timed_keys();
    if (!keys.empty() || !ahead_.empty()) return Arrival::key;
    constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    const uint64_t key_at = keys_at_ms.empty() ? kNever : keys_at_ms.front().first;
    const uint64_t until = ms < 0 ? kNever : clock_ms + static_cast<uint64_t>(ms);
    const uint64_t next = std::min(data_at, key_at);
    if (next > until) {
      clock_ms = until;
      return Arrival::nothing;
    }
    clock_ms = next;
    return next == data_at ? Arrival::data : Arrival::key;
  }

  // A poll that finds keys takes every key waiting into the program's buffer, as one read
  // of the real console takes what has come.
  bool key_waiting() override {
    if (!ahead_.empty()) return true;
    ++polls;
    take_timed_keys();
    if (polls < first_key_poll || keys.empty()) return false;
    ahead_.insert(ahead_.end(), keys.begin(), keys.end());
    keys.clear();
    return true;
  }
  bool key_read_ahead() override { return !ahead_.empty(); }
  int read_key() override {
    if (seen) seen("key");
    if (ahead_.empty()) {
      if (keys.empty() && !keys_at_ms.empty()) {
        clock_ms = std::max(clock_ms, keys_at_ms.front().first);
        take_timed_keys();
      }
      if (keys.empty()) return -1;
      ahead_.insert(ahead_.end(), keys.begin(), keys.end());
      keys.clear();
    }
    const int key = ahead_.front();
    ahead_.pop_front();
    return key;
  }
  uint64_t now_ms() override { return clock_ms += step_ms; }
  bool output_is_terminal() override { return terminal; }
  bool output_discarded() override { return discarded; }
  void begin_keys() override {
    ++mode_changes;
    in_keys = true;
  }
  void end_keys() override {
    ++mode_changes;
    in_keys = false;
  }

 private:
  void take_timed_keys() {
    while (!keys_at_ms.empty() && keys_at_ms.front().first <= clock_ms) {
      keys.push_back(keys_at_ms.front().second);
      keys_at_ms.pop_front();
    }
  }

  uint64_t last_read_ms_ = 0;
  std::deque<int> ahead_;  // keys read and not yet taken
};
