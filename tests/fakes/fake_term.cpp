#include "tests/fakes/fake_term.h"

#include <cstring>

#include "common/mouse.h"
#include "platform/terminal/terminal.h"

namespace fake {

namespace {
Term the_term;

void log(std::string e) { the_term.events.push_back(std::move(e)); }
}  // namespace

Term& term() { return the_term; }

void reset() {
  the_term = Term{};
  kv::platform::image_set_mode(the_term.screen, kv::platform::kModeText3);
}

kv::platform::Key key_of(int code) {
  if (code >= 256) return kv::platform::Key{static_cast<std::uint8_t>(code - 256), 0};
  const auto ch = static_cast<std::uint8_t>(code);
  switch (ch) {
    case 27: return kv::platform::Key{1, ch};
    case 13: return kv::platform::Key{28, ch};
    case 8: return kv::platform::Key{14, ch};
    case 9: return kv::platform::Key{15, ch};
    default: break;
  }
  // Other controls as Ctrl and a letter.
  const std::uint8_t scan = ch < 0x20 ? kv::platform::ascii_scan_code(static_cast<std::uint8_t>(ch + 0x40))
                                      : kv::platform::ascii_scan_code(ch);
  return kv::platform::Key{scan, ch};
}

void queue_keys(const std::vector<int>& codes) {
  the_term.keys.clear();
  for (int c : codes) the_term.keys.push_back(key_of(c));
}

kv::platform::Cell at(int row, int col) { return the_term.screen.cells[row * kv::platform::kCols + col]; }

std::string text(int row, int col, int len) {
  std::string s;
  for (int k = 0; k < len && col + k < kv::platform::kCols; ++k) s += static_cast<char>(at(row, col + k).ch);
  return s;
}

kv::platform::Cell* cells() { return the_term.screen.cells; }

void fill_pattern() {
  for (int r = 0; r < kv::platform::kRows; ++r)
    for (int k = 0; k < kv::platform::kCols; ++k)
      the_term.screen.cells[r * kv::platform::kCols + k] =
          kv::platform::Cell{static_cast<std::uint8_t>('A' + (r * 7 + k) % 26), static_cast<std::uint8_t>((r + k) % 128)};
}

std::vector<std::string> events(const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& e : the_term.events)
    if (e.compare(0, kind.size(), kind) == 0) out.push_back(e);
  return out;
}

kvtest::Picture picture() {
  return kvtest::picture_of_cells(reinterpret_cast<const std::uint8_t*>(the_term.screen.cells));
}

std::vector<kv::platform::Cell> screen_now() {
  return std::vector<kv::platform::Cell>(cells(), cells() + kv::platform::kCells);
}

void start_mouse(int row, int col) {
  kv::mouse_install = 0;
  kv::mouse_ON_OFF = 0;
  kv::Mouse_init(0xFFFF, 0x4700);
  kv::mouse_on();
  kv::mouse_px_x = col * 4;
  kv::mouse_px_y = row * 8;
  kv::mouse_xy_set();
  the_term.events.clear();
}

}  // namespace fake

// The terminal layer, as the console and the mouse driver call it.
namespace kv::platform {

static_assert(sizeof(Cell) == 2, "the picture reads the image as character, attribute pairs");

ScreenImage& term_screen() { return fake::the_term.screen; }
std::uint8_t& term_text_attr() { return fake::the_term.text_attr; }
void term_set_mode(int mode) {
  image_set_mode(fake::the_term.screen, mode == kModeText3 ? kModeText3 : kModeTerminal);
  fake::log("mode " + std::to_string(mode));
}
bool term_line_mode() { return fake::the_term.screen.mode != kModeText3; }
void term_line_text(std::string_view plain, std::uint8_t) { fake::the_term.lines += plain; }
void term_line_clear() { fake::the_term.lines.clear(); }
void term_line_cursor(int) {}
void term_cursor_shape_changed() {}
void term_flush() {}
void term_time_shown() {}

bool term_key_waiting() {
  fake::Term& t = fake::the_term;
  if (t.idle_polls > 0) {
    --t.idle_polls;
    return false;
  }
  if (t.keys.empty() && t.on_no_key) t.on_no_key();
  return !t.keys.empty();
}

Key term_read_key() {
  fake::Term& t = fake::the_term;
  if (t.on_read_key) t.on_read_key();
  ++t.keys_read;
  if (t.keys.empty()) {
    t.starved = true;  // a real terminal would wait for ever: end the window
    return fake::key_of(27);
  }
  const Key k = t.keys.front();
  t.keys.pop_front();
  return k;
}

Key term_peek_key(bool& ok) {
  fake::Term& t = fake::the_term;
  ok = !t.keys.empty();
  return ok ? t.keys.front() : Key{};
}

void term_delay(unsigned ms) { fake::log("delay " + std::to_string(ms)); }
void term_bell() { fake::log("bell"); }
void term_drop_typed() { fake::the_term.keys.clear(); }
// The fake always has a screen it can draw on.
std::string term_cannot_draw(std::string_view) { return {}; }
void term_share_image(bool share) { fake::log(share ? "share on" : "share off"); }
void term_next_child_is_users() { fake::log("users child"); }
void term_suspend() { fake::log("suspend"); }
void term_resume() { fake::log("resume"); }
bool term_told_to_end() { return false; }
void term_end() { fake::log("end"); }

void mouse_reports_held(bool) {}

std::vector<MouseReport> take_mouse_reports() {
  std::vector<MouseReport> out(fake::the_term.mouse.begin(), fake::the_term.mouse.end());
  fake::the_term.mouse.clear();
  return out;
}
bool terminal_can_report_mouse() { return fake::the_term.can_report_mouse; }
void set_mouse_reporting(bool on) {
  fake::the_term.mouse_reporting = on;
  fake::log(on ? "mouse reporting on" : "mouse reporting off");
}
// Called after every driver call: one event per call.
void set_pointer_overlay(bool shown, int row, int col) {
  fake::Term& t = fake::the_term;
  t.pointer_shown = shown;
  t.pointer_row = row;
  t.pointer_col = col;
  fake::log(std::string(shown ? "pointer shown " : "pointer hidden ") + std::to_string(row) + "," +
            std::to_string(col));
}

}  // namespace kv::platform
