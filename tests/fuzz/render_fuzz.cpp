// The renderer over random screens: whatever the cells, the cursor, the
// terminal's size and abilities, what reaches the terminal is the
// renderer's own escape sequences and printable text: no C0 or C1
// control, no DEL, only valid UTF-8 (printable ASCII alone in the
// line-drawing set), and the frame leaves the ASCII set in G0.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/render.h"
#include "tests/fuzz/fuzz.h"

namespace {

using kv::platform::Cell;
using kv::platform::Charset;
using kv::platform::Frame;
using kv::platform::RenderStyle;

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return size == 0 ? 0 : data[at++ % size]; }
};

void fill(Frame& f, Bytes& in) {
  for (Cell& c : f.cells) {
    c.ch = in.next();
    c.attr = in.next();
  }
  f.cur_row = in.next() % kv::platform::kRows;
  f.cur_col = in.next() % kv::platform::kCols;
  f.cursor_visible = in.next() & 1;
}

// Length of the escape sequence at s[i] (an ESC), 0 when it is none the
// renderer writes: CSI (parameters, intermediates, a final byte), a G0 or
// G1 designation, DECSC and DECRC.
std::size_t escape_length(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return 0;
  const char c = s[i + 1];
  if (c == '[') {
    std::size_t j = i + 2;
    while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
    return j < s.size() && s[j] >= 0x40 && s[j] <= 0x7E ? j + 1 - i : 0;
  }
  if (c == '(' || c == ')') return i + 2 < s.size() && (s[i + 2] == 'B' || s[i + 2] == '0') ? 3 : 0;
  if (c == '7' || c == '8') return 2;
  return 0;
}

// Length of the UTF-8 character at s[i] when it is a valid, shortest
// form of a code point that is not a control or a surrogate; else 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1
  return n;
}

void check_bytes(std::string_view out, Charset cs) {
  char g0 = 'B';
  for (std::size_t i = 0; i < out.size();) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      const std::size_t n = escape_length(out, i);
      KV_FUZZ_CHECK(n > 0);
      if (out[i + 1] == '(') g0 = out[i + 2];
      i += n;
    } else if (b < 0x20 || b == 0x7F) {
      KV_FUZZ_CHECK(!"a control character of the screen's own reached the terminal");
    } else if (b >= 0x80) {
      KV_FUZZ_CHECK(cs == Charset::Utf8);
      const std::size_t n = utf8_length(out, i);
      KV_FUZZ_CHECK(n > 0);
      i += n;
    } else {
      ++i;
    }
  }
  KV_FUZZ_CHECK(g0 == 'B');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t how = data[0], rows = data[1], cols = data[2];
  Bytes in{data + 3, size - 3};
  RenderStyle style;
  style.charset = how & 1 ? Charset::LineDrawing : Charset::Utf8;
  style.colour = how & 2;
  style.bce = how & 4;
  style.ech = how & 8;
  style.rep = how & 16;
  const int term_rows = kv::platform::kRows + (how & 32 ? rows % 40 : 0);
  const int term_cols = kv::platform::kCols + (how & 32 ? cols % 120 : 0);
  auto want = std::make_unique<Frame>();
  fill(*want, in);
  std::unique_ptr<Frame> shown;
  if (how & 64) {
    // What the terminal shows: the wanted screen with some cells changed.
    shown = std::make_unique<Frame>(*want);
    for (std::size_t k = 0; k < in.size / 4 && k < 512; ++k) {
      const std::size_t cell = (in.next() * 256u + in.next()) % kv::platform::kCells;
      shown->cells[cell].ch = in.next();
      shown->cells[cell].attr = in.next();
    }
    shown->cursor_visible = !want->cursor_visible;
  }
  kv::platform::RenderState state;
  if (!(how & 128)) {
    state.attr = in.next();
    state.row = in.next() % term_rows;
    state.col = in.next() % term_cols;
    style.moves = {bool(state.attr & 1), bool(state.attr & 2), bool(state.attr & 4), bool(state.attr & 8),
                   bool(state.attr & 16), bool(state.attr & 32), bool(state.attr & 64), bool(state.attr & 128)};
  }
  const std::string out = kv::platform::render_update(*want, shown.get(), term_rows, term_cols, style, &state);
  check_bytes(out, style.charset);
  // Drawn again over itself, nothing changes: at most the cursor's place.
  const std::string again = kv::platform::render_update(*want, want.get(), term_rows, term_cols, style, &state);
  check_bytes(again, style.charset);
  return 0;
}
