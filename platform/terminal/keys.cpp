// Key decoder for xterm-like terminals, rxvt and the Linux console.
#include "platform/terminal/keys.h"

#include <algorithm>
#include <array>

#include "platform/pc/cp437.h"
#include "platform/pc/scancodes.h"

namespace kv::platform {

namespace {

constexpr Key kEsc{scan::kEsc, 27};
constexpr Key kEnter{scan::kEnter, 13};
constexpr Key kBackspace{scan::kBackspace, 8};

// Scan codes of the US keyboard for ASCII 0x20-0x7E.
constexpr std::array<std::uint8_t, 95> kAsciiScan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0-9 :;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @A-O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // P-Z [\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `a-o
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41};     // p-z {|}~

Key ext(std::uint8_t scan) { return Key{scan, 0}; }

Key fkey(int n) {  // F1..F12
  if (n <= 10) return ext(static_cast<std::uint8_t>(scan::kF1 + n - 1));
  return ext(n == 11 ? scan::kF11 : scan::kF12);
}

enum class Kind { Key, Mouse, Swallow, Incomplete };

struct Item {
  Kind kind = Kind::Swallow;
  std::size_t len = 1;
  Key key;
  MouseReport mouse;
};

Item key_item(Key k, std::size_t len) { return Item{Kind::Key, len, k, {}}; }
Item swallow(std::size_t len) { return Item{Kind::Swallow, len, {}, {}}; }
Item incomplete() { return Item{Kind::Incomplete, 0, {}, {}}; }

bool is_param(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_inter(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Splits "1;5" into numbers; empty fields are 0.
std::vector<int> numbers(std::string_view p) {
  std::vector<int> out{0};
  for (char c : p) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

MouseButton button_of(int b) {
  switch (b & 3) {
    case 0: return MouseButton::Left;
    case 1: return MouseButton::Middle;
    case 2: return MouseButton::Right;
    default: return MouseButton::None;
  }
}

// Cursor and editing keys named by a final byte (CSI or SS3 form).
bool letter_key(unsigned char f, bool modified, Key& k) {
  switch (f) {
    case 'A': k = ext(scan::kUp); return true;
    case 'B': k = ext(scan::kDown); return true;
    case 'C': k = ext(scan::kRight); return true;
    case 'D': k = ext(scan::kLeft); return true;
    case 'H': k = ext(scan::kHome); return true;
    case 'F': k = ext(scan::kEnd); return true;
    case 'P': case 'Q': case 'R': case 'S':
      if (modified) return false;  // Shift-F1 and the like are other keys
      k = fkey(f - 'P' + 1);
      return true;
    default: return false;
  }
}

Item parse_csi(std::string_view s, bool final, DecoderState& st) {
  // s starts with ESC [; nothing after it in time: Esc, then [ typed.
  if (s.size() < 3) return final ? key_item(kEsc, 1) : incomplete();
  const auto b2 = static_cast<unsigned char>(s[2]);
  if (b2 == '[') {  // Linux console: ESC [ [ A .. E are F1 .. F5
    if (s.size() < 4) return final ? swallow(s.size()) : incomplete();
    const auto f = static_cast<unsigned char>(s[3]);
    if (f >= 'A' && f <= 'E') return key_item(fkey(f - 'A' + 1), 4);
    return swallow(is_final(f) ? 4 : 3);
  }
  if (b2 == 'M') {  // X10 mouse: ESC [ M b x y, each byte + 32
    if (s.size() < 6) return final ? swallow(s.size()) : incomplete();
    const int cb = static_cast<unsigned char>(s[3]) - 32;
    const int cx = static_cast<unsigned char>(s[4]) - 33;
    const int cy = static_cast<unsigned char>(s[5]) - 33;
    if (cb < 0 || cx < 0 || cy < 0) return swallow(6);  // its bytes are no keys either
    if (cb & 64) return swallow(6);  // wheel
    Item it{Kind::Mouse, 6, {}, {}};
    it.mouse.row = cy;
    it.mouse.col = cx;
    if (cb & 32) {
      it.mouse.motion = true;
      it.mouse.button = button_of(cb);
    } else if ((cb & 3) == 3) {
      it.mouse.release = true;
      it.mouse.button = st.x10_button;
      st.x10_button = MouseButton::None;
    } else {
      it.mouse.press = true;
      it.mouse.button = button_of(cb);
      st.x10_button = it.mouse.button;
    }
    return it;
  }
  std::size_t i = 2;
  while (i < s.size() && is_param(static_cast<unsigned char>(s[i]))) ++i;
  const std::size_t pend = i;
  // Parameter bytes after an intermediate make it malformed, not ended:
  // they are dropped with it up to its final byte, as a terminal does.
  const auto at = [&s](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  while (i < s.size() && (is_inter(at(i)) || is_param(at(i)))) ++i;
  if (i == s.size()) {
    if (final) return swallow(i);
    if (i <= kMaxPending) return incomplete();
    st.overlong = pend == i ? Overlong::CsiParams : Overlong::CsiInters;
    return swallow(i);
  }
  const auto f = static_cast<unsigned char>(s[i]);
  if (!is_final(f)) return swallow(i);  // broken: drop it, keep the odd byte
  const std::size_t len = i + 1;
  const std::string_view params = s.substr(2, pend - 2);
  if (pend != i || len > 32) return swallow(len);  // intermediates: nothing a key sends

  if (!params.empty() && params[0] == '<') {  // SGR mouse: ESC [ < b ; x ; y M|m
    if (f != 'M' && f != 'm') return swallow(len);
    const std::vector<int> n = numbers(params.substr(1));
    if (n.size() != 3 || n[1] < 1 || n[2] < 1) return swallow(len);
    const int b = n[0];
    if (b & 64) return swallow(len);  // wheel
    Item it{Kind::Mouse, len, {}, {}};
    it.mouse.col = n[1] - 1;
    it.mouse.row = n[2] - 1;
    it.mouse.button = button_of(b);
    if (b & 32) {
      it.mouse.motion = true;
    } else if (f == 'M') {
      it.mouse.press = true;
    } else {
      it.mouse.release = true;
    }
    return it;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return swallow(len);  // private replies

  const std::vector<int> n = numbers(params);
  const bool modified = n.size() > 1 && n[1] > 1;
  Key k;
  if (f == '~') {
    switch (n[0]) {
      case 1: case 7: k = ext(scan::kHome); break;
      case 2: k = ext(scan::kIns); break;
      case 3: k = ext(scan::kDel); break;
      case 4: case 8: k = ext(scan::kEnd); break;
      case 5: k = ext(scan::kPgUp); break;
      case 6: k = ext(scan::kPgDn); break;
      case 11: case 12: case 13: case 14: case 15:
        if (modified) return swallow(len);
        k = fkey(n[0] - 10);
        break;
      case 17: case 18: case 19: case 20: case 21:
        if (modified) return swallow(len);
        k = fkey(n[0] - 11);
        break;
      case 23: case 24:
        if (modified) return swallow(len);
        k = fkey(n[0] - 12);
        break;
      default: return swallow(len);
    }
    return key_item(k, len);
  }
  if (f == 'Z') return key_item(ext(scan::kTab), len);  // Shift-Tab
  if (letter_key(f, modified, k)) return key_item(k, len);
  return swallow(len);
}

Item parse_ss3(std::string_view s, bool final, DecoderState& st) {
  // s starts with ESC O; nothing after it in time: Esc, then O typed.
  if (s.size() == 2 && final) return key_item(kEsc, 1);
  std::size_t i = 2;
  while (i < s.size() && is_param(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) {
    if (final) return swallow(i);
    if (i <= kMaxPending) return incomplete();
    st.overlong = Overlong::Ss3Params;
    return swallow(i);
  }
  const auto f = static_cast<unsigned char>(s[i]);
  if (!is_final(f)) return swallow(i);
  const std::size_t len = i + 1;
  if (len > 32) return swallow(len);
  const std::vector<int> n = numbers(s.substr(2, i - 2));
  const bool modified = n.size() > 1 ? n[1] > 1 : n[0] > 1;
  if (f == 'M') return key_item(kEnter, len);
  // Application keypad: digits and operators as typed.
  static constexpr std::string_view kPad = "*+,-./0123456789";
  if (f >= 'j' && f <= 'y') {
    const auto ch = static_cast<std::uint8_t>(kPad[f - 'j']);
    return key_item(Key{ascii_scan_code(ch), ch}, len);
  }
  if (f == 'X') return key_item(Key{ascii_scan_code('='), '='}, len);
  Key k;
  if (letter_key(f, modified, k)) return key_item(k, len);
  return swallow(len);
}

// ESC P (DCS), ESC ] (OSC), ESC _ (APC), ESC ^ (PM) and ESC X (SOS) open a
// string that a terminal's replies use; no key sends one.
bool opens_string(unsigned char c) { return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X'; }

// Where a string that reaches s[i] ends: after a BEL or an ST (ESC \), or
// before an ESC with anything else, which begins a sequence of its own.
// kNotEnd: s[i] is part of it; kNeedMore: an ESC that needs the next byte.
constexpr std::size_t kNotEnd = std::string_view::npos - 1;
constexpr std::size_t kNeedMore = std::string_view::npos;
std::size_t string_end(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == 0x07) return i + 1;
  if (b != 0x1B) return kNotEnd;
  if (i + 1 == s.size()) return kNeedMore;
  return s[i + 1] == '\\' ? i + 2 : i;
}

Item parse_string(std::string_view s, bool final, DecoderState& st) {
  // s starts with ESC and the string's introducer; nothing after it in
  // time: Esc, then the key typed.
  if (s.size() == 2 && final) return key_item(kEsc, 1);
  for (std::size_t i = 2; i < s.size(); ++i) {
    const std::size_t end = string_end(s, i);
    if (end == kNeedMore) break;
    if (end != kNotEnd) return swallow(end);
  }
  if (final) return swallow(s.size());
  if (s.size() <= kMaxPending) return incomplete();
  // Too long to keep: dropped as it comes, an ESC at the end kept to see
  // whether it is the ST.
  st.overlong = Overlong::String;
  return swallow(s.back() == 0x1B ? s.size() - 1 : s.size());
}

Item parse_utf8(std::string_view s, bool final, const DecoderState& st) {
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t need;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    cp = b & 0x07;
  } else {
    return swallow(1);
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= s.size()) return final ? swallow(i) : incomplete();
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return swallow(i);
    cp = (cp << 6) | (c & 0x3F);
  }
  const int code = unicode_to_cp437(cp);
  if (code < 0x80) return st.report_unmapped ? key_item(Key{scan::kUnmapped, 0}, need) : swallow(need);
  return key_item(Key{0, static_cast<std::uint8_t>(code)}, need);
}

// The bytes of an overlong sequence at the start of `s`: as many as it
// takes, so that it ends as it would have had it been kept whole.
std::size_t drop_overlong(DecoderState& st, std::string_view s, bool final) {
  std::size_t i = 0;
  const auto at = [&s](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  if (st.overlong == Overlong::No) return 0;
  if (st.overlong == Overlong::String) {
    for (; i < s.size(); ++i) {
      const std::size_t end = string_end(s, i);
      if (end == kNeedMore) return final ? s.size() : i;
      if (end != kNotEnd) {
        st.overlong = Overlong::No;
        return end;
      }
    }
    return i;
  }
  if (st.overlong != Overlong::CsiInters)
    while (i < s.size() && is_param(at(i))) ++i;
  const bool inters = st.overlong == Overlong::CsiInters;
  if (inters || (st.overlong == Overlong::CsiParams && i < s.size() && is_inter(at(i)))) {
    st.overlong = Overlong::CsiInters;
    while (i < s.size() && (is_inter(at(i)) || is_param(at(i)))) ++i;
  }
  if (i == s.size()) return i;  // still under way
  if (is_final(at(i))) ++i;     // else the odd byte stays, as in a broken sequence
  st.overlong = Overlong::No;
  return i;
}

Item parse_one(std::string_view s, bool final, DecoderState& st) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) {
    if (s.size() < 2) return final ? key_item(kEsc, 1) : incomplete();
    const auto c = static_cast<unsigned char>(s[1]);
    if (c == '[') return parse_csi(s, final, st);
    if (c == 'O') return parse_ss3(s, final, st);
    if (opens_string(c)) return parse_string(s, final, st);
    // Anything else begins no sequence: Esc, then what follows on its own
    // (Esc and a key typed quickly, or Alt with a key, as ncurses reads it).
    return key_item(kEsc, 1);
  }
  if (b == '\r' || b == '\n') return key_item(kEnter, 1);
  if (b == 0x7F || b == 0x08) return key_item(kBackspace, 1);
  if (b == '\t') return key_item(Key{scan::kTab, 9}, 1);
  if (b == 0) return swallow(1);
  if (b < 0x20) {
    // Ctrl with a letter or one of @ [ \ ] ^ _: the character of that key.
    return key_item(Key{ascii_scan_code(static_cast<std::uint8_t>(b + 0x40)), b}, 1);
  }
  if (b < 0x7F) return key_item(Key{ascii_scan_code(b), b}, 1);
  return parse_utf8(s, final, st);
}

}  // namespace

int esc_timeout_ms(const char* escdelay, const char* ssh_connection) {
  // A number of milliseconds, as ncurses reads it; anything else counts
  // as unset.  Zero would split every sequence read a byte at a time.
  if (escdelay != nullptr && *escdelay != '\0') {
    long ms = 0;
    const char* c = escdelay;
    for (; *c >= '0' && *c <= '9'; ++c) ms = std::min(ms * 10 + (*c - '0'), 60000L);
    if (*c == '\0') return static_cast<int>(std::clamp(ms, 1L, 60000L));
  }
  return ssh_connection != nullptr && *ssh_connection != '\0' ? kRemoteEscTimeoutMs : kEscTimeoutMs;
}

std::uint8_t ascii_scan_code(std::uint8_t ch) {
  if (ch < 0x20 || ch > 0x7E) return 0;
  return kAsciiScan[ch - 0x20u];
}

void decode_input(DecoderState& st, std::string_view in, bool final,
                  std::vector<Key>& keys, std::vector<MouseReport>& mouse) {
  st.pending.append(in.data(), in.size());
  std::size_t pos = drop_overlong(st, st.pending, final);
  while (pos < st.pending.size()) {
    const Item it = parse_one(std::string_view(st.pending).substr(pos), final, st);
    if (it.kind == Kind::Incomplete) break;
    if (it.kind == Kind::Key) keys.push_back(it.key);
    if (it.kind == Kind::Mouse) mouse.push_back(it.mouse);
    pos += it.len;
  }
  st.pending.erase(0, pos);
  // Quiet input ends a sequence, however long.
  if (final) st.overlong = Overlong::No;
}

}  // namespace kv::platform
