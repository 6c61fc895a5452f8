// Unit tests of the console's pure parts: the key decoder, the screen
// model, the renderer (checked on libvterm, as a terminal would show it)
// and the code page 437 tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/console.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/padding.h"
#include "platform/pc/screen.h"
#include "platform/terminal/render.h"
#include "tests/harness/harness.h"

namespace {

using kv::platform::Cell;
using kv::platform::DecoderState;
using kv::platform::Frame;
using kv::platform::Key;
using kv::platform::kCells;
using kv::platform::kCols;
using kv::platform::kRows;
using kv::platform::MouseButton;
using kv::platform::MouseReport;
using kv::platform::ScreenImage;

std::vector<int> codes_of(const std::vector<Key>& keys) {
  std::vector<int> codes;
  for (const Key& k : keys) codes.push_back(k.code());
  return codes;
}

std::vector<int> decode_all(std::string_view bytes, std::vector<MouseReport>* mouse = nullptr) {
  DecoderState st;
  std::vector<Key> keys;
  std::vector<MouseReport> m;
  kv::platform::decode_input(st, bytes, true, keys, m);
  if (mouse) *mouse = m;
  return codes_of(keys);
}

// The same bytes arriving one at a time, the last read followed by the
// ESC timeout.
std::vector<int> decode_split(std::string_view bytes) {
  DecoderState st;
  std::vector<Key> keys;
  std::vector<MouseReport> m;
  for (char c : bytes) kv::platform::decode_input(st, std::string_view(&c, 1), false, keys, m);
  kv::platform::decode_input(st, {}, true, keys, m);
  return codes_of(keys);
}

constexpr int X = 256;  // extended keys: X + scan code

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

const std::vector<KeyCase>& key_cases() {
  static const std::vector<KeyCase> cases = {
      {"letter", "a", {'a'}},
      {"capital", "Y", {'Y'}},
      {"digits and signs", "1 ~", {'1', ' ', '~'}},
      {"Enter CR", "\r", {13}},
      {"Enter LF", "\n", {13}},
      {"Enter keypad SS3 M", "\x1bOM", {13}},
      {"lone Esc", "\x1b", {27}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Esc then arrow", "\x1b\x1b[A", {27, X + 0x48}},
      {"Backspace DEL", "\x7f", {8}},
      {"Backspace BS", "\x08", {8}},
      {"Ctrl-E", "\x05", {5}},
      {"Ctrl-C is a key", "\x03", {3}},
      {"Tab", "\t", {9}},
      {"Up CSI", "\x1b[A", {X + 0x48}},
      {"Up SS3", "\x1bOA", {X + 0x48}},
      {"Up Ctrl", "\x1b[1;5A", {X + 0x48}},
      {"Down CSI", "\x1b[B", {X + 0x50}},
      {"Down SS3", "\x1bOB", {X + 0x50}},
      {"Down Shift", "\x1b[1;2B", {X + 0x50}},
      {"Left CSI", "\x1b[D", {X + 0x4B}},
      {"Left SS3", "\x1bOD", {X + 0x4B}},
      {"Right CSI", "\x1b[C", {X + 0x4D}},
      {"Right SS3", "\x1bOC", {X + 0x4D}},
      {"F1 xterm", "\x1bOP", {X + 0x3B}},
      {"F1 rxvt", "\x1b[11~", {X + 0x3B}},
      {"F1 Linux console", "\x1b[[A", {X + 0x3B}},
      {"F4 xterm", "\x1bOS", {X + 0x3E}},
      {"F4 rxvt", "\x1b[14~", {X + 0x3E}},
      {"F4 Linux console", "\x1b[[D", {X + 0x3E}},
      {"F2 F3 F5 F10 F12", "\x1bOQ\x1bOR\x1b[15~\x1b[21~\x1b[24~", {X + 0x3C, X + 0x3D, X + 0x3F, X + 0x44, X + 0x86}},
      {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {X + 0x52, X + 0x53, X + 0x49, X + 0x51}},
      {"Home End", "\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {X + 0x47, X + 0x4F, X + 0x47, X + 0x47, X + 0x4F, X + 0x47, X + 0x4F}},
      {"Shift-F1 swallowed", "\x1b[1;2P", {}},
      {"Shift-F5 swallowed", "\x1b[15;2~", {}},
      {"keypad 5 swallowed", "\x1b[E\x1bOE", {}},
      {"UTF-8 e acute", "\xc3\xa9", {0x82}},
      {"UTF-8 u umlaut, pound, sharp s", "\xc3\xbc\xc2\xa3\xc3\x9f", {0x81, 0x9C, 0xE1}},
      {"UTF-8 box drawing", "\xe2\x94\x82", {0xB3}},
      {"UTF-8 without a code: euro", "\xe2\x82\xac", {}},
      {"UTF-8 picture of a control: club", "\xe2\x99\xa3", {}},
      {"UTF-8 four bytes", "\xf0\x9f\x98\x80x", {'x'}},
      {"broken UTF-8 then letter", "\xc3" "a", {'a'}},
      {"stray continuation bytes", "\x80\xbf" "b", {'b'}},
      {"invalid lead bytes", "\xff\xc0\xf8" "c", {'c'}},
      {"NUL dropped", std::string("\0d", 2), {'d'}},
      // An Esc that begins no sequence is the Esc key, and what follows keys of their own.
      {"Esc then a letter", "\x1bx", {27, 'x'}},
      {"Esc then a digit", "\x1b" "3", {27, '3'}},
      {"Esc then Backspace", "\x1b\x7f", {27, 8}},
      {"Esc then [ and nothing more", "\x1b[", {27, '['}},
      {"device reply swallowed", "\x1b[?1;2c", {}},
      {"cursor report swallowed", "\x1b[12;40R", {}},
      {"unknown tilde", "\x1b[99~", {}},
      {"unknown final", "\x1b[5z", {}},
      {"intermediate bytes", "\x1b[1 q", {}},
      {"broken CSI keeps the odd byte", "\x1b[1\x05", {5}},
      {"overlong CSI", "\x1b[" + std::string(60, '1') + "A", {}},
      // Longer than the decoder keeps: dropped whole however the reads cut it.
      {"CSI too long to keep", "\x1b[" + std::string(1500, '1') + "Az", {'z'}},
      {"CSI too long, intermediates", "\x1b[" + std::string(1100, '1') + std::string(90, ' ') + "qz", {'z'}},
      // A parameter byte after the intermediates is part of it, up to its final byte.
      {"CSI too long, intermediates from the start", "\x1b[" + std::string(1100, ' ') + "1zy", {'y'}},
      {"CSI too long, then broken", "\x1b[" + std::string(1500, '1') + "\x05", {5}},
      {"SS3 too long to keep", "\x1bO" + std::string(1500, '2') + "Pz", {'z'}},
      {"cut CSI at the end", "q\x1b[1;", {'q'}},
      // Sequences no key sends are dropped whole, their digits with them.
      {"unknown CSI with digits", "\x1b[5;4;4e" "z", {'z'}},
      {"digits after intermediates", "\x1b[1 5;4q" "z", {'z'}},
      {"unknown SS3 with digits", "\x1bO54e" "z", {'z'}},
      {"broken X10 report", "\x1b[M\x01" "55" "z", {'z'}},
      {"DCS reply", "\x1bP+q544e\x1b\\" "z", {'z'}},
      {"DCS ended by BEL", "\x1bP1$r0;4m\x07" "z", {'z'}},
      {"OSC colour reply", "\x1b]11;rgb:0000/1111/2222\x07" "z", {'z'}},
      {"OSC ended by ST", "\x1b]4;5;rgb:ff/00/ff\x1b\\" "z", {'z'}},
      {"APC, PM and SOS", "\x1b_Gi=31;OK\x1b\\\x1b^9\x1b\\\x1bX7\x07" "z", {'z'}},
      {"a string cut by a sequence", "\x1bP12\x1b[A" "z", {X + 0x48, 'z'}},
      {"a string with no end", "\x1bP1;2|44", {}},
      {"a string whose ST never came", "\x1b]5\x1b", {}},
      {"DCS too long to keep", "\x1bP" + std::string(1500, '4') + "\x1b\\" "z", {'z'}},
      {"OSC too long to keep", "\x1b]" + std::string(1500, '4') + "\x07" "z", {'z'}},
      {"string too long, cut by a sequence", "\x1bP" + std::string(1500, '4') + "\x1b[B" "z", {X + 0x50, 'z'}},
      {"string too long, no end", "\x1b_" + std::string(1500, '4') + "\x1b", {}},
      {"Esc then O and nothing more", "\x1bO", {27, 'O'}},
      {"Esc then P and nothing more", "\x1bP", {27, 'P'}},
      {"mixed text and keys", "a\x1b[Ab\x1bOPc", {'a', X + 0x48, 'b', X + 0x3B, 'c'}},
      {"mouse report is no key", "\x1b[<0;10;5M" "z", {'z'}},
      {"X10 mouse report is no key", "\x1b[M !!" "z", {'z'}},
  };
  return cases;
}

TEST(KeyDecoder, EverySequence) {
  for (const KeyCase& c : key_cases()) EXPECT_EQ(decode_all(c.bytes), c.codes) << c.name;
}

// Asked to (KORVANE_CP437_INPUT, for the editor's sound), a character code
// page 437 lacks comes as a key of its own; letters it has, as ever.
TEST(KeyDecoder, UnmappedCharactersReportedWhenAsked) {
  struct Case { std::string bytes; std::vector<int> plain, reported; } cases[] = {
      {"\xe2\x82\xac", {}, {X + kv::platform::scan::kUnmapped}},
      {"a\xf0\x9f\x98\x80" "b", {'a', 'b'}, {'a', X + kv::platform::scan::kUnmapped, 'b'}},
      {"\xe2\x99\xa3", {}, {X + kv::platform::scan::kUnmapped}},
      {"\xc3\xa9", {0x82}, {0x82}},
      {"\xc3" "a", {'a'}, {'a'}},  // broken: dropped, not reported
  };
  for (const Case& c : cases) {
    for (const bool report : {false, true}) {
      DecoderState st;
      st.report_unmapped = report;
      std::vector<Key> keys;
      std::vector<MouseReport> m;
      kv::platform::decode_input(st, c.bytes, true, keys, m);
      EXPECT_EQ(codes_of(keys), report ? c.reported : c.plain) << c.bytes << " " << report;
    }
  }
}

TEST(KeyDecoder, SplitReadsGiveTheSameKeys) {
  for (const KeyCase& c : key_cases()) EXPECT_EQ(decode_split(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  DecoderState st;
  std::vector<Key> keys;
  std::vector<MouseReport> m;
  kv::platform::decode_input(st, "\x1b", false, keys, m);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(st.pending, "\x1b");
  kv::platform::decode_input(st, "[", false, keys, m);
  EXPECT_TRUE(keys.empty());
  kv::platform::decode_input(st, "B", false, keys, m);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code(), kv::kKeyDown);
  kv::platform::decode_input(st, "\x1b", false, keys, m);
  kv::platform::decode_input(st, {}, true, keys, m);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].code(), kv::kKeyEsc);
  EXPECT_TRUE(st.pending.empty());
}

// ESCDELAY in milliseconds, as ncurses takes it; without it, long enough
// over ssh for the bytes of one key that arrive apart.
TEST(KeyDecoder, EscTimeoutFollowsEscdelayAndTheLink) {
  using kv::platform::esc_timeout_ms;
  using kv::platform::kEscTimeoutMs;
  struct Case {
    const char* escdelay;
    const char* ssh;
    int ms;
  } const cases[] = {
      {nullptr, nullptr, kEscTimeoutMs},
      {nullptr, "", kEscTimeoutMs},
      {nullptr, "10.0.0.2 51234 10.0.0.1 22", kv::platform::kRemoteEscTimeoutMs},
      {"25", nullptr, 25},
      {"1000", "10.0.0.2 51234 10.0.0.1 22", 1000},
      {"0", nullptr, 1},
      {"999999999999", nullptr, 60000},
      {"", "10.0.0.2 51234 10.0.0.1 22", kv::platform::kRemoteEscTimeoutMs},
      {"-5", nullptr, kEscTimeoutMs},
      {"100ms", nullptr, kEscTimeoutMs},
  };
  static_assert(kv::platform::kRemoteEscTimeoutMs >= 300);
  for (const Case& c : cases)
    EXPECT_EQ(esc_timeout_ms(c.escdelay, c.ssh), c.ms) << (c.escdelay ? c.escdelay : "unset") << " "
                                                       << (c.ssh ? c.ssh : "unset");
}

TEST(Terminfo, PaddingIsNeverText) {
  struct Case {
    std::string_view in, out;
  } const cases[] = {
      {"\x1b(0$<2>", "\x1b(0"},                  // vt220's smacs
      {"\x1b(B$<4>", "\x1b(B"},
      {"\x1b[?5h$<200/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
      {"$<5*>a$<1.5*/>b$<3/*>c$<.5>", "abc"},
      {"\x1b[H\x1b[2J$<50>", "\x1b[H\x1b[2J"},
      {"no padding", "no padding"},
      {"$<>", "$<>"},  // no digits: text, as tputs leaves it
      {"$<x>", "$<x>"},
      {"$<5", "$<5"},
      {"$<5**>", "$<5**>"},
      {"$$<2>", "$"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::platform::without_padding(c.in), c.out) << c.in;
}

TEST(KeyDecoder, ScanCodesOfTheKeyboardService) {
  struct {
    const char* bytes;
    int scan;
    int ch;
  } const cases[] = {
      {"\x1b", 0x01, 27}, {"\x7f", 0x0E, 8}, {"\r", 0x1C, 13}, {"\x1bOP", 0x3B, 0}, {"\x1b[D", 0x4B, 0},
      {"\x1b[A", 0x48, 0}, {"\x1b[B", 0x50, 0}, {"a", 0x1E, 'a'}, {"Z", 0x2C, 'Z'}, {"\x05", 0x12, 5},
      {"0", 0x0B, '0'}, {" ", 0x39, ' '}, {"/", 0x35, '/'},
  };
  for (const auto& c : cases) {
    DecoderState st;
    std::vector<Key> keys;
    std::vector<MouseReport> m;
    kv::platform::decode_input(st, c.bytes, true, keys, m);
    ASSERT_EQ(keys.size(), 1u) << c.bytes;
    EXPECT_EQ(keys[0].scan, c.scan) << c.bytes;
    EXPECT_EQ(keys[0].ch, c.ch) << c.bytes;
  }
}

TEST(KeyDecoder, MouseReports) {
  struct MouseCase {
    const char* name;
    std::string bytes;
    std::vector<MouseReport> want;
  };
  auto R = [](int row, int col, MouseButton b, bool press, bool release, bool motion) {
    MouseReport r;
    r.row = row;
    r.col = col;
    r.button = b;
    r.press = press;
    r.release = release;
    r.motion = motion;
    return r;
  };
  const std::vector<MouseCase> cases = {
      {"SGR left press", "\x1b[<0;10;5M", {R(4, 9, MouseButton::Left, true, false, false)}},
      {"SGR left release", "\x1b[<0;10;5m", {R(4, 9, MouseButton::Left, false, true, false)}},
      {"SGR right press, far cell", "\x1b[<2;80;25M", {R(24, 79, MouseButton::Right, true, false, false)}},
      {"SGR middle", "\x1b[<1;1;1M", {R(0, 0, MouseButton::Middle, true, false, false)}},
      {"SGR motion, no button", "\x1b[<35;3;4M", {R(3, 2, MouseButton::None, false, false, true)}},
      {"SGR drag", "\x1b[<32;3;4M", {R(3, 2, MouseButton::Left, false, false, true)}},
      {"SGR with Ctrl held", "\x1b[<16;2;2M", {R(1, 1, MouseButton::Left, true, false, false)}},
      {"SGR wheel dropped", "\x1b[<64;1;1M\x1b[<65;1;1M", {}},
      {"SGR broken dropped", "\x1b[<0;0;5M\x1b[<0;5M", {}},
      {"X10 press and release", "\x1b[M !!\x1b[M#*$",
       {R(0, 0, MouseButton::Left, true, false, false), R(3, 9, MouseButton::Left, false, true, false)}},
      {"X10 right press", "\x1b[M\"p:", {R(25, 79, MouseButton::Right, true, false, false)}},
      {"X10 motion", "\x1b[MC,-", {R(12, 11, MouseButton::None, false, false, true)}},
  };
  for (const MouseCase& c : cases) {
    std::vector<MouseReport> got;
    EXPECT_TRUE(decode_all(c.bytes, &got).empty()) << c.name;
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].row, c.want[i].row) << c.name;
      EXPECT_EQ(got[i].col, c.want[i].col) << c.name;
      EXPECT_EQ(got[i].button, c.want[i].button) << c.name;
      EXPECT_EQ(got[i].press, c.want[i].press) << c.name;
      EXPECT_EQ(got[i].release, c.want[i].release) << c.name;
      EXPECT_EQ(got[i].motion, c.want[i].motion) << c.name;
    }
  }
}

// An attribute's colours are set whole: written after any other (and
// after bold, underline and reverse video of someone else's), the
// emulator shows it and nothing of what came before.
TEST(Attributes, EachShowsAsItselfWhateverCameBefore) {
  kvtest::VtScreen t(1, 2);
  for (int before = 0; before < 256; ++before)
    for (int after = 0; after < 256; ++after) {
      t.feed("\x1b[H" + kv::platform::attr_sgr(static_cast<std::uint8_t>(before)) + "\x1b[1;4;7mA" +
             kv::platform::attr_sgr(static_cast<std::uint8_t>(after)) + "B");
      ASSERT_EQ(t.cell(0, 1).attr, after) << "after " << before;
    }
}

TEST(Glyphs, CodePage437AsUtf8) {
  EXPECT_EQ(kv::platform::cp437_utf8(0x01), "\u263A");
  EXPECT_EQ(kv::platform::cp437_utf8(0x1F), "\u25BC");
  EXPECT_EQ(kv::platform::cp437_utf8(0x7F), "\u2302");
  EXPECT_EQ(kv::platform::cp437_utf8(0xB3), "\u2502");
  EXPECT_EQ(kv::platform::cp437_utf8(0xC9), "\u2554");
  EXPECT_EQ(kv::platform::cp437_utf8(0xDB), "\u2588");
  EXPECT_EQ(kv::platform::cp437_utf8('A'), "A");
  EXPECT_EQ(kv::platform::cp437_utf8(0x00), " ");
  EXPECT_EQ(kv::platform::cp437_utf8(0xFF), " ");
  for (int i = 0; i < 256; ++i) {
    for (unsigned char b : kv::platform::cp437_utf8(static_cast<std::uint8_t>(i)))
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte in the glyph of " << i;
    if (i >= 0x80 && i < 0xFF) {
      EXPECT_EQ(kv::platform::unicode_to_cp437(kv::platform::cp437_to_unicode(static_cast<std::uint8_t>(i))), i);
    }
  }
}

// --- screen model -----------------------------------------------------

struct Model : ::testing::Test {
  ScreenImage s{};
  void SetUp() override { kv::platform::image_set_mode(s, 3); }
  Cell at(int row, int col) const { return s.cells[row * kCols + col]; }
  std::string row_text(int row) const {
    std::string t;
    for (int c = 0; c < kCols; ++c) t += static_cast<char>(at(row, c).ch);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

TEST_F(Model, TextWrapsAtTheLastColumn) {
  s.cur_row = 3;
  s.cur_col = 78;
  std::string plain;
  kv::platform::image_write_text(s, "abc", 0x1E, &plain);
  EXPECT_EQ(at(3, 78), (Cell{'a', 0x1E}));
  EXPECT_EQ(at(3, 79), (Cell{'b', 0x1E}));
  EXPECT_EQ(at(4, 0), (Cell{'c', 0x1E}));
  EXPECT_EQ(s.cur_row, 4);
  EXPECT_EQ(s.cur_col, 1);
  EXPECT_EQ(plain, "ab\nc");
}

TEST_F(Model, LineFeedKeepsTheColumnAndCarriageReturnGoesHome) {
  kv::platform::image_write_text(s, "ab\ncd\n\rX", 0x07, nullptr);
  EXPECT_EQ(row_text(0), "ab");
  EXPECT_EQ(row_text(1), "  cd");
  EXPECT_EQ(row_text(2), "X");
  EXPECT_EQ(s.cur_row, 2);
  EXPECT_EQ(s.cur_col, 1);
  kv::platform::image_write_text(s, "\b\bY", 0x07, nullptr);
  EXPECT_EQ(row_text(2), "Y");
}

TEST_F(Model, TextBelowTheLastRowScrollsUp) {
  kv::platform::image_write_text(s, "top\n\r", 0x07, nullptr);
  kv::platform::image_write_text(s, "second", 0x07, nullptr);
  s.cur_row = 24;
  s.cur_col = 0;
  kv::platform::image_write_text(s, "last\n\rnew", 0x4F, nullptr);
  EXPECT_EQ(row_text(0), "second");
  EXPECT_EQ(row_text(23), "last");
  EXPECT_EQ(row_text(24), "new");
  EXPECT_EQ(at(24, 10), (Cell{' ', 0x4F}));  // the new row blank in the text's colour
  EXPECT_EQ(s.cur_row, 24);
  // The bottom-right cell written as text moves on to a new row, as on a PC.
  s.cur_col = 79;
  kv::platform::image_write_text(s, "Z", 0x07, nullptr);
  EXPECT_EQ(at(23, 79).ch, 'Z');
  EXPECT_EQ(s.cur_row, 24);
  EXPECT_EQ(s.cur_col, 0);
}

TEST_F(Model, RunWriteIsClippedAtTheLastCell) {
  s.cur_row = 24;
  s.cur_col = 75;
  kv::platform::image_run_write(s, 0xCD, 0x1F, 10);
  for (int c = 75; c < 80; ++c) EXPECT_EQ(at(24, c), (Cell{0xCD, 0x1F}));
  EXPECT_EQ(at(24, 74), (Cell{' ', 0x07}));
  EXPECT_EQ(at(0, 0), (Cell{' ', 0x07}));  // nothing wrapped to the top
  EXPECT_EQ(s.cur_row, 24);
  EXPECT_EQ(s.cur_col, 75);
  s.cur_row = 2;
  s.cur_col = 78;
  kv::platform::image_run_write(s, 0xC4, 0x07, 4);  // goes on at the next row
  EXPECT_EQ(at(3, 1).ch, 0xC4);
  EXPECT_EQ(at(3, 2).ch, ' ');
}

TEST_F(Model, PutStringAtAPositionLeavesTheCursor) {
  s.cur_row = 5;
  s.cur_col = 6;
  kv::platform::image_put_string(s, "End", 0x70, 77, 24);
  EXPECT_EQ(at(24, 77), (Cell{'E', 0x70}));
  EXPECT_EQ(at(24, 79), (Cell{'d', 0x70}));
  kv::platform::image_put_string(s, "x", 0x70, 80, 0);  // off screen: nothing
  kv::platform::image_put_string(s, "x", 0x70, 0, 25);
  kv::platform::image_put_string(s, "x", 0x70, -1, 0);
  EXPECT_EQ(at(0, 0), (Cell{' ', 0x07}));
  EXPECT_EQ(s.cur_row, 5);
  EXPECT_EQ(s.cur_col, 6);
}

TEST_F(Model, PointerSwapsColoursInTheFrameOnly) {
  kv::platform::image_put_string(s, "M", 0x1E, 4, 3);
  Frame f;
  kv::platform::frame_from_image(s, true, 3, 4, f);
  EXPECT_EQ(f.cells[3 * kCols + 4], (Cell{'M', 0x61}));
  EXPECT_EQ(at(3, 4), (Cell{'M', 0x1E}));
  kv::platform::frame_from_image(s, false, 3, 4, f);
  EXPECT_EQ(f.cells[3 * kCols + 4], (Cell{'M', 0x1E}));
}

TEST_F(Model, PlainTextOfTheScreen) {
  kv::platform::image_put_string(s, "Report", 0x07, 0, 0);
  kv::platform::image_put_string(s, "\xb3 end", 0x1F, 2, 2);
  EXPECT_EQ(kv::platform::image_plain_text(s), "Report\r\n\r\n  \u2502 end\r\n");
}

// --- renderer on a terminal emulator ------------------------------------

// The renderer's output read back by the harness's terminal, whose code
// page 437 table is its own.
using Term = kvtest::VtScreen;

Frame blank_frame() {
  Frame f;
  for (Cell& c : f.cells) c = Cell{' ', 0x07};
  f.cursor_visible = false;
  return f;
}

void expect_shows(const Term& t, const Frame& f) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const Cell want = f.cells[r * kCols + c];
      const kvtest::Cell got = t.cell(r, c);
      // The blanks 0x00 and 0xFF show as a blank.
      const std::uint8_t want_ch = (want.ch == 0 || want.ch == 0xFF) ? ' ' : want.ch;
      ASSERT_EQ(got.ch, want_ch) << "row " << r << " col " << c;
      ASSERT_EQ(got.attr, want.attr) << "row " << r << " col " << c;
    }
}

TEST(Render, EveryCharacterAndAttributeShowsAsWritten) {
  Frame f = blank_frame();
  for (int i = 0; i < kCells; ++i)
    f.cells[i] = Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i * 7) % 256)};
  Term t(25, 80);
  t.feed("\x1b[?7l");
  t.feed(kv::platform::render_frame(f, nullptr, 25, 80));
  expect_shows(t, f);
  for (unsigned char b : t.fed()) EXPECT_NE(b, '\n');
}

