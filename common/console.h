// Console operations: an 80 x 25 PC text screen and its keyboard, shown on
// the terminal by the platform layer.  Rows and columns count from 0,
// except wherex/wherey, which count from 1.  An attribute is
// background * 16 + foreground (foreground 0-15, background 0-7, 0x80 blink).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/regs.h"
#include "platform/pc/scancodes.h"
#include "platform/pc/screen.h"

namespace kv {

// Video modes.  kModeText3 is 80 x 25 colour text (the terminal's alternate
// screen); the mode a program finds when started from a shell stands for
// the terminal's own screen and is kModeTerminal.  Its contents are
// unknown: nothing is painted there (ScreenUpdate and ScreenSetCursor keep
// to the model), and text written at the cursor goes out as plain lines.
// Setting any mode other than 3 (textmode or video service AH 0) returns
// to the terminal's own screen.  A program started by another program of
// the system finds that program's mode, cells and cursor.
using platform::kModeTerminal;
using platform::kModeText3;

// Cursor shapes for _setcursortype.
constexpr int kNoCursor = 0;
constexpr int kNormalCursor = 2;

// Colours.
enum Colour : int {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

// Key codes from getkey: a character code, or 256 + scan code.
constexpr int kKeyCtrlE = 5;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyF1 = platform::extended_key(platform::scan::kF1);
constexpr int kKeyF4 = platform::extended_key(platform::scan::kF4);
constexpr int kKeyUp = platform::extended_key(platform::scan::kUp);
constexpr int kKeyDown = platform::extended_key(platform::scan::kDown);
constexpr int kKeyLeft = platform::extended_key(platform::scan::kLeft);
constexpr int kKeyRight = platform::extended_key(platform::scan::kRight);
static_assert(kKeyF1 == 315 && kKeyF4 == 318 && kKeyUp == 328 && kKeyDown == 336);

// Interrupt service numbers.
constexpr int kVideoService = 0x10;
constexpr int kKeyboardService = 0x16;
constexpr int kMouseService = 0x33;

int ScreenRows();
int ScreenCols();
// A saved screen takes ScreenRows() * ScreenCols() * 2 bytes: character,
// attribute for every cell, row by row.
void ScreenRetrieve(void* buf);
void ScreenUpdate(const void* buf);
int ScreenMode();
void textmode(int mode);
void _setcursortype(int shape);
void ScreenSetCursor(int row, int col);
// Where the hidden cursor rests after every frame, for a braille display
// or screen reader that follows it (KORVANE_CURSOR=bar): the start of the
// chosen line, or the first line of an open window.  Row -1: where the
// last write ended.  Returns the place it replaces.
struct CursorRest {
  int row = -1;
  int col = 0;
};
CursorRest ScreenRestCursor(int row, int col);
int wherex();
int wherey();
void textcolor(int colour);
void textbackground(int colour);
// printf formats; "\n" goes down a row (no carriage return), "\r" to
// column 0; text wraps at column 80 and below the last row scrolls up.
int cprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ScreenPutString(const char* text, int attr, int col, int row);
void ScreenPutChar(int ch, int attr, int col, int row);
void ScreenClear();
void gppconio_init();
int _conio_kbhit();
int getkey();
void delay(unsigned ms);
// The screen shows the time of day to the second: the next key-waiting
// test that finds nothing to do returns when the second changes, so that
// the caller can draw it.  Holds for one such test; the clock says so
// each time it draws.  Without it such a test waits for input.
void console_time_shown();
// Throws away the keys typed ahead: a question that follows a program's
// run is answered by a key typed after it is shown.
void console_drop_typed();
// Rings the terminal's bell when hz is not 0 (tone on); a terminal has no
// pitch, nor a tone that lasts, so hz 0 (tone off) does nothing.
void sound(int hz);

// Calls interrupt service `service` with the register block: video 0x10
// (AH 0 set mode AL; AH 9 write AL with attribute BL CX times from the
// cursor, cursor stays), keyboard 0x16 (AH 0: wait for a key, AH scan
// code, AL character) and the mouse driver 0x33.
void int86(int service, REGS& regs);

// Hands the terminal to a child program: flushes and gives the terminal
// back as the program found it.  console_resume takes it back afterwards:
// raw again, the modes given again, and the screen drawn whole, or only
// where it differs when a child of the system vouched for what the
// terminal shows (a ticket not our own).
void console_suspend();
void console_resume();
// While handed over: the child stopped and this program stops with it, so
// the user's screen is shown; once continued, this program's screen again
// (repainted) before the child goes on.
void console_stop_with_child();
void console_continue_with_child();
// Whether a signal asked the program to end while the terminal was handed
// over: console_resume then ends it.
bool console_told_to_end();
// Gives the terminal back now as the program's end would (what the
// screen shows stays where it would), for a last line on the error
// stream; nothing more is drawn after it.
void console_end();
// A line on the error stream for a fault that a screen reports as well:
// made before the screen is shown, it goes out at once, unless the error
// stream is the terminal, where it would move or spoil the screen; then it
// goes out when after_screen is called, with the terminal handed back
// around it.  An empty line is none.
class ErrorLine {
 public:
  explicit ErrorLine(std::string line);
  void after_screen();

 private:
  void put();
  std::string line_;
  bool on_terminal_;
};
// Whether the programs started from now on are programs of the system,
// which share this screen (its cells, cursor and mode).  Other programs
// start on the terminal alone.
void console_share_screen(bool share);
// The next program started is the user's: where it enters the alternate
// screen it must find it clear, so it starts from the user's own screen
// (the text screen's text written there first) and the text screen is
// entered anew after it.
void console_next_child_is_users();

// Empty when this terminal can show the text screen; otherwise one plain
// line saying which terminal was found and what is needed, for the error
// stream.  `program`: argv[0], of which the last part is named.
std::string console_cannot_draw(const char* program);

// The display a program found at its start, given back as its last act on
// the screen: the video mode set again through the video service (which
// clears the screen), every cell, the normal cursor shape, and the cursor
// at the saved 1-based position taken as 0-based, so one row below and
// one column right of where it stood, but never off the screen.
struct SavedConsole {
  int video_mode = 0;
  int LocalScrn_y = 1;  // wherey
  int LocalScrn_x = 1;  // wherex
  std::vector<unsigned char> scrn_buf;

  void save();
  void restore();
};

}  // namespace kv
