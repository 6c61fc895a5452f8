// The terminal's parts as the rooms that work on them share them: the
// device, what the terminal can do, the screen image, what the text
// screen shows, and the bytes on their way.  The terminal (terminal.cpp)
// decides when; the parts and the hand-off (handover.h) do the work.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/terminal/caps.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/display.h"
#include "platform/terminal/line_stream.h"
#include "platform/terminal/output.h"
#include "platform/terminal/shared_image.h"
#include "platform/terminal/tty.h"

namespace kv::platform {

// The terminal on standard output as its terminfo entry describes it,
// asked once.
struct ThisTerminal {
  std::string name;
  TermInfo info;
  TermAbilities abilities;
};
const ThisTerminal& this_terminal();

// The device of the terminal on standard output, 0 for none.
std::uint64_t output_terminal();

struct Device {
  // The terminal found: what it can do, the image, the console's screen
  // where it must be kept; no setting changed yet.
  Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  SharedImage image;
  Tty tty;
  Output out;
  Display display;         // what the text screen shows
  LineStream lines;        // line mode's text
  ConsoleScreen console;   // the Linux console's screen as found
  TermCaps caps{};
  RenderStyle style{};
  bool esc = false;                // the output takes escapes
  bool alt_reentry_clears = true;  // entering the alternate screen again clears it
  bool clear_on_leaving = false;   // the text screen cleared before it is left
  int min_rows = kRows;            // the fewest rows the text screen is drawn on
  int rows = kRows;
  int cols = kCols;
  pid_t parent = 0;  // the program that started this one
  bool mouse_wanted = false;  // the mouse driver asks for reports

  ScreenImage& img() { return image.image(); }
  bool text_mode() const { return image.image().mode == kModeText3; }
  // The terminal has room for the text screen (KORVANE_ROWS may allow a row less).
  bool size_fits() const { return rows >= min_rows && cols >= kCols; }
  bool text_screen_fits() const { return esc && text_mode() && size_fits(); }
  // The terminal shows what the last frame left.
  bool can_vouch() const { return text_screen_fits() && display.vouchable(); }
  void query_size() { tty.size(rows, cols); }

  bool can_report_mouse() const { return tty.in_tty() && esc && caps.mouse; }
  bool mouse_modes() const { return mouse_wanted && can_report_mouse(); }
  TermModes text_modes() const { return text_screen_modes(caps, mouse_modes()); }
  TermModes line_modes() const { return line_screen_modes(caps, mouse_modes()); }

  // The next frame of the text screen into the output; true when the
  // terminal's screen changes.
  bool draw();
  // From the screen of mode `from` to the screen of mode `to`: the text
  // screen's modes, or the line screen's and, where there is no alternate
  // screen, the user's screen back.
  void switch_screen(int from, int to);
  // Writes what the output holds, or `s` at once.  A write the terminal
  // did not take is kept for the owner to act on (cut_short).
  void send();
  void write(std::string_view s);
  bool cut_short() { return std::exchange(cut_, false); }

  // The bytes that leave the line-drawing set: the entry's, and G0's ASCII.
  std::string normal_set() const;
  // The screen's text as plain lines, for the terminal's own screen.
  std::string plain_screen_text();

 private:
  bool cut_ = false;
};

}  // namespace kv::platform