TEST(Render, BottomRightCellNeverScrolls) {
  // Even with autowrap on, writing the last cell must not scroll.
  Frame f = blank_frame();
  f.cells[0] = Cell{'T', 0x1F};
  f.cells[kCells - 1] = Cell{'X', 0x4F};
  f.cursor_visible = true;
  f.cur_row = 10;
  f.cur_col = 5;
  Term t(25, 80);
  t.feed(kv::platform::render_frame(f, nullptr, 25, 80));
  Frame g = f;
  g.cells[kCells - 2] = Cell{'Y', 0x2E};
  g.cells[kCells - 1] = Cell{'Z', 0x2E};
  g.cells[kCols * 24] = Cell{'W', 0x07};
  t.feed(kv::platform::render_frame(g, &f, 25, 80));
  expect_shows(t, g);
  EXPECT_EQ(t.cursor_row(), 10);
  EXPECT_EQ(t.cursor_col(), 5);
}

TEST(Render, OnlyChangedCellsAreWritten) {
  Frame f = blank_frame();
  for (int c = 0; c < kCols; ++c) f.cells[5 * kCols + c] = Cell{'=', 0x1F};
  EXPECT_EQ(kv::platform::render_frame(f, &f, 25, 80), "");
  Frame g = f;
  g.cells[24 * kCols + 77] = Cell{'7', 0x1F};
  const std::string out = kv::platform::render_frame(g, &f, 25, 80);
  EXPECT_LT(out.size(), 32u) << out;
  EXPECT_NE(out.find('7'), std::string::npos);
  EXPECT_EQ(out.find('='), std::string::npos);
  Term t(25, 80);
  t.feed(kv::platform::render_frame(f, nullptr, 25, 80));
  t.feed(out);
  expect_shows(t, g);
}

