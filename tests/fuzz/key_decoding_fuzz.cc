// Fuzz target: key decoding on arbitrary terminal bytes. The bytes are decoded once as they
// stand and once as if they arrived one at a time, each waiting for the next; both must give
// the same keys from the same bytes, since how a terminal's bytes are cut into reads must not
// change what the keys are. Every key takes at least one byte and no more than there are, a
// string's bytes are taken as they come (nothing waits in the buffer but the start of a key or
// a last Esc), and an Esc followed at once by more bytes of a sequence is never the Esc key.
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "viewer/key_decoding.h"

namespace {

struct Taken {
  Key key;
  size_t bytes;  // every byte the key took, over as many calls as it took them in
  bool operator==(const Taken& o) const {
    return key.ch == o.key.ch && key.scan == o.key.scan && bytes == o.bytes;
  }
};

struct Stream {
  KeyDecoder decoder;
  std::vector<uint8_t> buf;
  size_t taken = 0;  // bytes of the key begun, taken already
  std::vector<Taken> keys;

  // Decodes the front of buf, waiting for more unless complete; false when more is needed.
  bool take(bool complete) {
    if (buf.empty() && !(complete && decoder.in_string())) return false;
    Key key;
    const size_t had = buf.size();
    Decoded d = decoder.decode(buf.data(), buf.size(), complete, &key);
    fuzz_check(d.used <= had, "a key takes no more bytes than there are");
    if (complete) fuzz_check(d.has_key, "complete bytes always give a key");
    if (d.has_key && key.scan == scan::kEsc && key.ch == 0x1B) {
      fuzz_check(taken == 0 && d.used == 1, "the Esc key is one byte");
      fuzz_check(had == 1 || buf[1] == 0x1B, "an Esc with more bytes behind is no Esc key");
    }
    if (!d.has_key && d.used > 0) {
      fuzz_check(decoder.in_string(), "bytes taken without a key are a string's");
      fuzz_check(d.used == had || (d.used + 1 == had && buf.back() == 0x1B),
                 "a string keeps nothing waiting but a last Esc");
    }
    taken += d.used;
    buf.erase(buf.begin(), buf.begin() + static_cast<long>(d.used));
    if (d.has_key) {
      fuzz_check(taken > 0, "a key takes at least one byte");
      keys.push_back({key, taken});
      taken = 0;
    }
    return d.has_key || d.used > 0;
  }

  void finish() {
    while (take(true)) {
    }
  }
};

}  // namespace

int fuzz_key_decoding(const uint8_t* data, size_t size) {
  Stream at_once, one_by_one;
  at_once.buf.assign(data, data + size);
  while (at_once.take(false)) {
  }
  at_once.finish();
  for (size_t i = 0; i < size; ++i) {
    one_by_one.buf.push_back(data[i]);
    while (one_by_one.take(false)) {
    }
  }
  one_by_one.finish();
  fuzz_check(at_once.keys == one_by_one.keys, "the same keys however the bytes arrive");
  return 0;
}
