// The key decoder: the same bytes give the same keys and mouse reports
// however the reads cut them, since a terminal delivers them in any pieces.
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keys.h"
#include "tests/fuzz/fuzz.h"

namespace {

using kv::platform::DecoderState;
using kv::platform::Key;
using kv::platform::MouseReport;

struct Decoded {
  std::vector<Key> keys;
  std::vector<MouseReport> mouse;
};

bool same(const MouseReport& a, const MouseReport& b) {
  return a.row == b.row && a.col == b.col && a.button == b.button && a.press == b.press &&
         a.release == b.release && a.motion == b.motion;
}

bool same(const Decoded& a, const Decoded& b) {
  if (a.keys != b.keys || a.mouse.size() != b.mouse.size()) return false;
  for (std::size_t i = 0; i < a.mouse.size(); ++i)
    if (!same(a.mouse[i], b.mouse[i])) return false;
  return true;
}

// What is pending stays bounded while bytes arrive, and goes once the
// input has gone quiet.
void feed(DecoderState& st, std::string_view part, Decoded& out) {
  kv::platform::decode_input(st, part, false, out.keys, out.mouse);
  KV_FUZZ_CHECK(st.pending.size() <= kv::platform::kMaxPending);
}

void finish(DecoderState& st, Decoded& out) {
  kv::platform::decode_input(st, {}, true, out.keys, out.mouse);
  KV_FUZZ_CHECK(st.pending.empty());
}

Decoded split_at(std::string_view in, std::size_t cut) {
  DecoderState st;
  Decoded out;
  feed(st, in.substr(0, cut), out);
  feed(st, in.substr(cut), out);
  finish(st, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  DecoderState st;
  Decoded whole;
  feed(st, in, whole);
  finish(st, whole);

  for (const Key& k : whole.keys) KV_FUZZ_CHECK(k.ch != 0 || k.scan != 0);
  for (const MouseReport& m : whole.mouse) {
    KV_FUZZ_CHECK(m.row >= 0 && m.col >= 0);
    KV_FUZZ_CHECK(int{m.press} + int{m.release} + int{m.motion} == 1);
  }
  // Never more keys and reports than bytes.
  KV_FUZZ_CHECK(whole.keys.size() + whole.mouse.size() <= size);

  // Every cut of a short input; of a long one (each cut decodes it all
  // again) 64 cuts spread over it, where in each stretch from its bytes.
  const std::size_t stride = size <= 64 ? 1 : size / 64 + 1;
  for (std::size_t from = 0; from < size; from += stride) {
    const std::size_t cut = from + (stride == 1 ? 0 : data[from] % stride);
    if (cut > 0 && cut < size) KV_FUZZ_CHECK(same(split_at(in, cut), whole));
  }

  // Whatever a terminal's string reply holds (no BEL, no ESC: they would
  // end it), it gives no key and no report.
  std::string inside;
  for (const char c : in)
    if (c != '\x07' && c != '\x1b') inside += c;
  for (const std::string_view open : {"\x1bP", "\x1b]", "\x1b_"}) {
    Decoded reply;
    DecoderState sr;
    feed(sr, std::string(open) + inside + "\x1b\\", reply);
    finish(sr, reply);
    KV_FUZZ_CHECK(reply.keys.empty() && reply.mouse.empty());
  }

  // One byte a read, as the terminal layer reads while a sequence is under way.
  DecoderState st1;
  Decoded bytewise;
  for (std::size_t i = 0; i < size; ++i) feed(st1, in.substr(i, 1), bytewise);
  finish(st1, bytewise);
  KV_FUZZ_CHECK(same(bytewise, whole));
  return 0;
}