TEST(Render, CursorFollowsTheModel) {
  Frame f = blank_frame();
  f.cursor_visible = true;
  f.cur_row = 12;
  f.cur_col = 40;
  Term t(25, 80);
  t.feed(kv::platform::render_frame(f, nullptr, 25, 80));
  EXPECT_EQ(t.cursor_row(), 12);
  EXPECT_EQ(t.cursor_col(), 40);
  Frame g = f;
  g.cur_row = 24;
  g.cur_col = 79;
  t.feed(kv::platform::render_frame(g, &f, 25, 80));
  EXPECT_EQ(t.cursor_row(), 24);
  EXPECT_EQ(t.cursor_col(), 79);
  Frame h = g;
  h.cursor_visible = false;
  EXPECT_EQ(kv::platform::render_frame(h, &g, 25, 80), "\x1b[?25l");
}

TEST(Render, LargerTerminalShowsTheScreenTopLeft) {
  Frame f = blank_frame();
  for (int r = 0; r < kRows; ++r) f.cells[r * kCols + 79] = Cell{'|', 0x07};
  Term t(30, 100);
  t.feed("\x1b[?7l");
  t.feed(kv::platform::render_frame(f, nullptr, 30, 100));
  for (int r = 0; r < kRows; ++r) {
    EXPECT_EQ(t.cell(r, 79).ch, '|');
    EXPECT_EQ(t.cell(r, 80).ch, ' ');
  }
  EXPECT_EQ(t.cell(25, 0).ch, ' ');
}

