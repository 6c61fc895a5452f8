// The terminal layer under the console operations: owns the terminal's
// settings, the screen image shared with the programs this one starts,
// input decoding and the flushing of the screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/keys.h"
#include "platform/pc/screen.h"

namespace kv::platform {

// The screen image (the terminal layer starts on first use).
ScreenImage& term_screen();
// The attribute for formatted output and clearing, kept per program.
std::uint8_t& term_text_attr();

// Sets a video mode (3 or the terminal's own screen), clearing the screen.
void term_set_mode(int mode);

// Line mode: the screen is not drawn cell by cell (the terminal's own
// screen, or output that is not a terminal); text written at the cursor
// goes out as plain lines instead.
bool term_line_mode();
void term_line_text(std::string_view plain, std::uint8_t attr);
void term_line_clear();
void term_line_cursor(int row);

// The cursor shape changed (0 hidden).
void term_cursor_shape_changed();

void term_flush();
// The screen shows the time of day: the next key-waiting test that finds
// nothing to do waits no longer than until the wall clock's next second.
void term_time_shown();
bool term_key_waiting();
Key term_read_key();
// A key if one is already decoded or arrives without waiting; ok false when none.
Key term_peek_key(bool& ok);
void term_delay(unsigned ms);
void term_bell();
// Throws away the keys typed and not yet read.
void term_drop_typed();
// Whether the programs started from now on share the screen image.
void term_share_image(bool share);
// The next child is a user's program (until it has run).
void term_next_child_is_users();
void term_suspend();
void term_resume();
// Whether a signal to end came (it is acted on once the terminal is back).
bool term_told_to_end();
// Gives the terminal back as at the program's end.
void term_end();

// Empty when the terminal can show the text screen; otherwise the one line
// that says why not, for `program` to write on the error stream.
std::string term_cannot_draw(std::string_view program);

}  // namespace kv::platform
