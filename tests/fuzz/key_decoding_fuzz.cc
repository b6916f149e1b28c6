// Fuzz target: key decoding on arbitrary terminal bytes. The bytes are decoded once as they
// stand and once as if they arrived one at a time, each waiting for the next; both must give
// the same keys, since how a terminal's bytes are cut into reads must not change what the keys
// are. Every key takes at least one byte and no more than there are, and an Esc followed at
// once by more bytes of a sequence is never the Esc key.
#include <vector>

#include "fuzz_support.h"
#include "key_decoding.h"

namespace {

struct Decoded {
  Key key;
  size_t used;
  bool operator==(const Decoded& o) const {
    return key.ch == o.key.ch && key.scan == o.key.scan && used == o.used;
  }
};

// Decodes the front of buf, waiting for more unless complete; appends what it gave.
bool take(std::vector<uint8_t>& buf, bool complete, std::vector<Decoded>* out) {
  Key key;
  size_t used = decode_key(buf.data(), buf.size(), complete, &key);
  fuzz_check(used <= buf.size(), "a key takes no more bytes than there are");
  if (complete) fuzz_check(buf.empty() || used > 0, "complete bytes always give a key");
  if (used == 0) return false;
  if (key.scan == scan::kEsc && key.ch == 0x1B) {
    fuzz_check(used == 1, "the Esc key is one byte");
    fuzz_check(buf.size() == 1 || buf[1] == 0x1B, "an Esc with more bytes behind is no Esc key");
  }
  out->push_back({key, used});
  buf.erase(buf.begin(), buf.begin() + static_cast<long>(used));
  return true;
}

}  // namespace

int fuzz_key_decoding(const uint8_t* data, size_t size) {
  std::vector<Decoded> at_once, one_by_one;
  std::vector<uint8_t> all(data, data + size);
  while (!all.empty()) {
    if (!take(all, false, &at_once)) take(all, true, &at_once);
  }
  std::vector<uint8_t> arriving;
  for (size_t i = 0; i < size; ++i) {
    arriving.push_back(data[i]);
    while (!arriving.empty() && take(arriving, false, &one_by_one)) {
    }
  }
  while (!arriving.empty()) take(arriving, true, &one_by_one);
  fuzz_check(at_once == one_by_one, "the same keys however the bytes arrive");
  return 0;
}