// A random frame of the kinds screens have: blanks in one colour, boxes
// and bars of one character, runs of a repeated letter, and noise.
Frame random_frame(std::mt19937& rng) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Frame f;
  const Cell blank{' ', static_cast<std::uint8_t>(pick(256))};
  for (Cell& c : f.cells) c = blank;
  for (int n = pick(12); n > 0; --n) {
    const int row = pick(kRows), col = pick(kCols), len = 1 + pick(kCols), kind = pick(3);
    const Cell run{static_cast<std::uint8_t>(kind == 0 ? ' ' : kind == 1 ? 'a' + pick(26) : pick(256)),
                   static_cast<std::uint8_t>(pick(256))};
    for (int c = col; c < std::min(kCols, col + len); ++c) f.cells[row * kCols + c] = run;
  }
  for (int n = pick(200); n > 0; --n)
    f.cells[pick(kCells)] = Cell{static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256))};
  f.cur_row = pick(kRows);
  f.cur_col = pick(kCols);
  f.cursor_visible = pick(2) == 0;
  return f;
}

// What is wanted next: a few cells, a few rows, or a screen of its own.
Frame next_frame(const Frame& shown, std::mt19937& rng) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Frame g = pick(4) == 0 ? random_frame(rng) : shown;
  for (int n = pick(30); n > 0; --n)
    g.cells[pick(kCells)] = Cell{static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256))};
  for (int n = pick(3); n > 0; --n) {
    const int row = pick(kRows);
    const Cell run{static_cast<std::uint8_t>(pick(2) ? ' ' : 'A' + pick(26)), static_cast<std::uint8_t>(pick(256))};
    for (int c = pick(kCols); c < kCols; ++c) g.cells[row * kCols + c] = run;
  }
  g.cur_row = pick(kRows);
  g.cur_col = pick(kCols);
  g.cursor_visible = pick(2) == 0;
  return g;
}

