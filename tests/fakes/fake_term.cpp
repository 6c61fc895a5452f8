#include "tests/fakes/fake_term.h"

#include <cstring>

#include "common/mouse.h"
#include "platform/terminal/port.h"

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

// The terminal, as the console and the mouse driver call it.
namespace {

using kv::platform::Key;
using kv::platform::MouseReport;

static_assert(sizeof(kv::platform::Cell) == 2, "the picture reads the image as character, attribute pairs");

class FakePort final : public kv::platform::TerminalPort {
 public:
  kv::platform::ScreenImage& screen() override { return the_term.screen; }
  std::uint8_t& text_attr() override { return the_term.text_attr; }
  void set_mode(int mode) override {
    const int m = mode == kv::platform::kModeText3 ? kv::platform::kModeText3 : kv::platform::kModeTerminal;
    kv::platform::image_set_mode(the_term.screen, m);
    log("mode " + std::to_string(mode));
  }
  bool line_mode() override { return the_term.screen.mode != kv::platform::kModeText3; }
  void line_text(std::string_view plain, std::uint8_t) override { the_term.lines += plain; }
  void line_clear() override { the_term.lines.clear(); }
  void line_cursor(int) override {}
  void cursor_shape_changed() override {}
  void rest_cursor(int row, int col) override {
    the_term.rest_row = row;
    the_term.rest_col = col;
  }
  void time_shown() override {}

  bool key_waiting() override {
    Term& t = the_term;
    if (t.idle_polls > 0) {
      --t.idle_polls;
      return false;
    }
    if (t.keys.empty() && t.on_no_key) t.on_no_key();
    return !t.keys.empty();
  }

  Key read_key() override {
    Term& t = the_term;
    if (t.on_read_key) t.on_read_key();
    ++t.keys_read;
    if (t.keys.empty()) {
      t.starved = true;  // a real terminal would wait for ever: end the window
      return key_of(27);
    }
    const Key k = t.keys.front();
    t.keys.pop_front();
    return k;
  }

  Key peek_key(bool& ok) override {
    ok = !the_term.keys.empty();
    return ok ? the_term.keys.front() : Key{};
  }

  void delay(unsigned ms) override { log("delay " + std::to_string(ms)); }
  void bell() override { log("bell"); }
  void drop_typed() override { the_term.keys.clear(); }
  void share_image(bool share) override { log(share ? "share on" : "share off"); }
  void next_child_is_users() override { log("users child"); }
  void suspend() override { log("suspend"); }
  void resume() override { log("resume"); }
  void stop_with_child() override { log("stop with child"); }
  void continue_with_child() override { log("continue with child"); }
  bool told_to_end() override { return false; }
  void end() override { log("end"); }

  void mouse_reports_held(bool) override {}
  std::vector<MouseReport> take_mouse_reports() override {
    std::vector<MouseReport> out(the_term.mouse.begin(), the_term.mouse.end());
    the_term.mouse.clear();
    return out;
  }
  bool can_report_mouse() override { return the_term.can_report_mouse; }
  void set_mouse_reporting(bool on) override {
    the_term.mouse_reporting = on;
    log(on ? "mouse reporting on" : "mouse reporting off");
  }
  // Called after every driver call: one event per call.
  void set_pointer_overlay(bool shown, int row, int col) override {
    Term& t = the_term;
    t.pointer_shown = shown;
    t.pointer_row = row;
    t.pointer_col = col;
    log(std::string(shown ? "pointer shown " : "pointer hidden ") + std::to_string(row) + "," + std::to_string(col));
  }
};

FakePort the_port;

// In place of the real terminal from the start: no test takes the terminal
// it runs on.
[[maybe_unused]] const bool g_installed = [] {
  kv::platform::use_terminal_port(the_port);
  return true;
}();

}  // namespace

}  // namespace fake
