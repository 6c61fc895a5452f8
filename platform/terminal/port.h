// The terminal as the console operations use it: one interface, which the
// real terminal (terminal.cpp) implements, and a test's terminal of its
// own in its place.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/pc/screen.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/mouse_io.h"

namespace kv::platform {

class TerminalPort : public MouseIo {
 public:
  // The screen image, and the attribute for formatted output and clearing.
  virtual ScreenImage& screen() = 0;
  virtual std::uint8_t& text_attr() = 0;

  // Sets a video mode (3 or the terminal's own screen), clearing the screen.
  virtual void set_mode(int mode) = 0;

  // Line mode: the screen is not drawn cell by cell (the terminal's own
  // screen, or output that is not a terminal); text written at the cursor
  // goes out as plain lines instead.
  virtual bool line_mode() = 0;
  virtual void line_text(std::string_view plain, std::uint8_t attr) = 0;
  virtual void line_clear() = 0;
  virtual void line_cursor(int row) = 0;

  // The cursor shape changed (0 hidden).
  virtual void cursor_shape_changed() = 0;
  // After every frame the hidden cursor is moved to this cell, where the
  // setting asks for it (row -1: it stays where the frame ended).
  virtual void rest_cursor(int row, int col) = 0;

  // The screen shows the time of day: the next key-waiting test that
  // finds nothing to do waits no longer than until the wall clock's next
  // second.
  virtual void time_shown() = 0;
  // Draws the screen, then waits a little for a key.
  virtual bool key_waiting() = 0;
  // Draws the screen and waits for a key.
  virtual Key read_key() = 0;
  // A key if one is already decoded or arrives without waiting; ok false
  // when none.
  virtual Key peek_key(bool& ok) = 0;
  virtual void delay(unsigned ms) = 0;
  virtual void bell() = 0;
  // Throws away the keys typed and not yet read.
  virtual void drop_typed() = 0;

  // Whether the programs started from now on share the screen image.
  virtual void share_image(bool share) = 0;
  // The next child is a user's program (until it has run).
  virtual void next_child_is_users() = 0;
  // The terminal to a child, and back.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // While handed over: the child stopped and this program stops with it;
  // continued, before the child goes on.
  virtual void stop_with_child() = 0;
  virtual void continue_with_child() = 0;
  // Whether a signal to end came (it is acted on once the terminal is back).
  virtual bool told_to_end() = 0;
  // Gives the terminal back as at the program's end.
  virtual void end() = 0;

 protected:
  ~TerminalPort() = default;
};

// The terminal in use: the one given to use_terminal_port, else the real
// one, which starts on first use.
TerminalPort& terminal_port();
void use_terminal_port(TerminalPort& port);

}  // namespace kv::platform