// Whatever the frames, drawing the first whole and then each next one as
// its difference shows it, cell for cell, on every kind of terminal
// (erasing in the colours set or not, erasing and repeating characters or
// not, with any of the relative moves) at 80 x 25 and larger; beyond the
// screen the terminal keeps its own blank.  What a frame leaves (the
// cursor, the colours) is carried to the next, as the display does, and
// dropped now and then, as a hand-off does; where it is known it is the
// terminal's.
TEST(Render, ADifferenceDrawnOverAFrameShowsTheNext) {
  std::mt19937 rng(17);
  struct Size {
    int rows, cols;
  };
  for (const Size size : {Size{25, 80}, Size{31, 97}})
    for (int kind = 0; kind < 16; ++kind) {
      kv::platform::RenderStyle style;
      style.bce = kind & 1;
      style.ech = kind & 2;
      style.rep = kind & 4;
      for (int round = 0; round < 24; ++round) {
        // Every move, none, or some of them.
        const unsigned m = kind & 8 ? (round % 3 == 0 ? 0xFF : rng()) : 0;
        style.moves = {bool(m & 1), bool(m & 2), bool(m & 4), bool(m & 8),
                       bool(m & 16), bool(m & 32), bool(m & 64), bool(m & 128)};
        SCOPED_TRACE(testing::Message() << size.rows << "x" << size.cols << " bce " << style.bce << " ech "
                                        << style.ech << " rep " << style.rep << " moves " << (m & 0xFF)
                                        << " round " << round);
        Frame f = random_frame(rng);
        kv::platform::RenderState carried;
        Term t(size.rows, size.cols);
        t.feed("\x1b[?7l");
        t.feed(kv::platform::render_frame(f, nullptr, size.rows, size.cols, style, &carried));
        expect_shows(t, f);
        for (int step = 0; step < 4; ++step) {
          SCOPED_TRACE(testing::Message() << "frame " << step + 1);
          if (rng() % 5 == 0) carried = {};
          const Frame g = next_frame(f, rng);
          t.feed(kv::platform::render_frame(g, &f, size.rows, size.cols, style, &carried));
          expect_shows(t, g);
          if (g.cursor_visible) {
            EXPECT_EQ(t.cursor_row(), g.cur_row);
            EXPECT_EQ(t.cursor_col(), g.cur_col);
          }
          if (carried.row >= 0) {
            EXPECT_EQ(t.cursor_row(), carried.row);
            EXPECT_EQ(t.cursor_col(), carried.col);
          }
          for (int r = 0; r < size.rows; ++r)
            for (int c = r < kRows ? kCols : 0; c < size.cols; ++c) {
              ASSERT_EQ(t.cell(r, c).ch, ' ') << r << "," << c;
              ASSERT_EQ(t.cell(r, c).attr, 0x07) << r << "," << c;
            }
          if (HasFatalFailure()) return;
          f = g;
        }
      }
    }
}

// The moves and colour changes between cells: the shortest the terminal
// has, CUP and a whole SGR where nothing is known or nothing shorter.
TEST(Render, TheShortestMoveAndColourChange) {
  using kv::platform::CursorMoves;
  using kv::platform::kAllMoves;
  CursorMoves bs_only, cr_cuf;
  bs_only.bs = true;
  cr_cuf.cr = cr_cuf.cuf = true;
  struct Move {
    int r0, c0, r, c;
    CursorMoves moves;
    const char* bytes;
  };
  const Move moves[] = {
      {20, 26, 20, 26, kAllMoves, ""},
      {20, 27, 20, 26, kAllMoves, "\b"},
      {20, 30, 20, 26, kAllMoves, "\b\b\b\b"},
      {20, 40, 20, 26, kAllMoves, "\x1b[14D"},
      {20, 40, 20, 0, kAllMoves, "\r"},
      {20, 40, 20, 2, kAllMoves, "\x1b[3G"},
      {20, 40, 20, 2, cr_cuf, "\r\x1b[2C"},
      {20, 10, 20, 12, kAllMoves, "\x1b[2C"},
      {20, 10, 21, 10, kAllMoves, "\x1b[B"},
      {20, 10, 19, 10, kAllMoves, "\x1b[A"},
      {5, 10, 20, 10, kAllMoves, "\x1b[15B"},
      {5, 10, 6, 0, kAllMoves, "\x1b[7H"},  // as short as CUD and CR
      {5, 10, 20, 0, kAllMoves, "\x1b[21H"},
      {-1, -1, 20, 26, kAllMoves, "\x1b[21;27H"},
      {0, 5, 0, 0, CursorMoves{}, "\x1b[H"},
      {20, 27, 20, 26, CursorMoves{}, "\x1b[21;27H"},
      {20, 27, 20, 26, bs_only, "\b"},
      {20, 26, 21, 25, bs_only, "\x1b[22;26H"},
  };
  for (const Move& m : moves)
    EXPECT_EQ(kv::platform::cursor_move(m.r0, m.c0, m.r, m.c, m.moves), m.bytes)
        << m.r0 << "," << m.c0 << " to " << m.r << "," << m.c;

  kv::platform::RenderStyle colour, indexed, mono;
  indexed.palette = kv::platform::Palette::Indexed256;
  mono.colour = false;
  struct Change {
    int from;
    std::uint8_t to;
    const kv::platform::RenderStyle* style;
    std::string bytes;
  };
  const Change changes[] = {
      {-1, 0x4F, &colour, "\x1b[0;97;41m"},
      {0x4F, 0x4F, &colour, ""},
      {0x4F, 0x1F, &colour, "\x1b[44m"},
      {0x4F, 0x4E, &colour, "\x1b[93m"},
      {0x4F, 0xCF, &colour, "\x1b[5m"},
      {0xCF, 0x4F, &colour, "\x1b[0;97;41m"},  // blink off: reset
      {kv::platform::kSgrDefault, 0x07, &colour, "\x1b[37;40m"},
      {0x4F, 0x1F, &indexed, "\x1b[48;5;19m"},  // the entry nearest VGA blue
      {-1, 0x07, &mono, "\x1b[0m"},
      {kv::platform::kSgrDefault, 0x07, &mono, ""},
      {0x07, 0x17, &mono, "\x1b[7m"},
      {0x17, 0x27, &mono, ""},
      {0x17, 0x07, &mono, "\x1b[0m"},
  };
  for (const Change& c : changes)
    EXPECT_EQ(kv::platform::sgr_change(c.from, c.to, *c.style), c.bytes) << c.from << " to " << int(c.to);
}

// An update: a short run of cells on one row goes out bare (the clock's
// seconds), anything more inside synchronized-update brackets; an
// unchanged frame writes nothing.  Colours the terminal already writes
// in are not set again.
TEST(Render, SmallUpdatesGoOutWithoutBrackets) {
  const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
  Frame f = blank_frame();
  for (int c = 8; c < 32; ++c) f.cells[20 * kCols + c] = Cell{'0', 0x4F};
  struct Case {
    const char* what;
    std::vector<int> cells;  // indexes changed
    bool bracketed;
  };
  const Case cases[] = {
      {"one cell", {20 * kCols + 26}, false},
      {"a run of eight", {20 * kCols + 20, 20 * kCols + 27}, false},
      {"a run of nine", {20 * kCols + 20, 20 * kCols + 28}, true},
      {"two rows", {20 * kCols + 26, 21 * kCols + 26}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame g = f;
    for (int i : c.cells) g.cells[i] = Cell{'7', 0x4F};
    const std::string out = kv::platform::render_update(g, &f, 25, 80);
    EXPECT_EQ(out.find(begin) == 0 && out.size() > begin.size() + end.size() &&
                  out.compare(out.size() - end.size(), end.size(), end) == 0,
              c.bracketed)
        << out;
    if (!c.bracketed) {
      EXPECT_EQ(out.find(begin), std::string::npos);
    }
    Term t(25, 80);
    t.feed(kv::platform::render_frame(f, nullptr, 25, 80));
    t.feed(out);
    expect_shows(t, g);
  }
  EXPECT_EQ(kv::platform::render_update(f, &f, 25, 80), "");
  const std::string full = kv::platform::render_update(f, nullptr, 25, 80);
  EXPECT_EQ(full.find(begin), 0u);

  // The colours and the hidden cursor carried from one update to the
  // next: a clock's second is its digit after a backspace.
  kv::platform::RenderState state;
  kv::platform::RenderStyle xterm;
  xterm.moves = kv::platform::kAllMoves;
  Frame g = f;
  g.cells[20 * kCols + 26] = Cell{'1', 0x4F};
  const std::string first = kv::platform::render_update(g, &f, 25, 80, xterm, &state);
  EXPECT_EQ(state.attr, 0x4F);
  Frame h = g;
  h.cells[20 * kCols + 26] = Cell{'2', 0x4F};
  const std::string second = kv::platform::render_update(h, &g, 25, 80, xterm, &state);
  EXPECT_EQ(second, "\b2");
  // Without the state the cursor is placed and the colours set.
  EXPECT_EQ(kv::platform::render_update(h, &g, 25, 80, xterm), "\x1b[21;27H\x1b[0;97;41m2");
  Term t(25, 80);
  t.feed(kv::platform::render_frame(f, nullptr, 25, 80));
  t.feed(first);
  t.feed(second);
  expect_shows(t, h);
}

// The model marks the rows whose cells changed, and only those: writing
// what a row already holds leaves it unmarked.
TEST_F(Model, RowsAreMarkedOnlyWhereACellChanged) {
  using namespace kv::platform;
  image_set_mode(s, kv::kModeText3);
  image_put_string(s, "12:00:00", 0x4F, 8, 20);
  s.dirty_rows = 0;
  image_put_string(s, "12:00:00", 0x4F, 8, 20);
  s.cur_row = 20;
  s.cur_col = 8;
  image_write_text(s, "12:00:00\n", 0x4F, nullptr);
  image_run_write(s, ' ', 0x07, 3);  // row 21 is blank light gray already
  EXPECT_EQ(s.dirty_rows, 0u);
  image_put_string(s, "12:00:01", 0x4F, 8, 20);
  EXPECT_EQ(s.dirty_rows, 1u << 20);
  s.dirty_rows = 0;
  Cell copy[kCells];
  std::memcpy(copy, s.cells, sizeof copy);
  copy[3 * kCols] = Cell{'x', 0x07};
  copy[kCells - 1] = Cell{'y', 0x07};
  image_put_cells(s, copy);
  EXPECT_EQ(s.dirty_rows, (1u << 3) | (1u << 24));
  s.dirty_rows = 0;
  image_clear(s, 0x07);
  EXPECT_EQ(s.dirty_rows, (1u << 3) | (1u << 20) | (1u << 24));
}

// --- operations through the console API (output is not a terminal here) --

TEST(ConsoleApi, RunWriteServiceAndScreenRetrieve) {
  kv::textmode(3);
  kv::ScreenSetCursor(24, 76);
  kv::REGS r{};
  r.h.ah = 9;
  r.h.al = 0xB1;
  r.h.bl = 0x3E;
  r.h.bh = 0;
  r.x.cx = 8;
  kv::int86(kv::kVideoService, r);
  EXPECT_EQ(kv::wherex(), 77);
  EXPECT_EQ(kv::wherey(), 25);
  std::vector<unsigned char> buf(static_cast<std::size_t>(kv::ScreenRows() * kv::ScreenCols() * 2));
  kv::ScreenRetrieve(buf.data());
  EXPECT_EQ(buf[(24 * 80 + 79) * 2], 0xB1);
  EXPECT_EQ(buf[(24 * 80 + 79) * 2 + 1], 0x3E);
  EXPECT_EQ(buf[(24 * 80 + 75) * 2], ' ');
  EXPECT_EQ(buf[0], ' ');
  EXPECT_EQ(kv::ScreenMode(), 3);
}

TEST(ConsoleApi, ColoursAndClear) {
  kv::textmode(3);
  kv::textcolor(kv::YELLOW);
  kv::textbackground(kv::RED);
  kv::ScreenClear();
  kv::ScreenSetCursor(0, 0);
  kv::cprintf("%s %d", "Hi", 42);
  std::vector<unsigned char> buf(80 * 25 * 2);
  kv::ScreenRetrieve(buf.data());
  EXPECT_EQ(buf[0], 'H');
  EXPECT_EQ(buf[1], 0x4E);
  EXPECT_EQ(buf[(24 * 80 + 79) * 2 + 1], 0x4E);
  EXPECT_EQ(kv::wherex(), 6);
  buf[0] = 'Q';
  kv::ScreenUpdate(buf.data());
  kv::ScreenRetrieve(buf.data());
  EXPECT_EQ(buf[0], 'Q');
}

}  // namespace
